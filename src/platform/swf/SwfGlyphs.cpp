/*
 * Each outline segment is scaled into the em square, rounded and passed to a shape builder, while
 * a running signed area records which way the contours turn. Segments are taken in order, because
 * a cubic starts at the point where the segment before it ended. The bars come last, since the
 * direction they are drawn in depends on the total area of all the contours. An empty outline
 * still yields its bars, drawn clockwise.
 */
#include "SwfGlyphs.h"

#include <algorithm>
#include <cmath>

namespace kirotext::swf {

std::vector<TSwfShapeRecord> GlyphRecords(const std::vector<TOutlineSegment>& Outline,
                                          int UnitsPerEm, int AdvanceUnits,
                                          const std::vector<TGlyphBar>& Bars) {
    // UnitsPerEm must be positive. For a font of 1000 units the factor is 20.48, so an advance of
    // 600 becomes 12288.
    const long double Scale = static_cast<long double>(kGlyphEm) / UnitsPerEm;
    struct TPointL {
        long double X, Y;
    };
    auto Map = [&](double X, double Y) { return TPointL{X * Scale, -Y * Scale}; };
    auto R = [](long double V) { return RoundHalfEven(V); };

    TShapeBuilder Shape(0); // fill style 0, as authoring tools write glyphs
    long double Area = 0;   // twice the signed area on screen: > 0 for clockwise
    bool Open = false;
    TPointL Pen{0, 0};
    std::int64_t PrevX = 0, PrevY = 0, StartX = 0, StartY = 0;
    // Adds one edge's cross product to Area. It is given the same rounded points as the builder,
    // curve control points included, so the sum is that of the control polygon: enough for the
    // sign, which is all that is used.
    auto Track = [&](std::int64_t X, std::int64_t Y) {
        Area += static_cast<long double>(PrevX) * Y - static_cast<long double>(X) * PrevY;
        PrevX = X;
        PrevY = Y;
    };
    // Draws the closing edge even when the pen is already back at the start. Before the first Move
    // there is no contour and nothing is drawn.
    auto Close = [&] {
        if (Open) {
            Shape.LineTo(StartX, StartY);
            Track(StartX, StartY);
        }
    };
    for (const TOutlineSegment& S : Outline) {
        const TPointL E = Map(S.X, S.Y);
        switch (S.Kind) {
        case TOutlineSegment::TKind::Move:
            // The previous contour must be closed before StartX and StartY are overwritten. PrevX
            // and PrevY are then set directly and not through Track, so the jump between contours
            // adds no area.
            Close();
            StartX = R(E.X);
            StartY = R(E.Y);
            Shape.MoveTo(StartX, StartY);
            PrevX = StartX;
            PrevY = StartY;
            Open = true;
            break;
        case TOutlineSegment::TKind::Line:
            Shape.LineTo(R(E.X), R(E.Y));
            Track(R(E.X), R(E.Y));
            break;
        case TOutlineSegment::TKind::Conic: {
            const TPointL C = Map(S.X1, S.Y1);
            Shape.CurveTo(R(C.X), R(C.Y), R(E.X), R(E.Y));
            Track(R(C.X), R(C.Y));
            Track(R(E.X), R(E.Y));
            break;
        }
        case TOutlineSegment::TKind::Cubic: {
            // Equal parameter pieces, each one quadratic with control
            // (3(P1 + P2) - P0 - P3) / 4; the error bound shrinks with n^3.
            const TPointL P0 = Pen, P1 = Map(S.X1, S.Y1), P2 = Map(S.X2, S.Y2), P3 = E;
            const long double DX = P3.X - 3 * P2.X + 3 * P1.X - P0.X;
            const long double DY = P3.Y - 3 * P2.Y + 3 * P1.Y - P0.Y;
            constexpr long double kTolerance = 10; // em units of 20480
            // The distance of one quadratic from the cubic, in units of the tolerance. A third
            // difference of length 1000 gives about 4.81, whose cube root 1.69 rounds up to 2
            // pieces; halving the parameter range cuts the error of about 48 eightfold, to 6. A
            // difference of zero still needs one piece, hence the max.
            const long double Err = std::sqrt(3.0L) / 36 * std::hypot(DX, DY) / kTolerance;
            const int Pieces = std::max(1, static_cast<int>(std::ceil(std::cbrt(Err))));
            auto At = [&](long double T) {
                const long double U = 1 - T;
                return TPointL{U * U * U * P0.X + 3 * U * U * T * P1.X + 3 * U * T * T * P2.X +
                                   T * T * T * P3.X,
                               U * U * U * P0.Y + 3 * U * U * T * P1.Y + 3 * U * T * T * P2.Y +
                                   T * T * T * P3.Y};
            };
            auto Tangent = [&](long double T) {
                const long double U = 1 - T;
                return TPointL{
                    3 * (U * U * (P1.X - P0.X) + 2 * U * T * (P2.X - P1.X) + T * T * (P3.X - P2.X)),
                    3 * (U * U * (P1.Y - P0.Y) + 2 * U * T * (P2.Y - P1.Y) +
                         T * T * (P3.Y - P2.Y))};
            };
            for (int K = 0; K < Pieces; ++K) {
                const long double T0 = static_cast<long double>(K) / Pieces;
                const long double T1 = static_cast<long double>(K + 1) / Pieces;
                // A third of the piece's parameter length: the inner control points of a cubic
                // piece lie that far along the tangents at its two ends, which gives Q1 and Q2
                // without subdividing the curve.
                const long double H = (T1 - T0) / 3;
                const TPointL Q0 = At(T0), Q3 = K + 1 == Pieces ? P3 : At(T1);
                const TPointL D0 = Tangent(T0), D1 = Tangent(T1);
                const TPointL Q1{Q0.X + H * D0.X, Q0.Y + H * D0.Y};
                const TPointL Q2{Q3.X - H * D1.X, Q3.Y - H * D1.Y};
                const TPointL C{(3 * (Q1.X + Q2.X) - Q0.X - Q3.X) / 4,
                                (3 * (Q1.Y + Q2.Y) - Q0.Y - Q3.Y) / 4};
                Shape.CurveTo(R(C.X), R(C.Y), R(Q3.X), R(Q3.Y));
                Track(R(C.X), R(C.Y));
                Track(R(Q3.X), R(Q3.Y));
            }
            break;
        }
        }
        // The unrounded end is kept, so a following cubic is split from the exact point and
        // rounding errors do not add up along the contour.
        Pen = E;
    }
    Close();

    // Bars across the advance, turning like the glyph's outer contours.
    const bool Clockwise = Area >= 0;
    const std::int64_t Right = R(AdvanceUnits * Scale);
    for (const TGlyphBar& B : Bars) {
        // A glyph without a positive advance gets no bar, as there is no width to draw it across.
        if (B.Thickness <= 0 || Right <= 0)
            continue;
        const std::int64_t Top = R(-B.TopUnits * Scale);
        // With 1000 units per em, a top of -100 and a thickness of 50 give Top 2048 and Bottom
        // 3072, the larger value being lower on screen. The cast comes before the subtraction so
        // that it is not done in int.
        const std::int64_t Bottom =
            R(-(static_cast<long double>(B.TopUnits) - B.Thickness) * Scale);
        Shape.MoveTo(0, Top);
        if (Clockwise) {
            Shape.LineTo(Right, Top);
            Shape.LineTo(Right, Bottom);
            Shape.LineTo(0, Bottom);
        } else {
            Shape.LineTo(0, Bottom);
            Shape.LineTo(Right, Bottom);
            Shape.LineTo(Right, Top);
        }
        Shape.LineTo(0, Top);
    }
    return Shape.Records();
}

} // namespace kirotext::swf
