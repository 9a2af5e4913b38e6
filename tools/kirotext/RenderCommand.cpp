// kirotext render: an .swf file this library wrote, read back into a movie and
// drawn as pictures, with the output options of 'make'.
#include "Command.h"
#include "MakeCommand.h"
#include "kirotext/KiroMovieReader.h"
#include "kirotext/KiroRender.h"

#include <iostream>
#include <memory>

namespace kirotext {

namespace {

const char* const kRenderUsage = "FILE.swf -o OUT.webp|.gif|.png|.json [options]";
const char* const kRenderAbout =
    R"(Reads an .swf file this library wrote and draws it: an animated WebP (.webp),
an animated GIF (.gif), a PNG contact sheet of labelled frames (.png) or a
Lottie animation (.json); .swf writes the movie again. The animation plays as
the movie does: once, keeping its last picture, or in a loop (a Lottie file
leaves that to its player).)";

} // namespace

// Registers the command and returns; the work waits in the final callback, which CLI11 runs while
// main parses. Status is written only after the output is saved, and failures leave as exceptions
// for main to turn into an exit code.
void AddRenderCommand(CLI::App& Main, int& Status) {
    CLI::App* Command =
        NewCommand(Main, "render", "draw an .swf file as WebP, GIF or PNG pictures, or as Lottie",
                   kRenderUsage, kRenderAbout);
    // Shared pointers, because the option handlers and the final callback run after this function
    // has returned and must still see the same request and input name.
    auto Request = std::make_shared<TMakeRequest>();
    auto Input = std::make_shared<std::string>();
    Command->add_option("file", *Input, "the .swf file")->group("")->type_name("");
    for (const TMakeOption& O : MakeOptions()) {
        if (!IsOutputOption(O))
            continue;
        const std::string Long = std::string("--") + O.Name;
        // With Short "-o" and Name "output" this gives "-o,--output", CLI11's form for two
        // spellings of one option.
        const std::string Names = O.Short ? std::string(O.Short) + "," + Long : Long;
        auto Set = O.Set;
        // An option without a placeholder takes no value on the command line, so its setter gets
        // the text "true" instead.
        if (!O.Placeholder) {
            Command->add_flag_callback(
                Names, [Request, Set, Long] { Set(*Request, Long, "true"); }, O.Help);
            continue;
        }
        Command
            ->add_option_function<std::string>(
                Names, [Request, Set, Long](const std::string& V) { Set(*Request, Long, V); },
                O.Help)
            ->type_name(O.Placeholder);
    }
    Command->callback([Command, Request, Input, &Status] {
        RefuseExtras(*Command);
        TMakeRequest R = *Request;
        if (Input->empty())
            throw UsageError{"'kirotext render' needs an .swf file (see 'kirotext render --help')"};
        if (R.Output.empty())
            throw UsageError{
                "'kirotext render' needs an output file: -o FILE.webp, .gif, .png or .json"};
        std::unique_ptr<TFlashMovie> Movie;
        // Only loading is wrapped: an unreadable input is reported as a usage error, while
        // exceptions from the later steps pass through unchanged.
        try {
            Movie = LoadMovie(*Input);
        } catch (const Exception& E) {
            throw UsageError{"cannot read \"" + *Input + "\": " + E.Message()};
        }
        // The stage size comes from the loaded movie, and has to be in the request before
        // CheckOutput sees it.
        R.StageW = Movie->GetWidth();
        R.StageH = Movie->GetHeight();
        CheckOutput(R);
        const std::uintmax_t Bytes = SaveOutput(*Movie, R);
        // With "-" as the output, the summary moves to standard error so that its text stays out
        // of standard output.
        std::ostream& Summary = R.Output == "-" ? std::cerr : std::cout;
        Summary << *Input << ": " << AnimationFrameCount(*Movie) << " frames at " << Movie->GetFPS()
                << " fps, " << Bytes << " bytes -> " << R.Output << "\n";
        Status = 0;
    });
}

} // namespace kirotext
