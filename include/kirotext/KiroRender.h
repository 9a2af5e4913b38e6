// Pictures of a movie: any frame drawn into a caller's RGBA buffer, and the
// whole animation written as an animated WebP, an animated GIF or a PNG
// contact sheet, or one PNG per frame.
//
// Frames are 0-based here (frame k of the movie is the k-th picture); labels
// and file names the outputs write count from 1, as players do.
#pragma once

#include "kirotext/KiroFlash.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#pragma GCC visibility push(default) // the public API: exported from the shared library
namespace kirotext {

// The largest picture drawn: 16384 pixels a side and 2^28 pixels in all.
constexpr std::int32_t kMaxPictureSide = 16384;
constexpr std::int64_t kMaxPicturePixels = std::int64_t{1} << 28;

struct TPictureSize {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    friend bool operator==(const TPictureSize&, const TPictureSize&) = default;
};

struct TRenderOptions {
    // Picture pixels per stage pixel.
    double Scale = 1;
    // No background: only what the frame draws, over transparent pixels.
    bool Transparent = false;
};

// The size of every picture of Movie at Scale: the stage size times Scale,
// rounded up. Raises Exception when Scale is not a positive number or the
// picture would be larger than the limits above.
TPictureSize RenderSize(const TFlashMovie& Movie, double Scale);
TPictureSize RenderSize(std::int32_t StageWidth, std::int32_t StageHeight, double Scale);

// Draws frame Frame (0-based) of Movie into Rgba: straight (not premultiplied)
// RGBA, 8 bits a channel, RenderSize(Movie, Options.Scale) pixels, Stride bytes
// from one row to the next (at least 4 times the width). Raises Exception for a
// frame outside the movie or a picture over the limits.
void RenderFrame(const TFlashMovie& Movie, std::int32_t Frame, const TRenderOptions& Options,
                 std::uint8_t* Rgba, std::size_t Stride);

enum class TAnimationFormat : std::uint8_t {
    WebP,  // animated WebP, lossless unless a quality is given
    Gif,   // animated GIF with one palette for all frames
    Sheet, // PNG contact sheet: a grid of labelled frames
};

struct TAnimationOptions {
    double Scale = 1;
    // No background (WebP and the contact sheet; a GIF always has one).
    bool Transparent = false;
    // WebP quality 0..100 for lossy frames; below 0: lossless.
    int Quality = -1;
    // Contact sheet: the frames to show, 1-based. Empty: every frame of a
    // movie of up to 48 frames, else 48 evenly spaced, the first and the last
    // among them.
    std::vector<std::int32_t> SheetFrames;
    // Called after each frame drawn with the frames done and the frames in all.
    std::function<void(std::int32_t Done, std::int32_t Total)> Progress;
};

// The frames an animation of Movie shows, as its .swf plays them: up to the
// first frame of the root timeline that stops, or every frame when none does
// (then the animation loops).
std::int32_t AnimationFrameCount(const TFlashMovie& Movie);
// Whether the animation loops: its root timeline never stops.
bool AnimationLoops(const TFlashMovie& Movie);
// The size of the contact sheet of Movie. Raises Exception for frames the
// animation does not have, or a sheet larger than the limits.
TPictureSize SheetSize(const TFlashMovie& Movie, const TAnimationOptions& Options);

// Writes the animation; returns its bytes. Raises Exception for options the
// format cannot hold, a picture over the limits, or a stream that fails.
std::uintmax_t WriteAnimation(const TFlashMovie& Movie, TAnimationFormat Format, std::ostream& Out,
                              const TAnimationOptions& Options);
// Saves the animation at Path atomically, as SaveFileAtomically does (a
// failure leaves what was at Path as it was); returns its bytes.
std::uintmax_t SaveAnimation(const TFlashMovie& Movie, TAnimationFormat Format,
                             const std::string& Path, const TAnimationOptions& Options);
// One PNG per frame of the animation in the directory Dir (created when it is
// missing): frame-0001.png and on. Returns the number of files written.
std::int32_t SaveFramePictures(const TFlashMovie& Movie, const std::string& Dir,
                               const TAnimationOptions& Options);

} // namespace kirotext
#pragma GCC visibility pop
