// kirotext make: one effect built into a new movie and saved. The options are
// declared once, in MakeOptions(): the command line and the requests of a
// batch both read them from there.
#pragma once

#include "Json.h"
#include "Outputs.h"
#include "kirotext/KiroTextManager.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace kirotext {

// What one 'make' is asked for, with the command's defaults.
struct TMakeRequest {
    std::string Effect, Text, Output;
    std::string Font = "DejaVu Sans";
    std::int32_t Size = 36;
    bool Bold = false, Italic = false, Underline = false, StrikeOut = false;
    TColor Color = 0;
    std::optional<double> In, Hold, Out, Before, After;
    double FPS = 12;
    std::int32_t StageW = 400, StageH = 300;
    TColor Background = 0xFFFFFF;
    bool Uncompressed = false, Loop = false;
    std::optional<std::uint32_t> Seed;
    TOutputOptions Pictures; // the picture outputs (the format follows the output's name)
};

// What a batch request gives as an option's value.
enum class TJsonValue : std::uint8_t { String, Number, Boolean, StringOrNumber };

// One option of 'make'. Positional options (the effect and the text) have no
// placeholder and come before the others; a flag has no placeholder either.
struct TMakeOption {
    const char* Name;        // --Name on the command line; the key of a batch request
    const char* Short;       // "-o", or nullptr
    const char* Placeholder; // the value in the help ("S", "PT"); nullptr for a flag
    const char* Help;
    TJsonValue Json;
    bool Positional;
    // Reads and checks Value (a flag gets "true"); Label names the option in
    // messages. Raises UsageError for a bad value.
    void (*Set)(TMakeRequest& Request, const std::string& Label, const std::string& Value);
};

// Every option of 'make', in the order of its help.
std::span<const TMakeOption> MakeOptions();

// A built movie, not saved yet.
struct TMadeMovie {
    std::unique_ptr<TFlashMovie> Movie;
    TTextEffectInfo Info;
    TGPSizeF Size; // of the text block, pixels
    std::int32_t Frames = 0;
    std::string Warning; // when a font stood in for one that is not installed
};

// Builds the request's effect into a new movie, placed at the centre of the
// stage. Raises UsageError for bad input (an unknown effect, a stage or a
// frame rate out of range, what the effect refuses) and Exception otherwise.
// Request.Text is taken as it stands (no escapes, no standard input). Prefix
// is how messages name an option: "--" on the command line, "" for the keys
// of a batch request.
TMadeMovie BuildMovie(const TMakeRequest& Request, const std::string& Prefix = "--");

// Raises UsageError when Path names what a save must not replace (a folder,
// a FIFO, a device): lets a request be refused before the work.
void CheckOutput(const std::string& Path);

// Checks a request's output before the work: the file can be written, its
// format and the picture options fit each other and the stage. Raises
// UsageError.
void CheckOutput(const TMakeRequest& Request);
// Writes what the request's output asks for: the movie (SaveMovie), or its
// pictures; then the frames, when asked for. Returns the bytes at the output.
// Raises UsageError for bad input found only now (frames the movie lacks).
std::uintmax_t SaveOutput(const TFlashMovie& Movie, const TMakeRequest& Request);

// The options of 'make' that choose and shape the output; 'render' takes them too.
bool IsOutputOption(const TMakeOption& Option);

// Saves the movie at Path atomically (a failure leaves an earlier file as it
// was; a link is written through), or writes it to standard output for "-";
// returns the number of bytes written. Raises UsageError for a target that
// must not be replaced.
std::uintmax_t SaveMovie(const TFlashMovie& Movie, const std::string& Path);

// The summary of a saved movie: effect, frames, seconds, width and height of
// the text block, bytes, output.
TJson MakeSummary(const TMadeMovie& Made, std::uintmax_t Bytes, const std::string& Output);

} // namespace kirotext
