// Pieces the effect families share: the common start of an effect and the
// clip a letter plays in the drops and the belch. Internal to the effects.
#pragma once

#include "kirotext/KiroTextEffObj.h"

#include <cstdint>
#include <optional>

namespace kirotext {

// Every effect that shows the static text block starts so: a new result
// sprite, then the block, which also fills Size.
struct TStart {
    TFlashSprite* Result;
    TFlashVisualObject* Block;
};

inline TStart Start(TBaseTextEffect& E, TGPSizeF& Size) {
    TFlashSprite* Result = E.GetMovie()->AddSprite(nullptr);
    return TStart{Result, E.MakeStaticText(Size)};
}

// The clip one letter plays in, once, then stays on its last picture:
//
//   [wait]  [fall]  squash  recover  ghost  stop
//   0       1       next    next     next   one frame with a stop action
//
// (depths: the wait at 0, each later phase one deeper than the one before).
// The wait shows the letter motionless; the fall brings it down at 80 % size
// to its rest; the squash widens it to twice its width and flattens it; the
// recover brings it back to natural size, where it stays; the ghost, a second
// copy over it, rises while it fades away. A phase of 0 frames shows nothing.
struct TLetterClip {
    float X = 0;     // the letter's x, in every phase
    double Rest = 0; // its y at rest
    struct TWait {
        std::int64_t Frames;
        double Y;
        std::optional<float> Scale; // none: not scaled
    };
    std::optional<TWait> Wait;
    std::optional<std::int32_t> Fall; // frames from Top down to Rest at 80 %
    double Top = 0;
    double SquashFrom = 1;   // the size the squash starts from
    std::int32_t Squash = 0; // the recover lasts as long
    std::int32_t Ghost = 0;
    double GhostTop = 0; // where the ghost has risen to
};

TFlashSprite* MakeLetterClip(TFlashMovie* Movie, TFlashText* Letter, const TLetterClip& Plan);

} // namespace kirotext
