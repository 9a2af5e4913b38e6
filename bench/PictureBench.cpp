// kirotext_picture_bench: what the picture outputs cost against the time the
// animation plays, and their sizes against the .swf they are drawn from.
//
// For a few effects (a fade of the whole block, letters in nested clips, a
// masked reveal), each 3 seconds at 30 fps on a 640x480 stage ("Hello,
// kirotext", DejaVu Sans 48, 1 s in, hold and out), side by side in one run:
//   1. the .swf saved in memory (its size);
//   2. the animated WebP (lossless, and lossy at quality 80) and the animated
//      GIF written in memory: the median wall time over the rounds, how many
//      times faster than the 3 s the animation plays, and the size against
//      the .swf;
//   3. drawing the 90 frames alone (into a caller's buffer), for the share of
//      the encoders.
#include "kirotext/KiroRender.h"
#include "kirotext/KiroTextManager.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace kirotext;

namespace {

constexpr int kRounds = 3;
constexpr double kPlaySeconds = 3;

std::unique_ptr<TFlashMovie> Build(const char16_t* Effect) {
    auto Movie = std::make_unique<TFlashMovie>(640, 480, 30.0);
    TTextEffectParam Param;
    Param.Movie = Movie.get();
    Param.Text = u"Hello, kirotext";
    Param.Font.Size = 48;
    Param.InTime = Param.HoldTime = Param.OutTime = 1;
    TGPSizeF Size;
    const TTextEffectInfo Info = TKiroTextManager::FindEffect(std::u16string(Effect));
    TFlashSprite* Sprite = TKiroTextManager::MakeEffect(Info.Id, Param, Size);
    TFlashPlaceObject* Place = Movie->Root()->PlaceObject(Sprite, 1);
    Place->SetTranslateEx(320, 240);
    Movie->Root()->ShowFrame(static_cast<std::uint16_t>(Sprite->GetFrameCount() - 1));
    Movie->Root()->GetFrameActions()->StopAll();
    Movie->Root()->ShowFrame(1);
    return Movie;
}

// Median wall time in seconds of Work over the rounds; Bytes gets its output size.
double Median(const std::function<std::size_t()>& Work, std::size_t& Bytes) {
    std::vector<double> Times;
    for (int R = 0; R < kRounds; ++R) {
        const auto Start = std::chrono::steady_clock::now();
        Bytes = Work();
        Times.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
    }
    std::sort(Times.begin(), Times.end());
    return Times[Times.size() / 2];
}

} // namespace

int main() {
    std::cout << "3 s at 30 fps (90 frames), 640x480, median of " << kRounds << " rounds\n\n"
              << std::left << std::setw(12) << "effect" << std::setw(18) << "output" << std::right
              << std::setw(10) << "time (s)" << std::setw(14) << "x real time" << std::setw(12)
              << "bytes" << std::setw(10) << "x .swf"
              << "\n";
    for (const char16_t* Effect : {u"Fade", u"Drop", u"Box"}) {
        const std::unique_ptr<TFlashMovie> Movie = Build(Effect);
        std::ostringstream Swf;
        Movie->SaveToStream(Swf);
        const double SwfBytes = static_cast<double>(Swf.str().size());
        const std::string Name(Effect, Effect + std::char_traits<char16_t>::length(Effect));

        struct TRow {
            const char* Label;
            std::function<std::size_t()> Work;
        };
        auto Animation = [&](TAnimationFormat Format, int Quality) {
            return [&, Format, Quality] {
                TAnimationOptions O;
                O.Quality = Quality;
                std::ostringstream Out;
                return static_cast<std::size_t>(WriteAnimation(*Movie, Format, Out, O));
            };
        };
        const TRow Rows[] = {
            {"frames only",
             [&] {
                 const TPictureSize Size = RenderSize(*Movie, 1);
                 std::vector<std::uint8_t> Rgba(std::size_t(Size.Width) * Size.Height * 4);
                 for (std::int32_t K = 0; K < AnimationFrameCount(*Movie); ++K)
                     RenderFrame(*Movie, K, TRenderOptions{}, Rgba.data(), Size.Width * 4);
                 return std::size_t{0};
             }},
            {"WebP lossless", Animation(TAnimationFormat::WebP, -1)},
            {"WebP quality 80", Animation(TAnimationFormat::WebP, 80)},
            {"GIF", Animation(TAnimationFormat::Gif, -1)},
        };
        std::cout << std::left << std::setw(12) << Name << std::setw(18) << ".swf" << std::right
                  << std::setw(10) << "" << std::setw(14) << "" << std::setw(12)
                  << static_cast<std::size_t>(SwfBytes) << std::setw(10) << "1.0"
                  << "\n";
        for (const TRow& Row : Rows) {
            std::size_t Bytes = 0;
            const double Seconds = Median(Row.Work, Bytes);
            std::cout << std::left << std::setw(12) << Name << std::setw(18) << Row.Label
                      << std::right << std::fixed << std::setprecision(3) << std::setw(10)
                      << Seconds << std::setprecision(1) << std::setw(14) << kPlaySeconds / Seconds
                      << std::setw(12) << (Bytes ? std::to_string(Bytes) : std::string("-"))
                      << std::setw(10)
                      << (Bytes ? std::to_string(Bytes / SwfBytes).substr(0, 5) : std::string("-"))
                      << std::defaultfloat << "\n";
        }
    }
    return 0;
}
