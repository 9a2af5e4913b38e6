// The kirotext command: lists the catalogue, builds effects into .swf files
// (one, or a batch of requests), describes .swf files and draws them as pictures.
#include "Command.h"

#include "kirotext/KiroRtl.h"
#include "kirotext/KiroSave.h"

#include <iostream>
#include <string>

#ifndef KIROTEXT_VERSION
#define KIROTEXT_VERSION "unknown"
#endif

using namespace kirotext;

namespace {

// The subcommands, in the order of the help.
const TAddCommand kCommands[] = {AddListCommand, AddMakeCommand, AddBatchCommand, AddInspectCommand,
                                 AddRenderCommand};

const char* const kAbout = R"(Animated-text effects for SWF (Flash) movies.

Run 'kirotext <command> --help' for the options of a command.)";

// CLI11's messages for an option given without its value, in the command's words.
std::string ParseMessage(const CLI::ParseError& E) {
    // For example, "--fps: 1 required INT missing" becomes "option --fps needs a value". Other
    // mismatches, such as too many values, lack the word "missing" and keep CLI11's text.
    const std::string Message = E.what();
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&E)) {
        const std::size_t Colon = Message.find(':');
        if (Colon != std::string::npos && Message.find("missing") != std::string::npos)
            return "option " + Message.substr(0, Colon) + " needs a value";
    }
    return Message;
}

} // namespace

int main(int argc, char** argv) {
    RemoveTemporaryFilesOnSignals();
    CLI::App App("", "kirotext");
    SetHelpLayout(App, "<command> [options]", kAbout);
    App.set_version_flag("--version", std::string("kirotext ") + KIROTEXT_VERSION,
                         "print the version");
    // Leftover arguments are collected instead of raising CLI11's own error, so the code after the
    // parse can word the message.
    App.allow_extras();
    App.require_subcommand(0, 1);
    // The subcommands keep a reference to this and set it while App.parse runs.
    int Status = 0;
    for (TAddCommand Add : kCommands)
        Add(App, Status);
    try {
        // Help shown for want of a command goes to standard error with the usage code; help that
        // was asked for goes to standard output with 0.
        if (argc < 2) {
            std::cerr << App.help();
            return kExitUsage;
        }
        if (std::string(argv[1]) == "help") {
            std::cout << App.help();
            return 0;
        }
        // This also runs the chosen subcommand's callback, so its exceptions reach the handlers
        // below.
        App.parse(argc, argv);
        if (App.get_subcommands().empty()) {
            const std::vector<std::string> Extras = App.remaining();
            // A leading word such as "foo" is an unknown command, and so is a lone "-"; "--foo" is
            // left to RefuseExtras.
            if (!Extras.empty() && !(Extras[0].size() > 1 && Extras[0][0] == '-'))
                throw UsageError{"unknown command '" + Extras[0] + "' (see 'kirotext --help')"};
            RefuseExtras(App);
            std::cerr << App.help();
            return kExitUsage;
        }
        return Status;
    } catch (const CLI::ParseError& E) {
        // CLI11 throws for --help and --version too, with exit code 0; App.exit prints their text.
        if (E.get_exit_code() == 0)
            return App.exit(E);
        std::cerr << "kirotext: " << ParseMessage(E) << "\n";
        return kExitUsage;
    } catch (const UsageError& E) {
        std::cerr << "kirotext: " << E.Message << "\n";
        // This handler comes last because CLI::ParseError is also a std::exception and would
        // otherwise be caught here.
        return kExitUsage;
    } catch (const std::exception& E) {
        std::cerr << "kirotext: " << E.what() << "\n";
        return kExitFailure;
    }
}
