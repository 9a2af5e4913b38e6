// Writing a movie as a Lottie animation (JSON): the stage size, frame rate and
// frame count of the movie, the background as a solid layer, each text's
// glyphs as filled vector shapes from the outlines the .swf embeds (each glyph
// once, as an asset every use refers to), each visible instance as a layer
// whose transform and opacity follow the movie's frames, and masks as alpha
// track mattes. Frame k of the movie (1-based) is Lottie frame k - 1.
//
// A Lottie file has no loop flag: whether the animation loops or stays on its
// last frame is the player's setting. What the frames show (a movie that
// stops, clips that loop) is what the movie plays.
#pragma once

#include "kirotext/KiroFlash.h"

#include <cstdint>
#include <iosfwd>
#include <string>

#pragma GCC visibility push(default) // the public API: exported from the shared library
namespace kirotext {

struct TLottieOptions {
    // The stage colour as a solid layer under everything; false leaves the
    // stage transparent.
    bool Background = true;
};

// Raises Exception when the movie cannot be played (see the timeline
// player), or the stream fails.
void SaveLottieToStream(const TFlashMovie& Movie, std::ostream& Out,
                        const TLottieOptions& Options = {});
// Saves as SaveFileAtomically does (KiroSave.h): beside Path, then renamed
// over it, so an earlier file stays as it was when anything fails; raises
// ESaveTargetError for a path that is not a regular file.
// Returns the number of bytes written.
std::uintmax_t SaveLottieToFile(const TFlashMovie& Movie, const std::string& Path,
                                const TLottieOptions& Options = {});

} // namespace kirotext
#pragma GCC visibility pop
