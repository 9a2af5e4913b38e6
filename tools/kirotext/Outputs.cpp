/*
 * Decides what kind of file an output is, refuses options and targets that do not fit it, and
 * passes a finished movie to the library's picture and Lottie writers. The checks come in two
 * stages: CheckPictureOptions and CheckWritable need no movie and can run before it is built,
 * while CheckOutputs needs the built one. Writing then goes through WritePictures and
 * WriteFramePictures, which convert the same TOutputOptions into the library's own option types.
 * Bad input is raised as a plain Exception, which callers may turn into a usage error.
 */
#include "Outputs.h"

#include "kirotext/KiroLottie.h"
#include "kirotext/KiroRender.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>

namespace kirotext {

namespace {

std::string Lower(std::string S) {
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which a byte above 127 can be as a plain char.
    std::transform(S.begin(), S.end(), S.begin(),
                   [](unsigned char C) { return static_cast<char>(std::tolower(C)); });
    return S;
}

bool IsPicture(TOutputFormat F) { return F != TOutputFormat::Swf && F != TOutputFormat::Lottie; }

// The directory a new file at Path goes into.
std::string DirectoryOf(const std::string& Path) {
    // "out/a.gif" gives "out" and "a.gif" gives ".". "/a.gif" needs its own case, since cutting at
    // position 0 would leave an empty path.
    const std::size_t Slash = Path.find_last_of('/');
    if (Slash == std::string::npos)
        return ".";
    return Slash == 0 ? "/" : Path.substr(0, Slash);
}

void CheckWritableDirectory(const std::string& Dir, const std::string& For) {
    struct stat St;
    if (stat(Dir.c_str(), &St) != 0 || !S_ISDIR(St.st_mode))
        throw Exception("cannot write " + For + ": \"" + Dir + "\" is not a directory");
    // Creating a file takes both write and search permission on its directory, hence the two bits.
    if (access(Dir.c_str(), W_OK | X_OK) != 0)
        throw Exception("cannot write " + For + ": the directory \"" + Dir + "\" is not writable");
}

TAnimationOptions AnimationOptions(const TOutputOptions& O) {
    TAnimationOptions A;
    A.Scale = O.Scale.value_or(1);
    A.Transparent = O.Transparent;
    // -1 stands for no quality given, which lies outside the valid 0 to 100; WebP frames are then
    // lossless.
    A.Quality = O.Quality.value_or(-1);
    A.SheetFrames = O.SheetFrames;
    return A;
}

// Only the background carries over to Lottie. A scale can come along with it when frames are
// written too, and then concerns those pictures alone.
TLottieOptions LottieOptions(const TOutputOptions& O) {
    TLottieOptions L;
    L.Background = !O.Transparent;
    return L;
}

// A progress line on standard error, once the work has taken a second, when
// standard error is a terminal.
class TProgress {
public:
    TProgress(std::string What, bool Wanted)
        : FWhat(std::move(What)), FTerminal(Wanted && isatty(2) == 1) {}
    // Ends the progress line so that later messages start on a fresh one, also when an exception
    // cuts the work short. If nothing was shown, nothing is printed.
    ~TProgress() {
        if (FShown)
            std::cerr << "\n";
    }
    void operator()(std::int32_t Done, std::int32_t Total) {
        if (!FTerminal)
            return;
        const auto Elapsed = std::chrono::steady_clock::now() - FStart;
        // The delay counts from construction and holds back only the first display; once the line
        // is shown, each call updates it.
        if (!FShown && Elapsed < std::chrono::seconds(1))
            return;
        FShown = true;
        // The carriage return moves back to the start of the line, so each count overwrites the
        // one before.
        std::cerr << "\rkirotext: " << FWhat << ": " << Done << " of " << Total << " frames"
                  << std::flush;
    }

private:
    std::string FWhat;
    bool FTerminal;
    bool FShown = false;
    std::chrono::steady_clock::time_point FStart = std::chrono::steady_clock::now();
};

} // namespace

std::vector<std::int32_t> ParseFrameList(const std::string& Label, const std::string& Value) {
    std::vector<std::int32_t> Frames;
    std::size_t Start = 0;
    // The test is <= so that an empty item at the end is still seen: "1," comes round with Start
    // at 2, the string's length, and is refused, as is an empty list. "1,6,12" moves Start through
    // 0, 2 and 4 to 7 and ends. Order and duplicates are kept.
    while (Start <= Value.size()) {
        // Without a further comma find returns npos, which min turns into the end of the string.
        const std::size_t Comma = std::min(Value.find(',', Start), Value.size());
        const std::string Item = Value.substr(Start, Comma - Start);
        char* End = nullptr;
        errno = 0;
        const long N = std::strtol(Item.c_str(), &End, 10);
        if (Item.empty() || *End != '\0' || errno == ERANGE || N < 1 || N > 65535)
            throw Exception(Label +
                            " needs frame numbers from 1 to 65535 separated by commas, not '" +
                            Value + "'");
        Frames.push_back(static_cast<std::int32_t>(N));
        Start = Comma + 1;
    }
    return Frames;
}

TOutputFormat OutputFormat(const std::string& Output, const TOutputOptions& Options) {
    // A given format wins, and the output's name is then not looked at.
    std::string Name = Lower(Options.Format);
    if (Name.empty()) {
        const std::size_t Dot = Output.find_last_of('.');
        const std::size_t Slash = Output.find_last_of('/');
        // A dot before the last slash belongs to a directory: "out.d/movie" has its dot at 3 and
        // its slash at 5, so it has no extension.
        if (Dot == std::string::npos || (Slash != std::string::npos && Dot < Slash))
            throw Exception("cannot tell the format of \"" + Output +
                            "\" from its extension: use .swf, .json, .png, .webp or .gif, or "
                            "--format");
        Name = Lower(Output.substr(Dot + 1));
        // Only the extension is translated; as a --format value "json" is refused below, and
        // "lottie" is the word to use.
        if (Name == "json")
            Name = "lottie";
        if (Name != "swf" && Name != "lottie" && Name != "png" && Name != "webp" && Name != "gif")
            throw Exception("unknown output extension '." + Output.substr(Dot + 1) + "' of \"" +
                            Output + "\": use .swf, .json, .png, .webp or .gif, or --format");
    }
    if (Name == "swf")
        return TOutputFormat::Swf;
    if (Name == "lottie")
        return TOutputFormat::Lottie;
    if (Name == "png")
        return TOutputFormat::Png;
    if (Name == "webp")
        return TOutputFormat::WebP;
    if (Name == "gif")
        return TOutputFormat::Gif;
    // Only a bad --format value gets here, since names taken from an extension were checked above.
    throw Exception("--format needs swf, lottie, png, webp or gif, not '" + Options.Format + "'");
}

void CheckPictureOptions(TOutputFormat Format, const TOutputOptions& O, std::int32_t StageWidth,
                         std::int32_t StageHeight) {
    // A frames directory makes pictures whatever the main output is, so "-o a.swf --frames DIR
    // --scale 2" is valid.
    const bool Pictures = IsPicture(Format) || !O.FramesDir.empty();
    if (O.Quality && Format != TOutputFormat::WebP)
        throw Exception("--quality is for WebP output only");
    if (O.Quality && (*O.Quality < 0 || *O.Quality > 100))
        throw Exception("--quality needs a whole number from 0 to 100, not " +
                        std::to_string(*O.Quality));
    if (!O.SheetFrames.empty() && Format != TOutputFormat::Png)
        throw Exception("--sheet-frames is for the PNG contact sheet only");
    if (O.Transparent && Format == TOutputFormat::Gif)
        throw Exception(
            "--transparent is for WebP, PNG and Lottie output: a GIF keeps its background");
    if (O.Transparent && Format != TOutputFormat::Lottie && !Pictures)
        throw Exception("--transparent is for pictures and Lottie: give a .png, .webp, .gif or "
                        ".json output, or --frames DIR");
    if (O.Scale && !Pictures)
        throw Exception(
            "--scale is for pictures: give a .png, .webp or .gif output, or --frames DIR");
    // The size itself is not used; the call lets a stage and scale that cannot be rendered fail
    // now instead of after the build.
    if (Pictures)
        RenderSize(StageWidth, StageHeight, O.Scale.value_or(1));
}

void CheckWritable(const std::string& Output, const TOutputOptions& O) {
    struct stat St;
    // An empty name means standard output, which has no directory to check.
    if (!Output.empty()) {
        if (stat(Output.c_str(), &St) == 0 && S_ISDIR(St.st_mode))
            throw Exception("cannot write \"" + Output + "\": it is a directory");
        CheckWritableDirectory(DirectoryOf(Output), "\"" + Output + "\"");
    }
    if (!O.FramesDir.empty()) {
        // An existing path must itself be a writable directory. A missing one needs a writable
        // parent, so only the last level of the path may be absent.
        if (stat(O.FramesDir.c_str(), &St) == 0)
            CheckWritableDirectory(O.FramesDir, "the frames");
        else
            CheckWritableDirectory(DirectoryOf(O.FramesDir),
                                   "the frames directory \"" + O.FramesDir + "\"");
    }
}

void CheckOutputs(const TFlashMovie& Movie, TOutputFormat Format, const TOutputOptions& O) {
    // The contact sheet is checked against the built movie because its size depends on the frames
    // shown; the result is dropped.
    if (Format == TOutputFormat::Png)
        SheetSize(Movie, AnimationOptions(O));
}

namespace {

TAnimationFormat AnimationFormat(TOutputFormat Format) {
    switch (Format) {
    case TOutputFormat::WebP:
        return TAnimationFormat::WebP;
    case TOutputFormat::Gif:
        return TAnimationFormat::Gif;
    case TOutputFormat::Png:
        return TAnimationFormat::Sheet;
    // Both values are listed without a default case, so a compiler can warn when a new format is
    // not handled here.
    case TOutputFormat::Swf:
    case TOutputFormat::Lottie:
        break;
    }
    throw Exception("an .swf or Lottie file is not a picture");
}

} // namespace

std::uintmax_t WritePictures(const TFlashMovie& Movie, const std::string& Output,
                             TOutputFormat Format, const TOutputOptions& O) {
    // Lottie has its own writer and must leave before AnimationFormat, which throws for it.
    if (Format == TOutputFormat::Lottie)
        return SaveLottieToFile(Movie, Output, LottieOptions(O));
    TProgress Progress("rendering \"" + Output + "\"", O.ShowProgress);
    TAnimationOptions A = AnimationOptions(O);
    // The lambda refers to the local Progress object, which outlives the call that reports to it.
    A.Progress = [&](std::int32_t Done, std::int32_t Total) { Progress(Done, Total); };
    return SaveAnimation(Movie, AnimationFormat(Format), Output, A);
}

std::uintmax_t WritePictures(const TFlashMovie& Movie, std::ostream& Out, TOutputFormat Format,
                             const TOutputOptions& O) {
    if (Format == TOutputFormat::Lottie) {
        // Buffered whole, so a failure while the animation is being made leaves the output stream
        // untouched.
        std::ostringstream Buffer;
        SaveLottieToStream(Movie, Buffer, LottieOptions(O));
        const std::string Json = std::move(Buffer).str();
        Out.write(Json.data(), static_cast<std::streamsize>(Json.size()));
        Out.flush();
        if (!Out)
            throw Exception("cannot write the Lottie animation to standard output");
        return Json.size();
    }
    TProgress Progress("rendering", O.ShowProgress);
    TAnimationOptions A = AnimationOptions(O);
    A.Progress = [&](std::int32_t Done, std::int32_t Total) { Progress(Done, Total); };
    return WriteAnimation(Movie, AnimationFormat(Format), Out, A);
}

void WriteFramePictures(const TFlashMovie& Movie, const TOutputOptions& O) {
    if (O.FramesDir.empty())
        return;
    TProgress Progress("writing frames into \"" + O.FramesDir + "\"", O.ShowProgress);
    TAnimationOptions A = AnimationOptions(O);
    // The chosen frames concern the contact sheet only; the directory gets a picture of each
    // frame.
    A.SheetFrames.clear();
    A.Progress = [&](std::int32_t Done, std::int32_t Total) { Progress(Done, Total); };
    SaveFramePictures(Movie, O.FramesDir, A);
}

} // namespace kirotext
