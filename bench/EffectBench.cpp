// kirotext_bench: what building and saving each catalogue effect costs, set
// against what zlib alone needs for the bytes of the same file.
//
// Every figure is a median over rounds, taken side by side in one run:
//   1. per effect (20 letters, the catalogue's default times, 30 fps, 640x480,
//      DejaVu Sans 32): build + save to a compressed file in memory, then
//      compress2 at level 9 alone on that movie's uncompressed body, round
//      after round, and the ratio of the two medians;
//   2. growth with letters: build + save at 5 to 1,280 letters;
//   3. growth with frames: build + save at 1, 4 and 16 times the default times;
//   4. the command: `kirotext make` at 1,280 letters, wall time and peak memory
//      of the process (when the command is found).
//
// glibc gives freed memory back to the system once the top of the heap is
// free (trimming), and serves blocks above a threshold that moves with use
// from fresh mappings; then zlib's 256 KB of working state is faulted in
// again on some rounds and not on others. Both are switched off here with
// mallopt, for build + save and for zlib alike, so that each figure measures
// the work and not the page faults.
#include "kirotext/KiroTextManager.h"
#include "kirotext/KiroTextSettings.h"

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

using namespace kirotext;

namespace {

using TClock = std::chrono::steady_clock;

constexpr std::int32_t kStageW = 640, kStageH = 480;
constexpr double kFps = 30;
const char* const kLetters20 = "Twenty letters here!";

struct TOptions {
    int Rounds = 21;
    std::vector<std::string> Effects; // empty: all
    bool Table = true, Letters = true, Frames = true, Command = true;
    std::string CommandPath = KIROTEXT_BENCH_COMMAND;
};

double Seconds(TClock::duration D) { return std::chrono::duration<double>(D).count(); }

double Median(std::vector<double> V) {
    std::sort(V.begin(), V.end());
    const std::size_t N = V.size();
    return N % 2 ? V[N / 2] : (V[N / 2 - 1] + V[N / 2]) / 2;
}

// N letters: the 20-letter text repeated (the font keeps the same glyphs).
std::string TextOf(int Letters) {
    std::string Text;
    for (int I = 0; I < Letters; ++I)
        Text += kLetters20[I % 20];
    return Text;
}

// The request the command makes for an effect with its default times,
// multiplied by Scale.
TTextEffectParam RequestOf(const TTextEffectInfo& Info, TFlashMovie& Movie, const std::string& Text,
                           double Scale) {
    TTextEffectParam P;
    P.Movie = &Movie;
    P.Text = Utf8ToWide(Text);
    P.Font.Name = u"DejaVu Sans";
    P.Font.Size = 32;
    const bool Snap = Info.EffectType == teSnap;
    const double Third = Info.DefaultTime / 3 * Scale;
    P.InTime = Snap ? Info.DefaultTime * Scale : Third;
    P.HoldTime = Snap ? 0 : Third;
    P.OutTime = Snap ? 0 : Third;
    return P;
}

// Builds the effect into a new movie as the command does (centred, on the
// root for all of its frames) and saves it; the file's bytes.
std::string BuildAndSave(const TTextEffectInfo& Info, const std::string& Text, double Scale,
                         bool Compressed) {
    TFlashMovie Movie(kStageW, kStageH, kFps);
    Movie.SetCompressed(Compressed);
    TGPSizeF Size;
    TFlashSprite* Effect =
        TKiroTextManager::MakeEffect(Info.Id, RequestOf(Info, Movie, Text, Scale), Size);
    Movie.Root()->PlaceObject(Effect, 1)->SetTranslateEx(kStageW / 2.0f, kStageH / 2.0f);
    Movie.Root()->ShowFrame(
        static_cast<std::uint16_t>(std::max<std::int32_t>(1, Effect->GetFrameCount())));
    std::ostringstream Out;
    Movie.SaveToStream(Out);
    return std::move(Out).str();
}

double TimeOnce(const std::function<void()>& Fn) {
    const auto Start = TClock::now();
    Fn();
    return Seconds(TClock::now() - Start);
}

// Median of at least three and at most Rounds runs, stopping once a second
// has gone by.
double MedianTime(int Rounds, const std::function<void()>& Fn) {
    std::vector<double> Times;
    const auto Start = TClock::now();
    while (static_cast<int>(Times.size()) < std::max(3, Rounds)) {
        Times.push_back(TimeOnce(Fn));
        if (Times.size() >= 3 && Seconds(TClock::now() - Start) > 1.0)
            break;
    }
    return Median(Times);
}

std::vector<TTextEffectInfo> Selected(const TOptions& O) {
    std::vector<TTextEffectInfo> Out;
    for (std::int32_t I = 0; I < TKiroTextManager::EffectCount(); ++I) {
        const TTextEffectInfo Info = TKiroTextManager::Effects(I);
        const std::string Name = WideToUtf8(Info.Name);
        if (O.Effects.empty() ||
            std::any_of(O.Effects.begin(), O.Effects.end(),
                        [&](const std::string& E) { return SameText(E, Name); }))
            Out.push_back(Info);
    }
    return Out;
}

std::string Us(double S) {
    std::ostringstream Out;
    Out << std::fixed << std::setprecision(S < 1e-3 ? 1 : 0) << S * 1e6;
    return Out.str();
}

std::string Ms(double S) {
    std::ostringstream Out;
    Out << std::fixed << std::setprecision(S < 0.01 ? 2 : 1) << S * 1e3;
    return Out.str();
}

void EffectTable(const TOptions& O, const std::vector<TTextEffectInfo>& Effects) {
    std::cout << "## Build + save against zlib -9 alone (20 letters, default times, " << kFps
              << " fps, " << kStageW << "x" << kStageH << ", DejaVu Sans 32; median of " << O.Rounds
              << " rounds)\n\n"
              << "| effect | frames | file bytes | body bytes | build+save us | zlib -9 us | "
                 "ratio |\n|---|---:|---:|---:|---:|---:|---:|\n";
    struct TRow {
        std::string Body; // uncompressed body, after the 8-byte header
        std::vector<double> Build, Zlib;
        std::size_t FileBytes = 0;
    };
    std::vector<TRow> Rows(Effects.size());
    for (std::size_t E = 0; E < Effects.size(); ++E) {
        Rows[E].Body = BuildAndSave(Effects[E], kLetters20, 1, false).substr(8);
        Rows[E].FileBytes = BuildAndSave(Effects[E], kLetters20, 1, true).size();
    }
    std::vector<Bytef> Packed;
    // Each effect's rounds one after the other, a round being build + save,
    // then zlib alone: both run with the same effect's data and code warm.
    for (std::size_t E = 0; E < Effects.size(); ++E) {
        for (int R = 0; R < O.Rounds; ++R) {
            TRow& Row = Rows[E];
            Row.Build.push_back(TimeOnce([&] { BuildAndSave(Effects[E], kLetters20, 1, true); }));
            const uLong Source = static_cast<uLong>(Row.Body.size());
            Packed.resize(compressBound(Source));
            Row.Zlib.push_back(TimeOnce([&] {
                uLongf Size = static_cast<uLongf>(Packed.size());
                if (compress2(Packed.data(), &Size, reinterpret_cast<const Bytef*>(Row.Body.data()),
                              Source, 9) != Z_OK)
                    throw Exception("compress2 failed");
            }));
        }
    }
    std::vector<double> Ratios;
    for (std::size_t E = 0; E < Effects.size(); ++E) {
        const TRow& Row = Rows[E];
        const double Build = Median(Row.Build), Zlib = Median(Row.Zlib);
        Ratios.push_back(Build / Zlib);
        TFlashMovie Movie(kStageW, kStageH, kFps);
        TGPSizeF Size;
        const std::int32_t Frames =
            TKiroTextManager::MakeEffect(Effects[E].Id, RequestOf(Effects[E], Movie, kLetters20, 1),
                                         Size)
                ->GetFrameCount();
        std::cout << "| " << WideToUtf8(Effects[E].Name) << " | " << Frames << " | "
                  << Row.FileBytes << " | " << Row.Body.size() << " | " << Us(Build) << " | "
                  << Us(Zlib) << " | " << std::fixed << std::setprecision(2) << Build / Zlib
                  << " |\n";
    }
    std::cout << "\nratio build+save / zlib: min " << std::setprecision(2)
              << *std::min_element(Ratios.begin(), Ratios.end()) << ", median " << Median(Ratios)
              << ", max " << *std::max_element(Ratios.begin(), Ratios.end()) << "\n\n";
}

void LetterGrowth(const TOptions& O, const std::vector<TTextEffectInfo>& Effects) {
    const std::vector<int> Counts = {5, 20, 80, 320, 1280};
    std::cout << "## Growth with letters: build + save in ms (file KB at 1,280)\n\n| effect |";
    for (int N : Counts)
        std::cout << ' ' << N << " |";
    std::cout << " KB at 1280 |\n|---|";
    for (std::size_t I = 0; I <= Counts.size(); ++I)
        std::cout << "---:|";
    std::cout << '\n';
    for (const TTextEffectInfo& Info : Effects) {
        std::cout << "| " << WideToUtf8(Info.Name) << " |";
        std::size_t Bytes = 0;
        for (int N : Counts) {
            const std::string Text = TextOf(N);
            const double T =
                MedianTime(O.Rounds, [&] { Bytes = BuildAndSave(Info, Text, 1, true).size(); });
            std::cout << ' ' << Ms(T) << " |" << std::flush;
        }
        std::cout << ' ' << std::fixed << std::setprecision(1) << Bytes / 1024.0 << " |\n";
    }
    std::cout << '\n';
}

void FrameGrowth(const TOptions& O, const std::vector<TTextEffectInfo>& Effects) {
    const std::vector<double> Scales = {1, 4, 16};
    std::cout << "## Growth with frames: build + save in ms (20 letters; default times x1, x4, "
                 "x16)\n\n| effect | x1 | x4 | x16 | frames at x16 |\n|---|---:|---:|---:|---:|\n";
    for (const TTextEffectInfo& Info : Effects) {
        std::cout << "| " << WideToUtf8(Info.Name) << " |";
        for (double S : Scales) {
            const double T = MedianTime(O.Rounds, [&] { BuildAndSave(Info, kLetters20, S, true); });
            std::cout << ' ' << Ms(T) << " |" << std::flush;
        }
        TFlashMovie Movie(kStageW, kStageH, kFps);
        TGPSizeF Size;
        std::cout << ' '
                  << TKiroTextManager::MakeEffect(Info.Id, RequestOf(Info, Movie, kLetters20, 16),
                                                  Size)
                         ->GetFrameCount()
                  << " |\n";
    }
    std::cout << '\n';
}

// Runs the command once; its wall time in seconds and peak resident memory in KB.
bool RunCommand(const std::vector<std::string>& Args, double& Wall, long& PeakKb) {
    std::vector<char*> Argv;
    for (const std::string& A : Args)
        Argv.push_back(const_cast<char*>(A.c_str()));
    Argv.push_back(nullptr);
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_addopen(&Actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t Pid = 0;
    const auto Start = TClock::now();
    const int Error = posix_spawn(&Pid, Argv[0], &Actions, nullptr, Argv.data(), environ);
    posix_spawn_file_actions_destroy(&Actions);
    if (Error != 0)
        return false;
    int Status = 0;
    struct rusage Usage {};
    if (wait4(Pid, &Status, 0, &Usage) != Pid)
        return false;
    Wall = Seconds(TClock::now() - Start);
    PeakKb = Usage.ru_maxrss;
    return WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
}

void CommandAt1280(const TOptions& O, const std::vector<TTextEffectInfo>& Effects) {
    if (access(O.CommandPath.c_str(), X_OK) != 0) {
        std::cout << "## kirotext make at 1,280 letters: no command at " << O.CommandPath
                  << " (give --command PATH)\n";
        return;
    }
    const std::string Text = TextOf(1280);
    char Dir[] = "/tmp/kirotext-bench-XXXXXX";
    if (!mkdtemp(Dir))
        throw Exception("cannot make a temporary directory");
    const std::string Out = std::string(Dir) + "/out.swf";
    // What the peak of a started process holds before it runs the command.
    double BaseWall = 0;
    long BaseKb = 0;
    RunCommand({"/bin/true"}, BaseWall, BaseKb);
    std::cout << "## kirotext make at 1,280 letters (" << O.CommandPath
              << "; --fps 30 --stage 640x480 --size 32; median wall time of 5 runs, highest "
                 "peak resident memory; /bin/true started the same way: "
              << std::fixed << std::setprecision(1) << BaseWall * 1e3 << " ms, " << BaseKb / 1024.0
              << " MB)\n\n| effect | wall ms | peak MB | file KB |\n|---|---:|---:|---:|\n";
    for (const TTextEffectInfo& Info : Effects) {
        std::vector<double> Walls;
        long Peak = 0;
        bool Ok = true;
        for (int R = 0; R < 5 && Ok; ++R) {
            double Wall = 0;
            long Kb = 0;
            Ok = RunCommand({O.CommandPath, "make", WideToUtf8(Info.Name), Text, "--fps", "30",
                             "--stage", "640x480", "--size", "32", "--seed", "1", "-o", Out},
                            Wall, Kb);
            Walls.push_back(Wall);
            Peak = std::max(Peak, Kb);
        }
        std::cout << "| " << WideToUtf8(Info.Name) << " | ";
        if (!Ok) {
            std::cout << "failed | | |\n";
            continue;
        }
        FILE* F = std::fopen(Out.c_str(), "rb");
        long Size = 0;
        if (F) {
            std::fseek(F, 0, SEEK_END);
            Size = std::ftell(F);
            std::fclose(F);
        }
        std::cout << std::fixed << std::setprecision(1) << Median(Walls) * 1e3 << " | "
                  << Peak / 1024.0 << " | " << Size / 1024.0 << " |\n"
                  << std::flush;
    }
    std::remove(Out.c_str());
    rmdir(Dir);
    std::cout << std::defaultfloat << std::setprecision(6) << '\n';
}

void Usage() {
    std::cout << "usage: kirotext_bench [--rounds N] [--effect NAME]... [--only "
                 "table|letters|frames|command]... [--command PATH]\n\n"
                 "Times building and saving every catalogue effect against zlib -9 alone on the\n"
                 "same movie's bytes, the growth with letters and with frames, and the command\n"
                 "at 1,280 letters. Prints Markdown tables.\n";
}

} // namespace

int main(int Argc, char** Argv) {
    TOptions O;
    bool Only = false;
    for (int I = 1; I < Argc; ++I) {
        const std::string A = Argv[I];
        auto Next = [&]() -> std::string {
            if (I + 1 >= Argc) {
                std::cerr << "kirotext_bench: " << A << " needs a value\n";
                std::exit(2);
            }
            return Argv[++I];
        };
        if (A == "--rounds") {
            O.Rounds = std::max(1, std::atoi(Next().c_str()));
        } else if (A == "--effect") {
            O.Effects.push_back(Next());
        } else if (A == "--command") {
            O.CommandPath = Next();
        } else if (A == "--only") {
            if (!Only)
                O.Table = O.Letters = O.Frames = O.Command = false;
            Only = true;
            const std::string What = Next();
            O.Table |= What == "table";
            O.Letters |= What == "letters";
            O.Frames |= What == "frames";
            O.Command |= What == "command";
        } else if (A == "-h" || A == "--help") {
            Usage();
            return 0;
        } else {
            std::cerr << "kirotext_bench: unknown argument " << A << "\n";
            Usage();
            return 2;
        }
    }
    // No trimming, no mappings that come and go (see the top of this file).
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TOP_PAD, 16 << 20);

    try {
        const TScopedRandomSeed Seed(1);
        const std::vector<TTextEffectInfo> Effects = Selected(O);
        if (Effects.empty()) {
            std::cerr << "kirotext_bench: no such effect\n";
            return 2;
        }
        std::cout << "kirotext_bench: glibc heap trimming off (mallopt M_TRIM_THRESHOLD 1 GB, "
                     "M_MMAP_THRESHOLD 32 MB)\n\n";
        // The command first, while this process is small: a process started
        // from it counts this process's peak memory before its own.
        if (O.Command)
            CommandAt1280(O, Effects);
        // Warm up: fontconfig's configuration, the font, the allocator.
        for (const TTextEffectInfo& Info : Effects)
            BuildAndSave(Info, kLetters20, 1, true);
        if (O.Table)
            EffectTable(O, Effects);
        if (O.Letters)
            LetterGrowth(O, Effects);
        if (O.Frames)
            FrameGrowth(O, Effects);
    } catch (const std::exception& E) {
        std::cerr << "kirotext_bench: " << E.what() << "\n";
        return 1;
    }
    return 0;
}
