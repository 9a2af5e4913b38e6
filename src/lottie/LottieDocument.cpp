/*
 * Turns a plain animation structure into Lottie JSON held in memory, without touching a stream.
 * ToJson writes the movie's own fields, then passes the layers of every asset and of the main
 * picture through Layers, which calls on Transform and Shapes for the nested parts. Numbers that
 * may carry a fraction go through Number, so rounding is decided in one place. Nothing is shared
 * between calls, and the only order that matters is the one keys are inserted in, because TJson
 * keeps it.
 */
#include "LottieDocument.h"

#include <cmath>
#include <cstdio>

namespace kirotext::lottie {

// Keys stays empty, and that alone is what marks the property as static for Property and IsStatic.
TProperty StaticProperty(std::vector<double> Value, bool Scalar, int Decimals) {
    TProperty P;
    P.Value = std::move(Value);
    P.Scalar = Scalar;
    P.Decimals = Decimals;
    return P;
}

namespace {

// A number rounded to the decimals kept; whole numbers are written without a
// fraction.
TJson Number(double V, int Decimals) {
    // With 3 decimals, 1.23456 becomes 1234.56, then 1235, then 1.235.
    const double Scale = std::pow(10.0, Decimals);
    double R = std::nearbyint(V * Scale) / Scale;
    if (R == 0)
        R = 0; // no "-0"
    // Below 9.0e15 a whole double is exact and fits the integer type, so the cast loses nothing.
    // Larger values, infinities and NaN fail the test and stay doubles.
    if (std::abs(R) < 9.0e15 && R == std::trunc(R))
        return static_cast<std::int64_t>(R);
    return R;
}

TJson Numbers(const std::vector<double>& Values, int Decimals) {
    TJson A = TJson::array();
    for (double V : Values)
        A.push_back(Number(V, Decimals));
    return A;
}

TJson Property(const TProperty& P) {
    TJson J = TJson::object();
    // Once there are keyframes, Value is not read and may be empty.
    if (P.Keys.empty()) {
        J["a"] = 0;
        J["k"] = P.Scalar ? Number(P.Value.at(0), P.Decimals) : Numbers(P.Value, P.Decimals);
        return J;
    }
    J["a"] = 1;
    TJson Keys = TJson::array();
    for (std::size_t I = 0; I < P.Keys.size(); ++I) {
        const TKeyframe& K = P.Keys[I];
        TJson Key = TJson::object();
        Key["t"] = Number(K.Time, 3);
        // The value of a keyframe is an array even for a scalar property: 50 is written as [50].
        Key["s"] = Numbers(K.Value, P.Decimals);
        // The last keyframe has no segment after it, so it gets neither a hold flag nor easing
        // handles.
        if (I + 1 < P.Keys.size()) {
            if (K.Hold) {
                Key["h"] = 1;
            } else {
                // The easing curve (0, 0)-(1, 1): a straight line.
                Key["o"] = {{"x", 0}, {"y", 0}};
                Key["i"] = {{"x", 1}, {"y", 1}};
            }
        }
        Keys.push_back(std::move(Key));
    }
    J["k"] = std::move(Keys);
    return J;
}

// Compares the unrounded values exactly: an opacity of 100.00001 is still written, though it
// rounds to 100.
bool IsStatic(const TProperty& P, const std::vector<double>& Value) {
    return P.Keys.empty() && P.Value == Value;
}

// Properties at their defaults (opaque, upright, unscaled, at the origin)
// are left out.
TJson Transform(const TTransform& T) {
    TJson J = TJson::object();
    if (!IsStatic(T.Opacity, {100}))
        J["o"] = Property(T.Opacity);
    if (!IsStatic(T.Rotation, {0}))
        J["r"] = Property(T.Rotation);
    // Two static coordinates are joined into one array, with the decimals of X. If either one is
    // keyed, both are written as separate properties, the static one with its constant value.
    if (T.PositionX.Keys.empty() && T.PositionY.Keys.empty()) {
        if (T.PositionX.Value[0] != 0 || T.PositionY.Value[0] != 0) {
            TProperty P = StaticProperty({T.PositionX.Value[0], T.PositionY.Value[0]}, false,
                                         T.PositionX.Decimals);
            J["p"] = Property(P);
        }
    } else {
        TJson P = TJson::object();
        P["s"] = true;
        P["x"] = Property(T.PositionX);
        P["y"] = Property(T.PositionY);
        J["p"] = std::move(P);
    }
    if (!IsStatic(T.Anchor, {0, 0}))
        J["a"] = Property(T.Anchor);
    if (!IsStatic(T.Scale, {100, 100}))
        J["s"] = Property(T.Scale);
    return J;
}

std::string HexColor(const std::array<std::uint8_t, 3>& C) {
    // Room for "#", six hex digits and the terminating zero: 255, 128, 0 gives #ff8000.
    char Buffer[8];
    std::snprintf(Buffer, sizeof Buffer, "#%02x%02x%02x", C[0], C[1], C[2]);
    return Buffer;
}

// Each inner pair starts with a number, so the JSON library builds an array from the braces. A
// pair that starts with a string, as in Shapes, becomes a key and its value.
TJson Points(const std::vector<std::array<double, 2>>& Points, int Decimals) {
    TJson A = TJson::array();
    for (const auto& P : Points)
        A.push_back({Number(P[0], Decimals), Number(P[1], Decimals)});
    return A;
}

TJson Shapes(const TFilledPath& Path) {
    TJson Items = TJson::array();
    for (const TContour& C : Path.Contours) {
        TJson Bezier = TJson::object();
        // Handles to a tenth of a unit (glyph outlines have 20480 to the em).
        Bezier["i"] = Points(C.In, 1);
        Bezier["o"] = Points(C.Out, 1);
        Bezier["v"] = Points(C.Vertices, 3);
        Bezier["c"] = true;
        TJson Shape = TJson::object();
        Shape["ty"] = "sh";
        Shape["ks"] = {{"a", 0}, {"k", std::move(Bezier)}};
        Items.push_back(std::move(Shape));
    }
    // One fill after all the paths paints them together, which lets a contour wound the other way
    // cut a hole.
    TJson Fill = TJson::object();
    Fill["ty"] = "fl";
    // Channels go from 0..255 to 0..1, so 128 becomes 0.502. The fourth component stays 1 because
    // transparency is carried by the fill's opacity below.
    Fill["c"] = {{"a", 0},
                 {"k",
                  {Number(Path.Color[0] / 255.0, 4), Number(Path.Color[1] / 255.0, 4),
                   Number(Path.Color[2] / 255.0, 4), 1}}};
    Fill["o"] = {{"a", 0}, {"k", Number(Path.Opacity, 3)}};
    Fill["r"] = 1; // non-zero winding
    Items.push_back(std::move(Fill));
    return Items;
}

TJson Layers(const std::vector<TLayer>& Layers) {
    TJson A = TJson::array();
    // Front first.
    for (auto It = Layers.rbegin(); It != Layers.rend(); ++It) {
        const TLayer& L = *It;
        TJson J = TJson::object();
        J["ddd"] = 0;
        switch (L.Kind) {
        case TLayer::TKind::Precomposition:
            J["ty"] = 0;
            break;
        case TLayer::TKind::Solid:
            J["ty"] = 1;
            break;
        case TLayer::TKind::Shape:
            J["ty"] = 4;
            break;
        case TLayer::TKind::Null:
            J["ty"] = 3;
            break;
        }
        if (L.Index != 0)
            J["ind"] = L.Index;
        if (L.Parent != 0)
            J["parent"] = L.Parent;
        if (!L.Name.empty())
            J["nm"] = L.Name;
        if (L.Kind == TLayer::TKind::Precomposition)
            J["refId"] = L.RefId;
        // A matte stands right after the layer it masks in the back-to-front list, so the reversed
        // walk writes it directly before that layer.
        if (L.IsMatte)
            J["td"] = 1;
        J["sr"] = 1; // lottie-web needs the stretch and the start time
        J["ks"] = Transform(L.Transform);
        if (L.AlphaMatted)
            J["tt"] = 1;
        if (L.Kind == TLayer::TKind::Precomposition) {
            J["w"] = L.Width;
            J["h"] = L.Height;
        } else if (L.Kind == TLayer::TKind::Solid) {
            J["sc"] = HexColor(L.SolidColor);
            J["sw"] = L.Width;
            J["sh"] = L.Height;
        } else if (L.Kind == TLayer::TKind::Shape) {
            J["shapes"] = Shapes(L.Path);
        }
        J["ip"] = Number(L.In, 3);
        J["op"] = Number(L.Out, 3);
        // With a start time of 0, a composition's inner frames run in step with the outer ones: a
        // layer shown from frame 40 opens on inner frame 40, not on its first.
        J["st"] = 0;
        A.push_back(std::move(J));
    }
    return A;
}

} // namespace

TJson ToJson(const TAnimation& Animation) {
    TJson J = TJson::object();
    J["v"] = "5.7.0";
    // Eight decimals keep fractional rates close: 30000/1001 is written as 29.97002997.
    J["fr"] = Number(Animation.FrameRate, 8);
    J["ip"] = Number(Animation.In, 3);
    J["op"] = Number(Animation.Out, 3);
    J["w"] = Animation.Width;
    J["h"] = Animation.Height;
    if (!Animation.Name.empty())
        J["nm"] = Animation.Name;
    J["ddd"] = 0;
    TJson Assets = TJson::array();
    for (const TComposition& C : Animation.Assets) {
        TJson A = TJson::object();
        A["id"] = C.Id;
        A["layers"] = Layers(C.Layers);
        Assets.push_back(std::move(A));
    }
    J["assets"] = std::move(Assets);
    J["layers"] = Layers(Animation.Layers);
    return J;
}

} // namespace kirotext::lottie
