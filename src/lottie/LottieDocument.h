// A Lottie animation as plain data, and its JSON. Only what the writer uses:
// precomposition, solid and shape layers, layer transforms with hold and
// linear keyframes, filled bezier paths, alpha track mattes.
//
// Key order matters to some players (a shape's "ty" first, a layer's "ddd"
// before its "ks", a split position's "s" before "x"), so the JSON keeps the
// order the writer inserts keys in.
#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kirotext::lottie {

using TJson = nlohmann::ordered_json;

// One keyframe: Value from frame Time on; held until the next keyframe, or
// interpolated linearly to it.
struct TKeyframe {
    double Time = 0;
    std::vector<double> Value;
    bool Hold = true;
};

// An animatable property: a static value (no keyframes) or keyframes.
struct TProperty {
    std::vector<double> Value;
    std::vector<TKeyframe> Keys;
    bool Scalar = true; // a number rather than an array
    // Decimals kept in the file.
    int Decimals = 3;
};

TProperty StaticProperty(std::vector<double> Value, bool Scalar, int Decimals = 3);

// A layer transform: position (split into x and y), anchor, scale in
// percent, rotation in degrees clockwise, opacity in percent.
struct TTransform {
    TProperty PositionX = StaticProperty({0}, true);
    TProperty PositionY = StaticProperty({0}, true);
    TProperty Anchor = StaticProperty({0, 0}, false);
    TProperty Scale = StaticProperty({100, 100}, false);
    TProperty Rotation = StaticProperty({0}, true);
    TProperty Opacity = StaticProperty({100}, true);
};

// A closed cubic bezier contour: vertices with in and out tangents relative
// to them.
struct TContour {
    std::vector<std::array<double, 2>> Vertices, In, Out;
};

// Contours filled together with the non-zero winding rule.
struct TFilledPath {
    std::vector<TContour> Contours;
    std::array<std::uint8_t, 3> Color{0, 0, 0};
    double Opacity = 100; // percent
};

struct TLayer {
    enum class TKind { Precomposition, Solid, Shape, Null };
    TKind Kind = TKind::Precomposition;
    std::string Name;
    std::int64_t Index = 0;             // to be named as a parent (0: none)
    std::int64_t Parent = 0;            // the layer of the same composition whose
                                        // transform applies after this one's (0: none)
    double In = 0, Out = 0;             // frames shown: In <= t < Out
    std::string RefId;                  // precomposition
    std::int64_t Width = 0, Height = 0; // precomposition clip, solid size
    std::array<std::uint8_t, 3> SolidColor{0, 0, 0};
    TFilledPath Path; // shape
    TTransform Transform;
    bool IsMatte = false;     // the alpha matte of the layer below it
    bool AlphaMatted = false; // seen through the layer above it
};

// A composition: layers back to front (the JSON lists them front first).
struct TComposition {
    std::string Id;
    std::vector<TLayer> Layers;
};

struct TAnimation {
    std::int64_t Width = 0, Height = 0;
    double FrameRate = 12;
    double In = 0, Out = 0;
    std::string Name;
    std::vector<TComposition> Assets;
    std::vector<TLayer> Layers; // back to front
};

TJson ToJson(const TAnimation& Animation);

} // namespace kirotext::lottie
