// Picture file formats: PNG pictures, animated WebP (libwebp's animation
// encoder) and animated GIF (giflib) with one palette for all frames.
// Internal to the library.
#pragma once

#include "Raster.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kirotext::render {

using TBytes = std::vector<std::uint8_t>;

// The frames a contact sheet shows (0-based): the chosen ones (1-based in the
// options), else every frame of an animation of up to 48, else 48 evenly
// spaced with the first and the last. Raises Exception for a chosen frame the
// animation does not have.
std::vector<std::int32_t> SheetFrames(const TFlashMovie& Movie, const TAnimationOptions& Options);

// An 8-bit RGBA PNG of the picture.
TBytes EncodePng(const TPicture& Picture);

// Frame times of an animation at a frame rate: frame k starts at
// round(k * Unit / FPS) units, so each delay is rounded and the total stays
// right (Unit: 1000 for milliseconds, 100 for GIF's hundredths).
std::int64_t FrameStart(std::int64_t Frame, double FPS, int Unit);

// Frames added in order with their start time in milliseconds; Finish takes
// the end time of the last one.
class TWebPAnimation {
public:
    // Quality below 0: lossless frames; 0..100: lossy at that quality.
    TWebPAnimation(TPictureSize Size, int Quality, bool Loops);
    ~TWebPAnimation();
    TWebPAnimation(const TWebPAnimation&) = delete;
    TWebPAnimation& operator=(const TWebPAnimation&) = delete;
    void Add(const TPicture& Frame, std::int64_t StartMs);
    TBytes Finish(std::int64_t EndMs);

private:
    struct TState;
    std::unique_ptr<TState> F;
};

// A GIF palette for a whole animation: every colour the frames show when they
// show at most 255 (so anti-aliased edges keep every shade), otherwise 255
// colours cut from the colour histogram by median cut. Index 255 stays free
// for transparent pixels (the unchanged parts of later frames).
class TGifPalette {
public:
    void Count(const TPicture& Frame);
    void Finish();
    std::uint8_t IndexOf(std::uint32_t Rgb);
    const std::vector<std::uint32_t>& Colors() const { return FColors; }

private:
    static constexpr std::size_t kBins = 1 << 18; // 6 bits a channel
    std::vector<std::uint32_t> FExact;            // distinct colours while few
    bool FTooMany = false;
    std::vector<std::uint32_t> FHistogram = std::vector<std::uint32_t>(kBins);
    std::vector<std::uint32_t> FColors;
    std::vector<std::int16_t> FBinIndex; // median cut: nearest colour of each bin, -1 unknown
    std::uint32_t FLastRgb = 0xFFFFFFFFu;
    std::uint8_t FLastIndex = 0;
};

// Frames added in order, each with its delay in hundredths of a second;
// a frame that shows the same picture as the one before lengthens it.
class TGifAnimation {
public:
    TGifAnimation(TPictureSize Size, TGifPalette& Palette, bool Loops);
    ~TGifAnimation();
    TGifAnimation(const TGifAnimation&) = delete;
    TGifAnimation& operator=(const TGifAnimation&) = delete;
    void Add(const TPicture& Frame, std::int64_t DelayCs);
    TBytes Finish();

private:
    void Flush();
    TPictureSize FSize;
    TGifPalette& FPalette;
    TBytes FOut;
    std::unique_ptr<struct TGifFile> FFile;
    std::vector<std::uint8_t> FShown;   // indices of the picture shown so far
    std::vector<std::uint8_t> FPending; // the frame waiting for its delay to be known
    std::int64_t FPendingDelay = 0;
    bool FHavePending = false, FFirst = true;
};

} // namespace kirotext::render
