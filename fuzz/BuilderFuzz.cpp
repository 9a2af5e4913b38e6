// The builder through the public API: bytes decoded into a request (effect id
// in and out of range; UTF-16 text with NULs, lone surrogates, CR/LF mixes,
// long and empty lines; NaN, infinite, huge, tiny and negative times; odd
// frame rates and stages; styles; unknown font names), built as the command
// builds a movie, saved to memory and read back. Raising our exception is
// fine anywhere before the file exists; a saved movie the reader refuses, or
// whose frame count, stage or rate is not the request's, is a finding, and so
// is any other exception, crash or sanitizer report.
#include "FuzzInput.h"
#include "kirotext/KiroSwfInfo.h"
#include "kirotext/KiroTextManager.h"
#include "kirotext/KiroTextSettings.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

using namespace kirotext;
using kirotext::fuzz::TFuzzInput;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

const double kTimes[] = {0,      1.0 / 12, 0.1,  0.25,    0.5,     1,    1.5,
                         2,      3,        -0.5, -1e-9,   kNaN,    kInf, -kInf,
                         1e-310, 1e300,    60,   5461.25, 5461.34, 0.3,  1.0 / 3};
const double kRates[] = {12, 24, 25, 30, 29.97, 1, 0.5, 1.0 / 256, 255.99, 120, 0, -1, 256, kNaN};
const std::int32_t kSides[] = {400, 300, 1, 0, -1, 65535, 53687091, 53687092, 2000};
const std::int32_t kSizes[] = {36, 20, 1, 0, -5, 8, 72, 300, 3276, 20000, 100000};
const char16_t* const kFonts[] = {
    u"DejaVu Sans", u"DejaVu Serif",         u"DejaVu Sans Mono", u"No Such Family", u"",
    u"dejavu sans", u"D\u00e9j\u00e0 \xFFFF"};

[[noreturn]] void Finding(const std::string& What) {
    std::fprintf(stderr, "finding: %s\n", What.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    TFuzzInput In(Data, Size);
    const std::int32_t Id = static_cast<std::int32_t>(In.U8() % 30) - 2; // -2 .. 27
    const std::uint8_t Flags = In.U8();
    auto Time = [&] { return In.Pick(kTimes, [&] { return In.Raw64(); }); };
    const double InTime = Time(), HoldTime = Time(), OutTime = Time();
    const double Before = Time(), After = Time();
    const double FPS = In.Pick(kRates, [&] { return In.U16() / 256.0; });
    auto Side = [&] { return In.Pick(kSides, [&] { return std::int32_t{In.U16()}; }); };
    const std::int32_t Width = Side(), Height = Side();
    const std::int32_t FontSize = In.Pick(
        kSizes, [&] { return static_cast<std::int32_t>(static_cast<std::int16_t>(In.U16())); });
    const std::uint32_t Color = In.U32() & 0xFFFFFF;
    const char16_t* FontName = In.Pick(kFonts, [&] { return kFonts[0]; });
    std::u16string Text;
    const std::size_t Units = In.U16() % 600;
    while (Text.size() < Units && In.Left() >= 2)
        Text += static_cast<char16_t>(In.U16());

    const TScopedRandomSeed Seed(12345); // one input, one movie
    std::ostringstream File;
    std::int32_t Frames = 0;
    std::unique_ptr<TFlashMovie> Movie;
    try {
        Movie = std::make_unique<TFlashMovie>(Width, Height, FPS);
        Movie->SetCompressed(!(Flags & 0x10));
        TTextEffectParam Param;
        Param.Movie = Movie.get();
        Param.Text = Text;
        Param.Font.Name = FontName;
        Param.Font.Size = FontSize;
        Param.Font.Color = Color;
        Param.Font.Bold = Flags & 0x01;
        Param.Font.Italic = Flags & 0x02;
        Param.Font.Underline = Flags & 0x04;
        Param.Font.StrikeOut = Flags & 0x08;
        Param.InTime = InTime;
        Param.HoldTime = HoldTime;
        Param.OutTime = OutTime;
        TGPSizeF BlockSize;
        TFlashSprite* Effect =
            (Flags & 0x20) ? TKiroTextManager::MakeSnapEffect(Id, Param, Before, After, BlockSize)
                           : TKiroTextManager::MakeEffect(Id, Param, BlockSize);
        if (!Effect)
            Finding("an effect returned no sprite");
        // As the command places it: at the centre, one pass, then a stop.
        Frames = std::max<std::int32_t>(1, Effect->GetFrameCount());
        TFlashSprite* Root = Movie->Root();
        Root->PlaceObject(Effect, 1)->SetTranslateEx(Width / 2.0f, Height / 2.0f);
        if (Frames > 1)
            Root->ShowFrame(static_cast<std::uint16_t>(Frames - 1));
        if (!(Flags & 0x40))
            Root->GetFrameActions()->StopAll();
        Root->ShowFrame(1);
        Movie->SaveToStream(File);
    } catch (const Exception& E) {
        if (std::getenv("KIROTEXT_FUZZ_VERBOSE"))
            std::fprintf(stderr, "refused: %s\n", E.what());
        return 0; // refused with a message: fine
    }

    const std::string Bytes = File.str();
    TSwfInfo Info;
    try {
        Info = ReadSwfInfo(std::vector<std::uint8_t>(Bytes.begin(), Bytes.end()));
    } catch (const Exception& E) {
        Finding("the reader refuses a saved movie: " + E.Message());
    }
    if (Info.FrameCount != Frames)
        Finding("the movie has " + std::to_string(Info.FrameCount) + " frames, not " +
                std::to_string(Frames));
    if (Info.Width != Width || Info.Height != Height)
        Finding("the stage is not the request's");
    if (Info.FrameRate != Movie->GetFPS())
        Finding("the frame rate is not the movie's");
    if (Info.Signature != ((Flags & 0x10) ? "FWS" : "CWS"))
        Finding("the signature does not match the compression asked for");
    if (std::getenv("KIROTEXT_FUZZ_VERBOSE"))
        std::fprintf(stderr, "saved: effect %d, %d frames, %zu bytes\n", Id, Frames, Bytes.size());
    return 0;
}
