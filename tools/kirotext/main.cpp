// The kirotext command: lists the catalogue, builds one effect into an .swf and
// describes .swf files.
#include "Describe.h"
#include "kirotext/KiroLottie.h"
#include "kirotext/KiroTextEffObj.h"
#include "kirotext/KiroTextManager.h"
#include "kirotext/KiroTextSettings.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifndef KIROTEXT_VERSION
#define KIROTEXT_VERSION "unknown"
#endif

using namespace kirotext;

namespace {

constexpr int kExitFailure = 1; // the work failed (saving)
constexpr int kExitUsage = 2;   // bad input: nothing written

// Bad input: reported on standard error with exit status 2.
struct UsageError {
    std::string Message;
};

const char* kMainHelp = R"(usage: kirotext <command> [options]

Animated-text effects for SWF (Flash) movies.

commands:
  list      print the catalogue of effects
  make      build one effect into an .swf file
  inspect   describe an .swf file: header, dictionary, root timeline

options:
  -h, --help     show this help (also: kirotext <command> --help)
  --version      print the version

Run 'kirotext make --help' for the options of an effect.
)";

const char* kListHelp = R"(usage: kirotext list [--json]

Prints the catalogue: id, name, kind, durations used and default time.

options:
  --json         print a JSON array of objects with the keys id, name, type
                 ("normal" or "snap"), timeCount and defaultTime
  -h, --help     show this help
)";

const char* kMakeHelp = R"(usage: kirotext make EFFECT TEXT -o FILE.swf [options]

Builds one effect into a new movie and saves it. EFFECT is a catalogue name in
any letter case, or an id (see 'kirotext list'). TEXT may hold line breaks
('\n' stands for one, '\\' for a backslash), or be '-' to read UTF-8 text from
standard input. The effect is placed at the centre of the stage; the movie has
as many frames as the effect and stops on its last frame.

options:
  -o, --output FILE   the .swf file to write (required)
  --font NAME         font family (default: DejaVu Sans)
  --size PT           font size in points, 1 point = 1 pixel (default: 36)
  --bold, --italic, --underline, --strikeout
  --color RRGGBB      text colour, hex, '#' optional (default: 000000)
  --in S, --hold S, --out S
                      durations in seconds (default: a normal effect splits its
                      default time in three equal parts; a snap effect uses its
                      default time as in time and 0 for the others)
  --before S, --after S
                      frame the effect with the static text shown S seconds
                      before and after it
  --fps N             frame rate, fractions allowed in 1/256 steps (default: 12)
  --stage WxH         stage size in pixels (default: 400x300)
  --background RRGGBB stage colour (default: FFFFFF)
  --uncompressed      write an uncompressed (FWS) file instead of zlib (CWS)
  --loop              let the movie loop instead of stopping on its last frame
  --seed N            fix the random seed (Quiver), so a run can be reproduced
  -h, --help          show this help
)";

double ParseSeconds(const std::string& Option, const std::string& Value) {
    char* End = nullptr;
    errno = 0;
    double D = std::strtod(Value.c_str(), &End);
    // A value too small for a double (underflow) is as good as 0; only an overflow is refused.
    if (Value.empty() || *End != '\0' || (errno == ERANGE && std::fabs(D) == HUGE_VAL) ||
        !std::isfinite(D))
        throw UsageError{Option + " needs a number of seconds, not '" + Value + "'"};
    if (D < 0)
        throw UsageError{Option + " cannot be negative (" + Value + ")"};
    return D;
}

double ParseNumber(const std::string& Option, const std::string& Value) {
    char* End = nullptr;
    errno = 0;
    double D = std::strtod(Value.c_str(), &End);
    // A value too small for a double (underflow) is as good as 0; only an overflow is refused.
    if (Value.empty() || *End != '\0' || (errno == ERANGE && std::fabs(D) == HUGE_VAL) ||
        !std::isfinite(D))
        throw UsageError{Option + " needs a number, not '" + Value + "'"};
    return D;
}

