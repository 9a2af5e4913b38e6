// One effect as a whole movie: the durations a request gets when it names
// none, and the effect put on the stage of its own movie. The command and the
// C interface make their movies this way.
#pragma once

#include "kirotext/KiroTextInterface.h"

#include <cstdint>

#pragma GCC visibility push(default) // the public API: exported from the shared library
namespace kirotext {

// The in, hold and out times of a request, in seconds.
struct TEffectTimes {
    double In = 0, Hold = 0, Out = 0;
};

// The times a request gets when it gives none: a normal effect splits its
// default time in three equal parts; a snap effect takes it as in time and 0
// for the others.
TEffectTimes DefaultTimes(const TTextEffectInfo& Info);

// Places Effect at depth 1 of the movie's root, at the centre of the stage,
// and gives the root as many frames as the effect has (at least one), so frame
// k of the movie is frame k of the effect. Unless Loop, the last frame stops
// the root and every clip in it, so the last picture stays. Call it once per
// movie, on a root without frames. Returns the root's frame count; raises
// EFrameLimitError, with the movie's root unchanged, when the effect has more
// frames than a movie holds (65535).
std::int32_t ShowEffectOnStage(TFlashMovie& Movie, TFlashSprite* Effect, bool Loop);

} // namespace kirotext
#pragma GCC visibility pop
