// Pieces the effect families share: the common start of an effect and the
// clip a letter plays in the drops and the belch. Internal to the effects.
#pragma once

#include "kirotext/KiroTextEffObj.h"

#include <cstdint>
#include <optional>
#include <vector>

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
//
// The plan is what the clips of one effect's letters share; each clip has a
// letter, an x and (when the plan waits) a wait of its own.
struct TLetterClip {
    double Rest = 0; // the letter's y at rest
    struct TWait {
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

// The letter clips of one plan. Every clip steps through the same values, so
// they are worked out once, when the maker is made.
class TLetterClipMaker {
public:
    TLetterClipMaker(TFlashMovie* Movie, const TLetterClip& Plan);
    // A new clip of Letter at X that waits WaitFrames frames when the plan waits.
    TFlashSprite* Make(TFlashText* Letter, float X, std::int64_t WaitFrames) const;

private:
    // The values step j (1 to the phase's frames) of a phase sets, at j - 1:
    // A and B, or A and Alpha.
    struct TStep {
        float A = 0, B = 0;
        std::uint8_t Alpha = 0;
    };
    using TSteps = std::vector<TStep>;
    TFlashMovie* FMovie;
    TLetterClip FPlan;
    TSteps FFall, FSquash, FRecover, FGhost;
};

} // namespace kirotext
