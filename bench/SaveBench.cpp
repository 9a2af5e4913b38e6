// Build and save of typical effects: the time an effect takes from request to
// .swf bytes, and the size of the file (counter "bytes").
#include "kirotext/KiroTextEffObj.h"

#include <benchmark/benchmark.h>

#include <sstream>

using namespace kirotext;

namespace {

enum class TKind { None, Fade };

// The static text block is what every effect is built on: several padded
// lines in one font, placed once per frame by Fade.
const char16_t* const kText = u"The quick brown fox\njumps over the lazy dog\n"
                              u"0123456789 ÄÖÜ äöü ß\nKiroText benchmark line";

void Build(TFlashMovie& Movie, TKind Kind, double Seconds) {
    TTextEffectParam P;
    P.Movie = &Movie;
    P.Text = kText;
    P.Font.Name = u"DejaVu Sans";
    P.Font.Size = 32;
    P.Font.Color = 0x3366CC;
    P.InTime = P.HoldTime = P.OutTime = Seconds;
    TTextEffectObject Effect(P);
    TGPSizeF Size;
    TFlashSprite* Result = Kind == TKind::Fade ? Effect.Fade(Size) : Effect.None(Size);
    Movie.Root()->PlaceObject(Result, 1)->SetTranslateEx(320, 240);
    Movie.Root()->ShowFrame(1);
}

std::size_t Save(const TFlashMovie& Movie) {
    std::ostringstream Out;
    Movie.SaveToStream(Out);
    return Out.str().size();
}

std::size_t BuildAndSave(TKind Kind, double Seconds, bool Compressed) {
    TFlashMovie Movie(640, 480, 24);
    Movie.SetCompressed(Compressed);
    Build(Movie, Kind, Seconds);
    return Save(Movie);
}

void BM_Effect(benchmark::State& State, TKind Kind, bool Compressed) {
    const double Seconds = static_cast<double>(State.range(0));
    std::size_t Bytes = 0;
    for (auto _ : State)
        benchmark::DoNotOptimize(Bytes = BuildAndSave(Kind, Seconds, Compressed));
    State.counters["bytes"] = static_cast<double>(Bytes);
}

// Only the save of an effect built once.
void BM_SaveEffect(benchmark::State& State, TKind Kind) {
    TFlashMovie Movie(640, 480, 24);
    Build(Movie, Kind, static_cast<double>(State.range(0)));
    std::size_t Bytes = 0;
    for (auto _ : State)
        benchmark::DoNotOptimize(Bytes = Save(Movie));
    State.counters["bytes"] = static_cast<double>(Bytes);
}

// Only the save of a movie built once: many texts (one DefineText2 each) sharing a font.
void BM_SaveManyTexts(benchmark::State& State) {
    TFlashMovie Movie(640, 480, 24);
    TFont Font;
    Font.Name = "DejaVu Sans";
    Font.Size = 18;
    TFlashFont* F = Movie.AddFont(Font);
    TFlashSprite* S = Movie.AddSprite();
    for (std::int64_t I = 0; I < State.range(0); ++I)
        S->PlaceObject(Movie.AddTextW(u"  Line " + Utf8ToWide(std::to_string(I)) + u" of text  ",
                                      recRGBA{0, 0, 0, 255}, F, 0.0, 20.0 * I, 2),
                       static_cast<std::uint16_t>(I + 1));
    S->ShowFrame(1);
    Movie.Root()->PlaceObject(S, 1);
    std::size_t Bytes = 0;
    for (auto _ : State)
        benchmark::DoNotOptimize(Bytes = Save(Movie));
    State.counters["bytes"] = static_cast<double>(Bytes);
}

} // namespace

BENCHMARK_CAPTURE(BM_Effect, None_cws, TKind::None, true)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Effect, Fade_cws, TKind::Fade, true)
    ->Arg(1)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Effect, Fade_fws, TKind::Fade, false)
    ->Arg(1)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SaveEffect, Fade_cws, TKind::Fade)
    ->Arg(1)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveManyTexts)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