std::int32_t ParseInt(const std::string& Option, const std::string& Value, long Min, long Max) {
    char* End = nullptr;
    errno = 0;
    long L = std::strtol(Value.c_str(), &End, 10);
    if (Value.empty() || *End != '\0' || errno == ERANGE || L < Min || L > Max)
        throw UsageError{Option + " needs a whole number from " + std::to_string(Min) + " to " +
                         std::to_string(Max) + ", not '" + Value + "'"};
    return static_cast<std::int32_t>(L);
}

// RRGGBB (optionally #RRGGBB) as a colour value with red in the low byte.
TColor ParseColor(const std::string& Option, const std::string& Value) {
    std::string Hex = (!Value.empty() && Value[0] == '#') ? Value.substr(1) : Value;
    if (Hex.size() != 6 || Hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        throw UsageError{Option + " needs a colour as RRGGBB in hex, not '" + Value + "'"};
    unsigned long RGB = std::strtoul(Hex.c_str(), nullptr, 16);
    return static_cast<TColor>(((RGB >> 16) & 0xFF) | (RGB & 0xFF00) | ((RGB & 0xFF) << 16));
}

// '\n' in an argument stands for a line break and '\\' for a backslash.
std::string UnescapeText(const std::string& Text) {
    std::string Out;
    for (std::size_t I = 0; I < Text.size(); ++I) {
        if (Text[I] == '\\' && I + 1 < Text.size() && (Text[I + 1] == 'n' || Text[I + 1] == '\\')) {
            Out += Text[I + 1] == 'n' ? '\n' : '\\';
            ++I;
        } else {
            Out += Text[I];
        }
    }
    return Out;
}

std::string JsonString(const std::string& S) {
    std::string Out = "\"";
    for (char C : S) {
        if (C == '"' || C == '\\') {
            Out += '\\';
            Out += C;
        } else if (static_cast<unsigned char>(C) < 0x20) {
            char Buf[8];
            std::snprintf(Buf, sizeof Buf, "\\u%04x", C);
            Out += Buf;
        } else {
            Out += C;
        }
    }
    return Out + "\"";
}

std::string FormatNumber(double D) {
    std::ostringstream S;
    S << D;
    return S.str();
}

int RunList(const std::vector<std::string>& Args) {
    bool Json = false;
    for (const std::string& A : Args) {
        if (A == "--json")
            Json = true;
        else if (A == "-h" || A == "--help") {
            std::cout << kListHelp;
            return 0;
        } else
            throw UsageError{"unknown option '" + A + "' for 'kirotext list'"};
    }
    const int Count = TKiroTextManager::EffectCount();
    if (Json) {
        std::cout << "[\n";
        for (int I = 0; I < Count; ++I) {
            const TTextEffectInfo E = TKiroTextManager::Effects(I);
            std::cout << "  {\"id\": " << E.Id << ", \"name\": " << JsonString(WideToUtf8(E.Name))
                      << ", \"type\": \"" << (E.EffectType == teSnap ? "snap" : "normal")
                      << "\", \"timeCount\": " << E.TimeCount
                      << ", \"defaultTime\": " << FormatNumber(E.DefaultTime) << "}"
                      << (I + 1 < Count ? "," : "") << "\n";
        }
        std::cout << "]\n";
        return 0;
    }
    std::cout << std::left << std::setw(4) << "id" << std::setw(17) << "name" << std::setw(8)
              << "kind" << std::setw(11) << "durations"
              << "default (s)\n";
    for (int I = 0; I < Count; ++I) {
        const TTextEffectInfo E = TKiroTextManager::Effects(I);
        std::cout << std::left << std::setw(4) << E.Id << std::setw(17) << WideToUtf8(E.Name)
                  << std::setw(8) << (E.EffectType == teSnap ? "snap" : "normal") << std::setw(11)
                  << E.TimeCount << std::fixed << std::setprecision(1) << E.DefaultTime
                  << std::defaultfloat << "\n";
    }
    return 0;
}

struct MakeOptions {
    std::string Effect, Text, Output;
    bool HaveEffect = false, HaveText = false;
    std::string Font = "DejaVu Sans";
    std::int32_t Size = 36;
    bool Bold = false, Italic = false, Underline = false, StrikeOut = false;
    TColor Color = 0;
    std::optional<double> In, Hold, Out, Before, After;
    double FPS = 12;
    std::int32_t StageW = 400, StageH = 300;
    TColor Background = 0xFFFFFF;
    bool Uncompressed = false, Loop = false, Transparent = false;
    std::optional<std::uint32_t> Seed;
};

TTextEffectInfo ResolveEffect(const std::string& Name) {
    try {
        const std::size_t Digits = (!Name.empty() && Name[0] == '-') ? 1 : 0;
        const bool Numeric = Name.size() > Digits &&
                             Name.find_first_not_of("0123456789", Digits) == std::string::npos;
        if (Numeric && Name.size() <= 9)
            return TKiroTextManager::FindEffect(static_cast<std::int32_t>(std::stol(Name)));
        return TKiroTextManager::FindEffect(Utf8ToWide(Name));
    } catch (const Exception& E) {
        throw UsageError{E.Message() + ": '" + Name + "' (run 'kirotext list')"};
    }
}

std::string ReadStdin() {
    return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
}

// Writes the movie to a temporary file beside Path and renames it over Path,
// so a failure leaves an earlier file at Path as it was.
std::uintmax_t SaveAtomically(const TFlashMovie& Movie, const std::string& Path) {
    std::string Temp = Path + ".tmp-XXXXXX";
    std::vector<char> Name(Temp.begin(), Temp.end());
    Name.push_back('\0');
    int Fd = mkstemp(Name.data());
    if (Fd < 0)
        throw Exception("cannot create a file beside \"" + Path + "\": " + std::strerror(errno));
    // mkstemp makes the file private; the movie gets the modes a new file
    // would get (0666 less the umask).
    const mode_t Mask = umask(0);
    umask(Mask);
    fchmod(Fd, 0666 & ~Mask);
    close(Fd);
    Temp = Name.data();
    try {
        std::uintmax_t Bytes;
        {
            std::ofstream Out(Temp, std::ios::binary | std::ios::trunc);
            Movie.SaveToStream(Out);
            Out.flush();
            Bytes = static_cast<std::uintmax_t>(Out.tellp());
            if (!Out)
                throw Exception("cannot write \"" + Temp + "\"");
        }
        if (std::rename(Temp.c_str(), Path.c_str()) != 0)
            throw Exception("cannot write \"" + Path + "\": " + std::strerror(errno));
        return Bytes;
    } catch (...) {
        std::remove(Temp.c_str());
        throw;
    }
}

int RunMake(const std::vector<std::string>& Args) {
    MakeOptions O;
    for (std::size_t I = 0; I < Args.size(); ++I) {
        const std::string& A = Args[I];
        auto Value = [&]() -> const std::string& {
            if (I + 1 >= Args.size())
                throw UsageError{"option " + A + " needs a value"};
            return Args[++I];
        };
        if (A == "-h" || A == "--help") {
            std::cout << kMakeHelp;
            return 0;
        } else if (A == "-o" || A == "--output")
            O.Output = Value();
        else if (A == "--font")
            O.Font = Value();
        else if (A == "--size")
            O.Size = ParseInt(A, Value(), 1, 3276);
        else if (A == "--bold")
            O.Bold = true;
        else if (A == "--italic")
            O.Italic = true;
        else if (A == "--underline")
            O.Underline = true;
        else if (A == "--strikeout")
            O.StrikeOut = true;
        else if (A == "--color")
            O.Color = ParseColor(A, Value());
        else if (A == "--in")
            O.In = ParseSeconds(A, Value());
        else if (A == "--hold")
            O.Hold = ParseSeconds(A, Value());
        else if (A == "--out")
            O.Out = ParseSeconds(A, Value());
        else if (A == "--before")
            O.Before = ParseSeconds(A, Value());
        else if (A == "--after")
            O.After = ParseSeconds(A, Value());
        else if (A == "--fps")
            O.FPS = ParseNumber(A, Value());
        else if (A == "--stage") {
            const std::string& V = Value();
            std::size_t X = V.find_first_of("xX");
            if (X == std::string::npos)
                throw UsageError{"--stage needs WIDTHxHEIGHT in pixels, not '" + V + "'"};
            O.StageW = ParseInt("--stage width", V.substr(0, X), 1, 65535);
            O.StageH = ParseInt("--stage height", V.substr(X + 1), 1, 65535);
        } else if (A == "--background")
            O.Background = ParseColor(A, Value());
        else if (A == "--uncompressed")
            O.Uncompressed = true;
        else if (A == "--loop")
            O.Loop = true;
        else if (A == "--transparent")
            O.Transparent = true;
        else if (A == "--seed")
            O.Seed = static_cast<std::uint32_t>(ParseInt(A, Value(), 0, 2147483647));
        else if (A.size() > 1 && A[0] == '-' && A != "-" &&
                 !(!O.HaveEffect && A.find_first_not_of("0123456789", 1) == std::string::npos))
            throw UsageError{"unknown option '" + A + "' for 'kirotext make'"};
        else if (!O.HaveEffect) {
            O.Effect = A;
            O.HaveEffect = true;
        } else if (!O.HaveText) {
            O.Text = A;
            O.HaveText = true;
        } else
            throw UsageError{"unexpected argument '" + A + "'"};
    }
    if (!O.HaveEffect || !O.HaveText)
        throw UsageError{"'kirotext make' needs an effect and a text (see 'kirotext make --help')"};
    if (O.Output.empty())
        throw UsageError{"'kirotext make' needs an output file: -o FILE.swf"};

    const TTextEffectInfo Info = ResolveEffect(O.Effect);
    const double Third = Info.DefaultTime / 3.0;
    const bool Snap = Info.EffectType == teSnap;

    std::unique_ptr<TFlashMovie> Movie;
    try {
        Movie = std::make_unique<TFlashMovie>(O.StageW, O.StageH, O.FPS);
    } catch (const Exception& E) {
        throw UsageError{E.Message()};
    }
    Movie->SetBackgroundColor(O.Background & 0xFF, (O.Background >> 8) & 0xFF,
                              (O.Background >> 16) & 0xFF);
    Movie->SetCompressed(!O.Uncompressed);

    TTextEffectParam Param;
    Param.Movie = Movie.get();
    Param.Text = Utf8ToWide(O.Text == "-" ? ReadStdin() : UnescapeText(O.Text));
    Param.Font.Name = Utf8ToWide(O.Font);
    Param.Font.Size = O.Size;
    Param.Font.Color = O.Color;
    Param.Font.Bold = O.Bold;
    Param.Font.Italic = O.Italic;
    Param.Font.Underline = O.Underline;
    Param.Font.StrikeOut = O.StrikeOut;
    Param.InTime = O.In.value_or(Snap ? Info.DefaultTime : Third);
    Param.HoldTime = O.Hold.value_or(Snap ? 0.0 : Third);
    Param.OutTime = O.Out.value_or(Snap ? 0.0 : Third);

    // A time whose frames one timeline cannot hold is refused before the work.
    const std::pair<const char*, double> Times[] = {
        {"--in", Param.InTime},           {"--hold", Param.HoldTime},
        {"--out", Param.OutTime},         {"--before", O.Before.value_or(0)},
        {"--after", O.After.value_or(0)},
    };
    for (const auto& [Option, Seconds] : Times) {
        const std::int32_t Count = FrameCountOf(*Movie, Seconds, Option);
        if (Count > kMaxTimelineFrames)
            throw UsageError{std::string(Option) + " " + FormatNumber(Seconds) + " gives " +
                             std::to_string(Count) + " frames at " + FormatNumber(Movie->GetFPS()) +
                             " fps, more than the " + std::to_string(kMaxTimelineFrames) +
                             " a movie holds"};
    }

    TGPSizeF Size;
    TFlashSprite* Effect = nullptr;
    const TScopedRandomSeed Seed(O.Seed);
    try {
        if (O.Before || O.After)
            Effect = TKiroTextManager::MakeSnapEffect(Info.Id, Param, O.Before.value_or(0),
                                                      O.After.value_or(0), Size);
        else
            Effect = TKiroTextManager::MakeEffect(Info.Id, Param, Size);
    } catch (const EFrameLimitError& E) {
        throw UsageError{
            WideToUtf8(Info.Name) + ": " + E.Message() +
            " (--in, --hold, --out, --before and --after give too many frames together)"};
    } catch (const Exception& E) {
        throw UsageError{WideToUtf8(Info.Name) + ": " + E.Message()};
    }

    // A family that is not installed is not an error: say which face stands in.
    for (const auto& Obj : Movie->Objects())
        if (auto* Font = dynamic_cast<const TFlashFont*>(Obj.get())) {
            if (!SameText(Font->FamilyName(), O.Font)) {
                std::cerr << "kirotext: font '" << O.Font << "' is not installed; using '"
                          << Font->FamilyName() << "' instead\n";
            }
            break;
        }

    const std::int32_t Frames = std::max<std::int32_t>(1, Effect->GetFrameCount());
    TFlashSprite* Root = Movie->Root();
    TFlashPlaceObject* Place = Root->PlaceObject(Effect, 1);
    Place->SetTranslateEx(static_cast<float>(O.StageW / 2.0), static_cast<float>(O.StageH / 2.0));
    if (Frames > 1)
        Root->ShowFrame(static_cast<std::uint16_t>(Frames - 1));
    if (!O.Loop)
        Root->GetFrameActions()->StopAll();
    Root->ShowFrame(1);

    std::uintmax_t Bytes = 0;
    if (O.Output.size() > 5 && O.Output.compare(O.Output.size() - 5, 5, ".json") == 0) {
        TLottieOptions Lottie;
        Lottie.Background = !O.Transparent;
        SaveLottieToFile(*Movie, O.Output, Lottie);
        Bytes = std::filesystem::file_size(O.Output);
    } else {
        Bytes = SaveAtomically(*Movie, O.Output);
    }
    std::cout << WideToUtf8(Info.Name) << ": " << Frames << " frames, " << std::fixed
              << std::setprecision(3) << Frames / Movie->GetFPS() << " s at " << std::defaultfloat
              << Movie->GetFPS() << " fps, text block " << std::fixed << std::setprecision(1)
              << Size.Width << " x " << Size.Height << " px, " << Bytes << " bytes -> " << O.Output
              << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> Args(argv + 1, argv + argc);
    try {
        if (Args.empty()) {
            std::cerr << kMainHelp;
            return kExitUsage;
        }
        const std::string Command = Args[0];
        std::vector<std::string> Rest(Args.begin() + 1, Args.end());
        if (Command == "-h" || Command == "--help" || Command == "help") {
            std::cout << kMainHelp;
            return 0;
        }
        if (Command == "--version") {
            std::cout << "kirotext " << KIROTEXT_VERSION << "\n";
            return 0;
        }
        if (Command == "list")
            return RunList(Rest);
        if (Command == "make")
            return RunMake(Rest);
        if (Command == "inspect")
            return RunInspect(Rest);
        throw UsageError{"unknown command '" + Command + "' (see 'kirotext --help')"};
    } catch (const UsageError& E) {
        std::cerr << "kirotext: " << E.Message << "\n";
        return kExitUsage;
    } catch (const std::exception& E) {
        std::cerr << "kirotext: " << E.what() << "\n";
        return kExitFailure;
    }
}
