/*
 * Turns the arguments of 'make' into a saved movie or its pictures. One table of options drives
 * both the parsing and the help: each entry has a setter that checks a string and stores it in a
 * TMakeRequest. The finished request then passes through CheckOutput, BuildMovie and SaveOutput in
 * that order, so a bad target is refused before the movie is built. Library exceptions caused by
 * the user's input are raised again as UsageError, while other failures pass through unchanged.
 */
#include "MakeCommand.h"

#include "Command.h"
#include "kirotext/KiroSave.h"
#include "kirotext/KiroTextEffObj.h"
#include "kirotext/KiroTextSettings.h"
#include "kirotext/KiroTextStage.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <sstream>

namespace kirotext {

namespace {

// Takes the whole string or nothing: strtod stops at the first character it cannot use, so "12x"
// leaves End on the x and is refused. An empty string needs its own test, since End then already
// stands on the terminator. The finite test refuses "inf" and "nan", which strtod accepts.
double ParseDouble(const std::string& Label, const std::string& Value, const char* What) {
    char* End = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
    // otherwise spoil the overflow test.
    errno = 0;
    const double D = std::strtod(Value.c_str(), &End);
    // A value too small for a double (underflow) is as good as 0; only an overflow is refused.
    if (Value.empty() || *End != '\0' || (errno == ERANGE && std::fabs(D) == HUGE_VAL) ||
        !std::isfinite(D))
        throw UsageError{Label + " needs " + What + ", not '" + Value + "'"};
    return D;
}

double ParseSeconds(const std::string& Label, const std::string& Value) {
    const double D = ParseDouble(Label, Value, "a number of seconds");
    // "-0" passes, since negative zero is not below 0.
    if (D < 0)
        throw UsageError{Label + " cannot be negative (" + Value + ")"};
    return D;
}

// Min and Max must lie within 32 bits, because the range test is what makes the final cast
// lossless. Fractions are refused: with "12.5" strtol stops at the dot, which leaves End short of
// the terminator.
std::int32_t ParseInt(const std::string& Label, const std::string& Value, long Min, long Max) {
    char* End = nullptr;
    errno = 0;
    const long L = std::strtol(Value.c_str(), &End, 10);
    if (Value.empty() || *End != '\0' || errno == ERANGE || L < Min || L > Max)
        throw UsageError{Label + " needs a whole number from " + std::to_string(Min) + " to " +
                         std::to_string(Max) + ", not '" + Value + "'"};
    return static_cast<std::int32_t>(L);
}

// RRGGBB (optionally #RRGGBB) as a colour value with red in the low byte.
TColor ParseColor(const std::string& Label, const std::string& Value) {
    const std::string Hex = (!Value.empty() && Value[0] == '#') ? Value.substr(1) : Value;
    // With exactly six hex digits assured here, strtoul below can neither fail nor overflow, and
    // the signs, spaces and "0x" it would accept are already ruled out.
    if (Hex.size() != 6 || Hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        throw UsageError{Label + " needs a colour as RRGGBB in hex, not '" + Value + "'"};
    const unsigned long RGB = std::strtoul(Hex.c_str(), nullptr, 16);
    // Swaps the outer bytes and leaves green in place: FF8000 is read as 0xFF8000 and becomes 0xFF
    // | 0x8000 | 0, which is 0x0080FF.
    return static_cast<TColor>(((RGB >> 16) & 0xFF) | (RGB & 0xFF00) | ((RGB & 0xFF) << 16));
}

// Splits at the first x and leaves the rest to ParseInt, so "400x300" gives 400 and 300. "x300"
// fails on its empty width and "400x300x2" on the height "300x2".
void ParseStage(TMakeRequest& R, const std::string& Label, const std::string& Value) {
    const std::size_t X = Value.find_first_of("xX");
    if (X == std::string::npos)
        throw UsageError{Label + " needs WIDTHxHEIGHT in pixels, not '" + Value + "'"};
    R.StageW = ParseInt(Label + " width", Value.substr(0, X), 1, 65535);
    R.StageH = ParseInt(Label + " height", Value.substr(X + 1), 1, 65535);
}

// ParseFrameList raises a plain Exception; it becomes a UsageError here, so a bad list counts as a
// bad argument like the other values in the table.
std::vector<std::int32_t> FrameList(const std::string& Label, const std::string& Value) {
    try {
        return ParseFrameList(Label, Value);
    } catch (const Exception& E) {
        throw UsageError{E.Message()};
    }
}

double ParseScale(const std::string& Label, const std::string& Value) {
    const double D = ParseDouble(Label, Value, "a number");
    // A value too small for a double arrives here as 0, so "1e-999" is refused too.
    if (!(D > 0))
        throw UsageError{Label + " needs a number above 0, not '" + Value + "'"};
    return D;
}

using S = const std::string&;
using J = TJsonValue;

// clang-format off
const TMakeOption kMakeOptions[] = {
    {"effect", nullptr, nullptr, "a catalogue name in any letter case, or an id", J::StringOrNumber, true,
     [](TMakeRequest& R, S, S V) { R.Effect = V; }},
    {"text", nullptr, nullptr, "the text; '\\n' is a line break, '-' reads standard input", J::String, true,
     [](TMakeRequest& R, S, S V) { R.Text = V; }},
    {"output", "-o", "FILE", "the file to write (required): an .swf, a Lottie animation (.json), or "
     "pictures of the movie (.webp, .gif, .png); - writes the movie (or the --format output) to "
     "standard output", J::String, false,
     [](TMakeRequest& R, S, S V) { R.Output = V; }},
    {"format", nullptr, "F", "swf, lottie, png, webp or gif, whatever the output's extension", J::String,
     false, [](TMakeRequest& R, S, S V) { R.Pictures.Format = V; }},
    {"quality", nullptr, "Q", "WebP: lossy frames at quality 0..100 (default: lossless)", J::Number,
     false, [](TMakeRequest& R, S L, S V) { R.Pictures.Quality = ParseInt(L, V, 0, 100); }},
    {"sheet-frames", nullptr, "LIST", "PNG contact sheet: the frames shown, e.g. 1,6,12 (default: "
     "every frame up to 48, else 48 evenly spaced)", J::String, false,
     [](TMakeRequest& R, S L, S V) { R.Pictures.SheetFrames = FrameList(L, V); }},
    {"frames", nullptr, "DIR", "also write one PNG per frame: DIR/frame-0001.png and on", J::String,
     false, [](TMakeRequest& R, S, S V) { R.Pictures.FramesDir = V; }},
    {"scale", nullptr, "F", "picture pixels per stage pixel (default: 1)", J::Number, false,
     [](TMakeRequest& R, S L, S V) { R.Pictures.Scale = ParseScale(L, V); }},
    {"transparent", nullptr, nullptr, "no background (WebP, PNG; Lottie: no background layer)", J::Boolean,
     false, [](TMakeRequest& R, S, S) { R.Pictures.Transparent = true; }},
    {"font", nullptr, "NAME", "font family (default: DejaVu Sans)", J::String, false,
     [](TMakeRequest& R, S, S V) { R.Font = V; }},
    {"size", nullptr, "PT", "font size in points, 1 point = 1 pixel (default: 36)", J::Number, false,
     [](TMakeRequest& R, S L, S V) { R.Size = ParseInt(L, V, 1, 3276); }},
    {"bold", nullptr, nullptr, "bold text", J::Boolean, false,
     [](TMakeRequest& R, S, S) { R.Bold = true; }},
    {"italic", nullptr, nullptr, "italic text", J::Boolean, false,
     [](TMakeRequest& R, S, S) { R.Italic = true; }},
    {"underline", nullptr, nullptr, "underlined text", J::Boolean, false,
     [](TMakeRequest& R, S, S) { R.Underline = true; }},
    {"strikeout", nullptr, nullptr, "struck-out text", J::Boolean, false,
     [](TMakeRequest& R, S, S) { R.StrikeOut = true; }},
    {"color", nullptr, "RRGGBB", "text colour, hex, '#' optional (default: 000000)", J::String, false,
     [](TMakeRequest& R, S L, S V) { R.Color = ParseColor(L, V); }},
    {"in", nullptr, "S", "in time in seconds (default: a normal effect splits its default time "
                         "in three equal parts; a snap effect takes it as in time, 0 for the others)",
     J::Number, false, [](TMakeRequest& R, S L, S V) { R.In = ParseSeconds(L, V); }},
    {"hold", nullptr, "S", "hold time in seconds", J::Number, false,
     [](TMakeRequest& R, S L, S V) { R.Hold = ParseSeconds(L, V); }},
    {"out", nullptr, "S", "out time in seconds", J::Number, false,
     [](TMakeRequest& R, S L, S V) { R.Out = ParseSeconds(L, V); }},
    {"before", nullptr, "S", "frame the effect with the static text shown S seconds before it",
     J::Number, false, [](TMakeRequest& R, S L, S V) { R.Before = ParseSeconds(L, V); }},
    {"after", nullptr, "S", "... and S seconds after it", J::Number, false,
     [](TMakeRequest& R, S L, S V) { R.After = ParseSeconds(L, V); }},
    {"fps", nullptr, "N", "frame rate, fractions allowed in 1/256 steps (default: 12)", J::Number, false,
     [](TMakeRequest& R, S L, S V) { R.FPS = ParseDouble(L, V, "a number"); }},
    {"stage", nullptr, "WxH", "stage size in pixels (default: 400x300)", J::String, false,
     [](TMakeRequest& R, S L, S V) { ParseStage(R, L, V); }},
    {"background", nullptr, "RRGGBB", "stage colour (default: FFFFFF)", J::String, false,
     [](TMakeRequest& R, S L, S V) { R.Background = ParseColor(L, V); }},
    {"uncompressed", nullptr, nullptr, "write an uncompressed (FWS) file instead of zlib (CWS)",
     J::Boolean, false, [](TMakeRequest& R, S, S) { R.Uncompressed = true; }},
    {"loop", nullptr, nullptr, "let the movie loop instead of stopping on its last frame",
     J::Boolean, false, [](TMakeRequest& R, S, S) { R.Loop = true; }},
    {"seed", nullptr, "N", "fix the random seed (Quiver), so a run can be reproduced", J::Number, false,
     [](TMakeRequest& R, S L, S V) { R.Seed = static_cast<std::uint32_t>(ParseInt(L, V, 0, 2147483647)); }},
};
// clang-format on

const char* const kMakeUsage = "EFFECT TEXT -o FILE.swf|.json|.webp|.gif|.png [options]";
// A raw string, so the backslashes in the text reach the user exactly as written here.
const char* const kMakeAbout =
    R"(Builds one effect into a new movie and saves it. EFFECT is a catalogue name in
any letter case, or an id (see 'kirotext list'). TEXT may hold line breaks
('\n' stands for one, '\\' for a backslash), or be '-' to read UTF-8 text from
standard input. The effect is placed at the centre of the stage; the movie has
as many frames as the effect and stops on its last frame. An output named
.webp, .gif or .png gets pictures of the movie instead: an animated WebP or GIF
(once and keeping its last picture, or looping with --loop), or a contact sheet
of labelled frames; an output named .json a Lottie animation of the same frames
(glyphs as vector shapes, one layer per instance, masks as track mattes), whose
looping is its player's setting.)";

// Tells an id from a name by its characters: digits, with an optional leading minus, are an id,
// and anything else is looked up as a name. A failed lookup gets a hint to run 'kirotext list'.
TTextEffectInfo ResolveEffect(const std::string& Name) {
    try {
        // Index of the first character that must be a digit. A lone "-" has nothing after the
        // sign, fails the length test below and is treated as a name.
        const std::size_t Digits = (!Name.empty() && Name[0] == '-') ? 1 : 0;
        const bool Numeric = Name.size() > Digits &&
                             Name.find_first_not_of("0123456789", Digits) == std::string::npos;
        // Nine characters give at most 999999999, which fits in 32 bits, so neither stol nor the
        // cast can overflow. A longer run of digits is looked up as a name instead.
        if (Numeric && Name.size() <= 9)
            return TKiroTextManager::FindEffect(static_cast<std::int32_t>(std::stol(Name)));
        return TKiroTextManager::FindEffect(Utf8ToWide(Name));
    } catch (const Exception& E) {
        throw UsageError{E.Message() + ": '" + Name + "' (run 'kirotext list')"};
    }
}

// '\n' in an argument stands for a line break and '\\' for a backslash.
std::string UnescapeText(const std::string& Text) {
    // One pass from left to right, so an escaped backslash protects the letter after it:
    // backslash, backslash, n becomes a backslash and an n, not a line break. Other pairs such as
    // '\t', and a single backslash at the very end, stay as they are.
    std::string Out;
    for (std::size_t I = 0; I < Text.size(); ++I) {
        if (Text[I] == '\\' && I + 1 < Text.size() && (Text[I + 1] == 'n' || Text[I + 1] == '\\')) {
            Out += Text[I + 1] == 'n' ? '\n' : '\\';
            // Steps over the second character of the pair, or it could be taken as the start of
            // another escape.
            ++I;
        } else {
            Out += Text[I];
        }
    }
    return Out;
}

// Reads up to the end of input through the stream buffer, which skips no white space: line breaks
// and leading spaces stay part of the text.
std::string ReadStdin() {
    return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
}

// Default stream formatting drops trailing zeros: 2.5 gives "2.5", where std::to_string would give
// "2.500000".
std::string FormatNumber(double D) {
    std::ostringstream S;
    S << D;
    return S.str();
}

// The sentence 'make' prints on success.
std::string SummaryLine(const TMadeMovie& Made, std::uintmax_t Bytes, const std::string& Output) {
    std::ostringstream S;
    // The number format is switched along the way because manipulators stay in force: fixed with
    // three decimals for the seconds, general for the rate, fixed with one decimal for the block.
    // 36 frames at 12 fps read "36 frames, 3.000 s at 12 fps".
    S << WideToUtf8(Made.Info.Name) << ": " << Made.Frames << " frames, " << std::fixed
      << std::setprecision(3) << Made.Frames / Made.Movie->GetFPS() << " s at " << std::defaultfloat
      << Made.Movie->GetFPS() << " fps, text block " << std::fixed << std::setprecision(1)
      << Made.Size.Width << " x " << Made.Size.Height << " px, " << Bytes << " bytes -> " << Output;
    return S.str();
}

} // namespace

// The span views a static table, so callers may keep it, and pointers to its entries, for the
// whole run.
std::span<const TMakeOption> MakeOptions() { return kMakeOptions; }

TMadeMovie BuildMovie(const TMakeRequest& R, const std::string& Prefix) {
    TMadeMovie Made;
    // Resolved first, because the default times, the effect calls and the error messages below all
    // need the catalogue entry.
    Made.Info = ResolveEffect(R.Effect);
    try {
        // The constructor is what refuses a stage or frame rate out of range, so its exception is
        // reported as a bad argument.
        Made.Movie = std::make_unique<TFlashMovie>(R.StageW, R.StageH, R.FPS);
    } catch (const Exception& E) {
        throw UsageError{E.Message()};
    }
    TFlashMovie& Movie = *Made.Movie;
    // Red is the low byte of the colour, as ParseColor stores it, so the three bytes are taken
    // from the bottom up.
    Movie.SetBackgroundColor(R.Background & 0xFF, (R.Background >> 8) & 0xFF,
                             (R.Background >> 16) & 0xFF);
    Movie.SetCompressed(!R.Uncompressed);

    const TEffectTimes Defaults = DefaultTimes(Made.Info);
    TTextEffectParam Param;
    // A borrowed pointer. The movie sits on the heap and Made owns it, so returning Made moves the
    // ownership but not the movie itself.
    Param.Movie = &Movie;
    Param.Text = Utf8ToWide(R.Text);
    Param.Font.Name = Utf8ToWide(R.Font);
    Param.Font.Size = R.Size;
    Param.Font.Color = R.Color;
    Param.Font.Bold = R.Bold;
    Param.Font.Italic = R.Italic;
    Param.Font.Underline = R.Underline;
    Param.Font.StrikeOut = R.StrikeOut;
    // Each time falls back on its own: with only the hold time given, in and out keep the effect's
    // defaults, and the given hold is not taken off them.
    Param.InTime = R.In.value_or(Defaults.In);
    Param.HoldTime = R.Hold.value_or(Defaults.Hold);
    Param.OutTime = R.Out.value_or(Defaults.Out);

    // A time whose frames one timeline cannot hold is refused before the work.
    const std::pair<std::string, double> Times[] = {
        {Prefix + "in", Param.InTime},           {Prefix + "hold", Param.HoldTime},
        {Prefix + "out", Param.OutTime},         {Prefix + "before", R.Before.value_or(0)},
        {Prefix + "after", R.After.value_or(0)},
    };
    // Each time is tested alone, so the message can name the one option that is too long. Times
    // that fit singly but not together are left to the EFrameLimitError handler below.
    for (const auto& [Option, Seconds] : Times) {
        const std::int32_t Count = FrameCountOf(Movie, Seconds, Option.c_str());
        if (Count > kMaxTimelineFrames)
            throw UsageError{Option + " " + FormatNumber(Seconds) + " gives " +
                             std::to_string(Count) + " frames at " + FormatNumber(Movie.GetFPS()) +
                             " fps, more than the " + std::to_string(kMaxTimelineFrames) +
                             " a movie holds"};
    }

    TFlashSprite* Effect = nullptr;
    // Has to be a named object made before the effect: it then lasts until the function returns
    // and covers both the building of the effect and its placing on the stage. An unnamed
    // temporary would be gone by the next statement.
    const TScopedRandomSeed Seed(R.Seed);
    try {
        // Tests whether an option was given, not its value: "--before 0" also takes the snap path.
        // When just one of the two is given, the other counts as 0 seconds.
        if (R.Before || R.After)
            Effect = TKiroTextManager::MakeSnapEffect(Made.Info.Id, Param, R.Before.value_or(0),
                                                      R.After.value_or(0), Made.Size);
        else
            Effect = TKiroTextManager::MakeEffect(Made.Info.Id, Param, Made.Size);
        // The count comes from placing the effect on the stage, and the summaries derive the
        // running time from it.
        Made.Frames = ShowEffectOnStage(Movie, Effect, R.Loop);
    } catch (const EFrameLimitError& E) {
        // This handler has to stand before the general one, since the first handler that matches
        // is taken. It lists the five time options because the limit was broken by their sum, not
        // by one of them.
        throw UsageError{WideToUtf8(Made.Info.Name) + ": " + E.Message() + " (" + Prefix + "in, " +
                         Prefix + "hold, " + Prefix + "out, " + Prefix + "before and " + Prefix +
                         "after give too many frames together)"};
    } catch (const Exception& E) {
        throw UsageError{WideToUtf8(Made.Info.Name) + ": " + E.Message()};
    }

    // A family that is not installed is not an error: say which face stands in.
    for (const auto& Obj : Movie.Objects())
        if (auto* Font = dynamic_cast<const TFlashFont*>(Obj.get())) {
            // Compares the family the movie really holds with the one asked for; a difference only
            // sets the warning, and the build still succeeds.
            if (!SameText(Font->FamilyName(), R.Font))
                Made.Warning = "font '" + R.Font + "' is not installed; using '" +
                               Font->FamilyName() + "' instead";
            // The first font object settles the question. A movie without one leaves the warning
            // empty.
            break;
        }
    return Made;
}

// The names here must match entries of kMakeOptions letter for letter. A new output option has to
// be added in both places, or it will not be recognised as one.
bool IsOutputOption(const TMakeOption& Option) {
    // Option.Name is made a std::string below because comparing two char pointers would compare
    // addresses, not text.
    for (const char* Name :
         {"output", "format", "quality", "sheet-frames", "frames", "scale", "transparent"})
        if (std::string(Option.Name) == Name)
            return true;
    return false;
}

namespace {

// "-" is standard output: the movie, or the picture format --format names.
TOutputFormat FormatOf(const TMakeRequest& R) {
    // With no file name and no format there is nothing to go by, so the movie itself is meant.
    if (R.Output == "-" && R.Pictures.Format.empty())
        return TOutputFormat::Swf;
    // When "-" gets this far a format was given, and OutputFormat then goes by the format and does
    // not parse the name.
    return OutputFormat(R.Output == "-" ? "-.swf" : R.Output, R.Pictures);
}

} // namespace

// Runs before the movie exists, so it can judge only the options, the stage size and the target.
// What depends on the movie's frames waits for CheckOutputs in SaveOutput.
void CheckOutput(const TMakeRequest& R) {
    try {
        CheckPictureOptions(FormatOf(R), R.Pictures, R.StageW, R.StageH);
        // Standard output has no file to replace, so the target test is for named files only.
        if (R.Output != "-")
            CheckSaveTarget(R.Output);
        // An empty name tells CheckWritable that there is no output file; the frames directory is
        // still checked, since --frames works along with "-".
        CheckWritable(R.Output == "-" ? std::string() : R.Output, R.Pictures);
    } catch (const Exception& E) {
        throw UsageError{E.Message()};
    }
}

std::uintmax_t SaveOutput(const TFlashMovie& Movie, const TMakeRequest& R) {
    TOutputFormat Format;
    try {
        // Only the checks sit inside this try block. An exception from the writing further down is
        // not turned into a UsageError here, because it need not be the user's mistake.
        Format = FormatOf(R);
        CheckOutputs(Movie, Format, R.Pictures);
    } catch (const Exception& E) {
        throw UsageError{E.Message()};
    }
    std::uintmax_t Bytes = 0;
    if (Format == TOutputFormat::Swf)
        Bytes = SaveMovie(Movie, R.Output);
    else if (R.Output == "-")
        Bytes = WritePictures(Movie, std::cout, Format, R.Pictures);
    else
        Bytes = WritePictures(Movie, R.Output, Format, R.Pictures);
    // Comes last and is not counted in the returned bytes. If it fails, the main output has
    // already been written.
    WriteFramePictures(Movie, R.Pictures);
    return Bytes;
}

std::uintmax_t SaveMovie(const TFlashMovie& Movie, const std::string& Path) {
    // Shared by both targets, so a file and standard output get their bytes from the same call.
    const auto Write = [&](std::ostream& Out) { Movie.SaveToStream(Out); };
    if (Path == "-") {
        // The movie is built up in memory first: if SaveToStream throws, not a single byte has
        // gone to standard output, and the size to return is known.
        std::ostringstream Buffer;
        Write(Buffer);
        // Calling str() on the moved stream lets it hand over its buffer instead of copying the
        // whole movie.
        const std::string File = std::move(Buffer).str();
        std::cout.write(File.data(), static_cast<std::streamsize>(File.size()));
        // Flushed before the test, because a write into the stream's buffer can look fine and fail
        // only when the bytes go out, for example on a full disk.
        std::cout.flush();
        if (!std::cout)
            throw Exception("cannot write the movie to standard output");
        return File.size();
    }
    try {
        return SaveFileAtomically(Path, Write);
    } catch (const ESaveTargetError& E) {
        // Only a target that must not be replaced is the user's mistake; other save errors keep
        // their own type.
        throw UsageError{E.Message()};
    }
}

// The order of these assignments is the order of the keys in the output, because TJson keeps
// insertion order.
TJson MakeSummary(const TMadeMovie& Made, std::uintmax_t Bytes, const std::string& Output) {
    TJson J;
    J["effect"] = WideToUtf8(Made.Info.Name);
    J["frames"] = Made.Frames;
    J["seconds"] = Made.Frames / Made.Movie->GetFPS();
    // Width and height are floats; a plain conversion to double would print digits such as
    // 53.59999847 for 53.6.
    J["width"] = ShortestDouble(Made.Size.Width);
    J["height"] = ShortestDouble(Made.Size.Height);
    J["bytes"] = Bytes;
    J["output"] = Output;
    return J;
}

namespace {

// The movie 'make' saved, once the command is done with it.
TFlashMovie* volatile GLeftToTheSystem = nullptr;

} // namespace

// Registers one command-line option for each table entry. The setters run while the arguments are
// parsed and fill the shared request; the callback at the end then does the work.
void AddMakeCommand(CLI::App& Main, int& Status) {
    CLI::App* Command =
        NewCommand(Main, "make", "build one effect into an .swf file (or its pictures)", kMakeUsage,
                   kMakeAbout);
    // Shared ownership keeps the request and the flag alive in the lambdas, which run after this
    // function has returned.
    auto Request = std::make_shared<TMakeRequest>();
    auto Json = std::make_shared<bool>(false);
    for (const TMakeOption& O : kMakeOptions) {
        // For the output option Names becomes "-o,--output" and Label "--output"; a positional one
        // uses its bare name for both.
        const std::string Long = std::string("--") + O.Name;
        const std::string Names = O.Positional ? O.Name
                                  : O.Short    ? std::string(O.Short) + "," + Long
                                               : Long;
        const std::string Label = O.Positional ? O.Name : Long;
        // The lambdas keep copies of the function pointer and the label, so they do not depend on
        // the loop's variables.
        auto Set = O.Set;
        // Positional options have no placeholder either, so without the first test the effect and
        // the text would be registered as flags.
        if (!O.Positional && !O.Placeholder) {
            // A flag has no value on the command line, so its setter gets the fixed text "true".
            Command->add_flag_callback(
                Names, [Request, Set, Label] { Set(*Request, Label, "true"); }, O.Help);
            continue;
        }
        CLI::Option* Option = Command->add_option_function<std::string>(
            Names, [Request, Set, Label](const std::string& V) { Set(*Request, Label, V); },
            O.Help);
        // An empty group hides the positional arguments from the option list of the help; the
        // usage line and the about text describe them. This branch also keeps their null
        // placeholder away from type_name, which needs a real string.
        if (O.Positional)
            Option->group("")->type_name("");
        else
            Option->type_name(O.Placeholder);
    }
    Command->add_flag("--json", *Json,
                      "print the summary as one JSON object (keys: effect, frames, seconds, "
                      "width, height, bytes, output)");
    Command->callback([Command, Request, Json, &Status] {
        RefuseExtras(*Command);
        // Works on a copy, so replacing the text below leaves the parsed request as it was.
        TMakeRequest R = *Request;
        // Counts the argument instead of testing the text for emptiness, so an empty text given on
        // purpose is not reported as missing.
        const bool HaveText = Command->count("text") > 0;
        if (Command->count("effect") == 0 || !HaveText)
            throw UsageError{
                "'kirotext make' needs an effect and a text (see 'kirotext make --help')"};
        if (R.Output.empty())
            throw UsageError{"'kirotext make' needs an output file: -o FILE.swf"};
        // Comes before standard input is read, so a bad target is refused without waiting for the
        // text.
        CheckOutput(R);
        // Escapes are a help for typing on a command line. Text from standard input is taken
        // literally, so a '\n' in it stays two characters.
        R.Text = R.Text == "-" ? ReadStdin() : UnescapeText(R.Text);
        TMadeMovie Made = BuildMovie(R);
        // Goes to standard error, because standard output may be carrying the movie.
        if (!Made.Warning.empty())
            std::cerr << "kirotext: " << Made.Warning << "\n";
        const std::uintmax_t Bytes = SaveOutput(*Made.Movie, R);
        // Standard output holds the movie when it is the output.
        std::ostream& Summary = R.Output == "-" ? std::cerr : std::cout;
        if (*Json)
            Summary << DumpJson(MakeSummary(Made, Bytes, R.Output)) << "\n";
        else
            Summary << SummaryLine(Made, Bytes, R.Output) << "\n";
        // Reached only when everything above succeeded; an exception leaves the status untouched.
        Status = 0;
        // The process ends after this: its memory goes back to the system at
        // once, so the movie's objects are not freed one by one (with 1,280
        // letters that took 1.5 % of the command). Kept reachable, the movie
        // is no leak to a leak checker either.
        GLeftToTheSystem = Made.Movie.release();
    });
}

} // namespace kirotext
