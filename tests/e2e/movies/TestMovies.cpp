// Writes the movies of the writer's pixel checks (tests/e2e/writer.test.mjs),
// built straight through the movie model, and expected.json: the geometry the
// model itself gives (measured widths, text origins, line boxes, glyph ink
// bounds, rectangles, mask edges) that the rendered pictures must show.
//
// usage: kirotext_test_movies OUTPUT_DIR
#include "kirotext/KiroFlash.h"
#include "kirotext/KiroFontSource.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

using namespace kirotext;

namespace {

// A small JSON writer: objects and arrays of numbers and strings, enough here.
class TJson {
public:
    TJson& Open(const std::string& Key, char Bracket) {
        Sep(Key);
        FOut << Bracket;
        FFirst = true;
        return *this;
    }
    TJson& Close(char Bracket) {
        FOut << Bracket;
        FFirst = false;
        return *this;
    }
    TJson& Num(const std::string& Key, double V) {
        Sep(Key);
        std::ostringstream S;
        S.precision(10);
        S << V;
        FOut << S.str();
        return *this;
    }
    TJson& Str(const std::string& Key, const std::string& V) {
        Sep(Key);
        FOut << '"' << V << '"';
        return *this;
    }
    TJson& Rgb(const std::string& Key, recRGBA C) {
        Open(Key, '[');
        Num("", C.R).Num("", C.G).Num("", C.B);
        return Close(']');
    }
    TJson& Rect(const std::string& Key, const TRectI& R) {
        Open(Key, '{');
        Num("left", R.Left).Num("top", R.Top).Num("right", R.Right).Num("bottom", R.Bottom);
        return Close('}');
    }
    std::string Text() const { return FOut.str(); }

private:
    void Sep(const std::string& Key) {
        if (!FFirst)
            FOut << ",\n";
        FFirst = false;
        if (!Key.empty())
            FOut << '"' << Key << "\": ";
    }
    std::ostringstream FOut;
    bool FFirst = true;
};

TFont DejaVu(int Size) {
    TFont F;
    F.Name = "DejaVu Sans";
    F.Size = Size;
    return F;
}

void Save(const TFlashMovie& Movie, const std::string& Dir, const std::string& Name, TJson& J) {
    Movie.SaveToFile(Dir + "/" + Name);
    J.Str("file", Name).Num("width", Movie.GetWidth()).Num("height", Movie.GetHeight());
    J.Rgb("background", Movie.BackgroundColor());
}

// What the model says of a text, in pixels: its origin and alignment code,
// its measured width (GetTextExtentPointW), the font's ascent and descent
// (the line box starts at Y, the baseline is an ascent below it), and the
// bounds of its glyph outlines at the font's pen positions, horizontally from
// the pen start and vertically from the baseline (y down). The outline bounds
// include control points; the glyphs used (H I T L F E, space) have straight
// edges at their extremes, so these bounds are where the ink is.
void DescribeText(TJson& J, const TFlashText& Text) {
    const TFlashFont& Font = *Text.Font();
    const FontFace& Face = Font.Face();
    const double Scale = static_cast<double>(Font.SizePoints()) / Face.UnitsPerEm();
    const std::vector<std::int32_t> Pens = Font.PenPositions(Text.Text());
    double X0 = std::numeric_limits<double>::infinity(), X1 = -X0, Y0 = X0, Y1 = -X0;
    for (std::size_t I = 0; I < Text.Text().size(); ++I) {
        for (const TOutlineSegment& S : Face.Outline(Text.Text()[I])) {
            const int Points = S.Kind == TOutlineSegment::TKind::Cubic   ? 3
                               : S.Kind == TOutlineSegment::TKind::Conic ? 2
                                                                         : 1;
            const double Xs[] = {S.X, S.X1, S.X2}, Ys[] = {S.Y, S.Y1, S.Y2};
            for (int P = 0; P < Points; ++P) {
                X0 = std::min(X0, Pens[I] / 20.0 + Xs[P] * Scale);
                X1 = std::max(X1, Pens[I] / 20.0 + Xs[P] * Scale);
                Y0 = std::min(Y0, -Ys[P] * Scale);
                Y1 = std::max(Y1, -Ys[P] * Scale);
            }
        }
    }
    J.Num("x", Text.X()).Num("y", Text.Y()).Num("align", Text.Alignment());
    J.Num("width", Font.GetTextExtentPointW(Text.Text()).X / 20.0);
    J.Num("ascent", Font.AscentTwips() / 20.0).Num("descent", Font.DescentTwips() / 20.0);
    J.Rgb("color", Text.Color());
    J.Open("glyphs", '{').Num("left", X0).Num("right", X1).Num("top", Y0).Num("bottom", Y1);
    J.Close('}');
}

const std::u16string kLine = u"HIT LIFE";

// Three texts, one per alignment code, in colour, at fractional origins.
void TextMovie(const std::string& Dir, TJson& J) {
    TFlashMovie Movie(400, 300, 12);
    TFlashFont* Font = Movie.AddFont(DejaVu(40));
    struct TRow {
        int Align;
        double X, Y;
        recRGBA Color;
    };
    const TRow Rows[] = {{0, 23.35, 12.5, {0x20, 0x60, 0xF0, 255}},
                         {2, 200.5, 105.25, {0xC8, 0x28, 0x28, 255}},
                         {1, 377.7, 200, {0x10, 0x90, 0x30, 255}}};
    J.Open("text", '{').Open("texts", '[');
    std::uint16_t Depth = 1;
    for (const TRow& R : Rows) {
        TFlashText* Text = Movie.AddTextW(kLine, R.Color, Font, R.X, R.Y, R.Align);
        Movie.Root()->PlaceObject(Text, Depth++);
        J.Open("", '{');
        DescribeText(J, *Text);
        J.Close('}');
    }
    J.Close(']');
    Movie.Root()->ShowFrame();
    Save(Movie, Dir, "text.swf", J);
    J.Close('}');
}

// The same colour at alphas 255, 128 and 0, side by side on white.
void AlphaMovie(const std::string& Dir, TJson& J) {
    TFlashMovie Movie(300, 100, 12);
    const recRGBA Color{0x00, 0x66, 0xCC, 255};
    J.Open("alpha", '{').Rgb("color", Color).Open("rects", '[');
    const int Alphas[] = {255, 128, 0};
    for (int I = 0; I < 3; ++I) {
        TFlashShape* Shape = Movie.AddRectangle(10 + 100 * I, 10, 90 + 100 * I, 90);
        Shape->SetSolidColor(Color.R, Color.G, Color.B, 255);
        TFlashPlaceObject* Place =
            Movie.Root()->PlaceObject(Shape, static_cast<std::uint16_t>(I + 1));
        SetAlpha(Place, static_cast<std::uint8_t>(Alphas[I]));
        J.Open("", '{').Num("alpha", Alphas[I]).Rect("rect", Shape->Bounds()).Close('}');
    }
    J.Close(']');
    Movie.Root()->ShowFrame();
    Save(Movie, Dir, "alpha.swf", J);
    J.Close('}');
}

// A red rectangle with a hole over a coloured stage, a green bar beneath
// crossing the left half of the hole: the hole shows what lies below it.
void HoleMovie(const std::string& Dir, TJson& J) {
    TFlashMovie Movie(200, 160, 12, recRGBA{200, 220, 240, 255});
    TFlashShape* Under = Movie.AddRectangle(20, 60, 100, 90);
    Under->SetSolidColor(0, 160, 0, 255);
    TFlashShape* Ring = Movie.AddRectangle(30, 20, 170, 140);
    Ring->SetSolidColor(220, 0, 0, 255);
    Ring->Edges().MoveTo(70, 50);
    Ring->Edges().MakeRectangle(60, 50);
    Movie.Root()->PlaceObject(Under, 1);
    Movie.Root()->PlaceObject(Ring, 2);
    Movie.Root()->ShowFrame();
    J.Open("hole", '{');
    Save(Movie, Dir, "hole.swf", J);
    J.Rect("outer", Ring->Bounds()).Rgb("ringColor", Ring->SolidColor());
    J.Rect("hole", Ring->Edges().Holes().front());
    J.Rect("under", Under->Bounds()).Rgb("underColor", Under->SolidColor());
    J.Close('}');
}

// A text seen through a mask sprite whose rectangle grows by one step on each
// of its frames; the same text unmasked in a reference movie.
void MaskMovies(const std::string& Dir, TJson& J) {
    constexpr int kSteps = 6;
    J.Open("mask", '{');
    for (const bool Masked : {false, true}) {
        TFlashMovie Movie(400, 120, 12);
        TFlashFont* Font = Movie.AddFont(DejaVu(40));
        TFlashText* Text = Movie.AddTextW(kLine, recRGBA{0, 0, 0, 255}, Font, 20, 30, 0);
        const double Width = Font->GetTextExtentPointW(kLine).X / 20.0;
        const auto Top = static_cast<std::int32_t>(std::floor(Text->Y()));
        const auto Bottom = static_cast<std::int32_t>(
            std::ceil(Text->Y() + Font->GetTextExtentPointW(kLine).Y / 20.0));
        if (!Masked) {
            Movie.Root()->PlaceObject(Text, 1);
            Movie.Root()->ShowFrame();
            J.Str("reference", "mask-reference.swf");
            Movie.SaveToFile(Dir + "/mask-reference.swf");
            continue;
        }
        TFlashSprite* Mask = Movie.AddSprite();
        J.Open("maskRight", '[');
        for (int K = 1; K <= kSteps; ++K) {
            const auto Right = static_cast<std::int32_t>(std::lround(20 + Width * K / kSteps));
            TFlashShape* Rect = Movie.AddRectangle(10, Top, Right, Bottom);
            Rect->SetSolidColor(255, 0, 0, 0);
            Mask->PlaceObject(Rect, 1)->SetRemoveDepth(K > 1);
            Mask->ShowFrame();
            J.Num("", Right);
        }
        J.Close(']');
        Movie.Root()->PlaceObject(Text, Mask, 1);
        Movie.Root()->ShowFrame(kSteps);
        Save(Movie, Dir, "mask.swf", J);
        J.Num("frames", kSteps).Num("top", Top).Num("bottom", Bottom);
    }
    J.Close('}');
}

// Root > outer clip > inner clip. The inner clip shows one more square on
// each of its three frames and stops on the third; the root plays on to
// frame 10 and stops there (its own stop only, nothing below it).
void NestedMovie(const std::string& Dir, TJson& J) {
    TFlashMovie Movie(200, 100, 12);
    TFlashSprite* Inner = Movie.AddSprite();
    J.Open("nested", '{').Open("squares", '[');
    for (int K = 0; K < 3; ++K) {
        TFlashShape* Square = Movie.AddRectangle(40 * K, 0, 40 * K + 30, 30);
        Square->SetSolidColor(40, 40, 160, 255);
        Inner->PlaceObject(Square, static_cast<std::uint16_t>(K + 1));
        if (K == 2)
            Inner->GetFrameActions()->Stop();
        Inner->ShowFrame();
        // Squares drawn at the offset of the two placements below.
        J.Rect("", TRectI{40 * K + 30, 35, 40 * K + 60, 65});
    }
    J.Close(']');
    TFlashSprite* Outer = Movie.AddSprite();
    Outer->PlaceObject(Inner, 1)->SetTranslateEx(10, 15);
    Outer->ShowFrame();
    Movie.Root()->PlaceObject(Outer, 1)->SetTranslateEx(20, 20);
    Movie.Root()->ShowFrame(9);
    Movie.Root()->GetFrameActions()->Stop();
    Movie.Root()->ShowFrame();
    Save(Movie, Dir, "nested.swf", J);
    J.Num("frames", Movie.Root()->GetFrameCount()).Num("innerFrames", Inner->GetFrameCount());
    J.Close('}');
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: kirotext_test_movies OUTPUT_DIR\n";
        return 2;
    }
    const std::string Dir = argv[1];
    try {
        TJson J;
        J.Open("", '{');
        TextMovie(Dir, J);
        AlphaMovie(Dir, J);
        HoleMovie(Dir, J);
        MaskMovies(Dir, J);
        NestedMovie(Dir, J);
        J.Close('}');
        std::ofstream Out(Dir + "/expected.json");
        Out << J.Text() << "\n";
        if (!Out)
            throw Exception("cannot write " + Dir + "/expected.json");
    } catch (const std::exception& E) {
        std::cerr << "kirotext_test_movies: " << E.what() << "\n";
        return 1;
    }
    return 0;
}
