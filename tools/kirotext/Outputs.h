// The outputs of the command besides the .swf itself: a Lottie animation, an
// animated WebP or GIF, a PNG contact sheet, one PNG per frame. The format
// comes from the output's extension (.json: Lottie) unless --format names it.
#pragma once

#include "kirotext/KiroFlash.h"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace kirotext {

enum class TOutputFormat : std::uint8_t { Swf, Lottie, Png, WebP, Gif };

struct TOutputOptions {
    std::string Format;                    // --format: "" takes the output's extension
    std::optional<int> Quality;            // --quality (WebP)
    std::vector<std::int32_t> SheetFrames; // --sheet-frames, 1-based (PNG)
    std::string FramesDir;                 // --frames: one PNG per frame, besides the output
    std::optional<double> Scale;           // --scale
    bool Transparent = false;              // --transparent (WebP, PNG, Lottie)
    bool ShowProgress = true;              // a progress line on a terminal (a batch has its own)
};

// "1,6,12" as frame numbers (each at least 1). Raises Exception naming Label.
std::vector<std::int32_t> ParseFrameList(const std::string& Label, const std::string& Value);

// The format of Output. Raises Exception for a format or extension that is
// none of swf, lottie (.json), png, webp and gif.
TOutputFormat OutputFormat(const std::string& Output, const TOutputOptions& Options);

// Checks what can be checked before a movie exists: options the format does
// not use, the scale and the picture size of the stage. Raises Exception.
void CheckPictureOptions(TOutputFormat Format, const TOutputOptions& Options,
                         std::int32_t StageWidth, std::int32_t StageHeight);
// Checks that Output (unless empty) and the frames directory can be written.
// Raises Exception.
void CheckWritable(const std::string& Output, const TOutputOptions& Options);
// Checks what needs the movie (the frames the contact sheet names). Raises
// Exception.
void CheckOutputs(const TFlashMovie& Movie, TOutputFormat Format, const TOutputOptions& Options);

// Writes the picture of a picture format (WebP, GIF, PNG contact sheet), or
// the Lottie animation, at Output, atomically, or to a stream; returns its
// bytes. A render taking
// longer than a second shows a progress line on standard error when that is
// a terminal.
std::uintmax_t WritePictures(const TFlashMovie& Movie, const std::string& Output,
                             TOutputFormat Format, const TOutputOptions& Options);
std::uintmax_t WritePictures(const TFlashMovie& Movie, std::ostream& Out, TOutputFormat Format,
                             const TOutputOptions& Options);
// Writes one PNG per frame into the frames directory, when the options name one.
void WriteFramePictures(const TFlashMovie& Movie, const TOutputOptions& Options);

} // namespace kirotext
