/*
 * Sets up CLI11 subcommands that share one help layout and one way of refusing arguments the
 * parser could not place. NewCommand adds the subcommand, lets it keep unknown arguments, and
 * gives it a THelpLayout through SetHelpLayout; CLI11 calls that layout when help is printed. Kept
 * arguments raise no error by themselves, so a subcommand's callback has to call RefuseExtras
 * before it starts its work. Option defaults apply to options added later, so the layout must be
 * set before a command's options are added.
 */
#include "Command.h"

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace kirotext {

namespace {

// "usage: ..." first, then the text about the command, its subcommands and
// its options, in lower case like the rest of the command's messages.
class THelpLayout : public CLI::Formatter {
public:
    THelpLayout(std::string Usage, std::string About)
        : FUsage(std::move(Usage)), FAbout(std::move(About)) {
        column_width(24);
    }

    std::string make_help(const CLI::App* App, std::string Name,
                          CLI::AppFormatMode Mode) const override {
        // A command listed inside another command's help gets CLI11's expanded form, without a
        // usage line of its own.
        if (Mode == CLI::AppFormatMode::Sub)
            return make_expanded(App);
        std::ostringstream Out;
        Out << "usage: " << Name << (FUsage.empty() ? "" : " ") << FUsage << "\n";
        if (!FAbout.empty())
            Out << "\n" << FAbout << "\n";
        Out << make_subcommands(App, Mode) << make_groups(App, Mode);
        return Out.str();
    }

    // "  -o, --output FILE   the file ..." with the text wrapped at 80 columns.
    std::string make_option(const CLI::Option* Option, bool Positional) const override {
        std::string Name = make_option_name(Option, Positional);
        // Turns "-o,--output" into "-o, --output". The search resumes at At + 2, just past the
        // space that was inserted.
        for (std::size_t At = Name.find(','); At != std::string::npos; At = Name.find(',', At + 2))
            Name.insert(At + 1, " ");
        Name = "  " + Name + make_option_opts(Option);
        const std::size_t Column = get_column_width();
        std::string Out = Name;
        std::size_t Width = Name.size();
        // At least two spaces must separate the name from its description. With the column at 24,
        // a name part of up to 22 characters shares the line; a longer one stands alone and the
        // description starts on the next line.
        if (Width + 2 > Column) {
            Out += "\n";
            Width = 0;
        }
        std::istringstream Words(make_option_desc(Option));
        std::string Word;
        bool LineStart = true;
        for (; Words >> Word; LineStart = false) {
            // A line may be exactly 80 wide: at width 75 a word of 4 still fits after its space,
            // and one of 5 wraps. The first word of a line is not tested, so an overlong word is
            // printed whole.
            if (!LineStart && Width + 1 + Word.size() > 80) {
                Out += "\n";
                Width = 0;
                LineStart = true;
            }
            if (LineStart) {
                // Width is 0 on a fresh line and the name's length on the first, so a name part of
                // 14 gets 10 spaces.
                Out += std::string(Column - Width, ' ');
                Width = Column;
            } else {
                Out += ' ';
                ++Width;
            }
            Out += Word;
            Width += Word.size();
        }
        return Out + "\n";
    }

private:
    std::string FUsage, FAbout;
};

} // namespace

void SetHelpLayout(CLI::App& App, const std::string& Usage, const std::string& About) {
    App.formatter(std::make_shared<THelpLayout>(Usage, About));
    // An option given twice takes its last value, as in most commands.
    App.option_defaults()->group("options")->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    App.set_help_flag("-h,--help", "show this help");
}

CLI::App* NewCommand(CLI::App& Main, const std::string& Name, const std::string& Summary,
                     const std::string& Usage, const std::string& About) {
    CLI::App* Command = Main.add_subcommand(Name, Summary);
    Command->group("commands");
    Command->allow_extras();
    SetHelpLayout(*Command, Usage, About);
    return Command;
}

void RefuseExtras(const CLI::App& Command) {
    std::vector<std::string> Extras = Command.remaining();
    // "--" ends the options (what follows is positional): not an argument itself.
    std::erase(Extras, "--");
    if (Extras.empty())
        return;
    const std::string& A = Extras.front();
    // A lone "-" is no option, as it commonly stands for standard input, so it gets the other
    // message. The main command has no parent, and its message then says just 'kirotext'.
    if (A.size() > 1 && A[0] == '-')
        throw UsageError{"unknown option '" + A + "' for 'kirotext" +
                         (Command.get_parent() ? " " + Command.get_name() : std::string()) + "'"};
    throw UsageError{"unexpected argument '" + A + "'"};
}

} // namespace kirotext
