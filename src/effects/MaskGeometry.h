// Whole-pixel geometry of the mask rectangles of the window-blind and box
// effects. Shapes take integer edges; every edge is rounded to the nearest
// pixel with ties to even, so a block 101 pixels wide gets an outer rectangle
// from -50 to 50 and a block 30 high gets strips rnd(7.5) = 8 high.
#pragma once

#include "kirotext/KiroFlash.h"

#include <cstdint>

namespace kirotext {

inline std::int32_t RoundPixel(long double X) {
    return static_cast<std::int32_t>(RoundHalfEven(X));
}

// One blind strip at full height: from (0, 0) to (rnd(W), rnd(H / 4)). Its
// placements put its top-left corner on the strip's top edge.
inline TRectI BlindStripRect(float W, float H) {
    return TRectI{0, 0, RoundPixel(W), RoundPixel(H / 4.0L)};
}

// The rectangle of the block's size about its centre.
inline TRectI CentredRect(float W, float H) {
    const std::int32_t HalfW = RoundPixel(W / 2.0L);
    const std::int32_t HalfH = RoundPixel(H / 2.0L);
    return TRectI{-HalfW, -HalfH, HalfW, HalfH};
}

// The hole of a box frame mask when a part F (0 to 1) of the in phase has
// passed: centred on the block, 1 - F of its width and height. Its corner and
// its size are rounded each on its own, as MoveTo and MakeRectangle take them.
struct TMaskHole {
    std::int32_t X, Y, Width, Height;
    friend bool operator==(const TMaskHole&, const TMaskHole&) = default;
};

inline TMaskHole BoxHole(float W, float H, long double F) {
    return TMaskHole{-RoundPixel(W / 2.0L - F * W / 2.0L), -RoundPixel(H / 2.0L - F * H / 2.0L),
                     RoundPixel(W - F * W), RoundPixel(H - F * H)};
}

} // namespace kirotext
