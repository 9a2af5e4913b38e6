// Several threads building and saving their own movies at once share the
// process's font matches, faces, converted glyph shapes and written fonts:
// every movie must come out exactly as it does when built alone.
#include "kirotext/KiroFlash.h"
#include "kirotext/KiroTextManager.h"
#include "kirotext/KiroTextSettings.h"

#include <gtest/gtest.h>

#include <functional>
#include <latch>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace kirotext;

namespace {

struct TRequest {
    const char16_t* Effect;
    const char16_t* Font;
    bool Bold, Italic, Underline;
    const char16_t* Text;
};

// Styles and a family that the other tests of a test program do not use
// first, so the threads meet cold caches.
const TRequest kRequests[] = {
    {u"Snap_Magnifier2", u"DejaVu Serif", true, true, true, u"Serif, bold & slanted"},
    {u"Drop", u"DejaVu Serif", false, true, false, u"Drop \u00c4\u00d6\u00dc 123"},
    {u"WindowBlind", u"DejaVu Serif", true, false, false, u"Blinds\nsecond line"},
    {u"Float", u"DejaVu Sans Mono", false, false, true, u"Mono {float} ~"},
};

std::string BuildAndSave(const TRequest& R) {
    TFlashMovie Movie(320, 240, 24);
    TTextEffectParam P;
    P.Movie = &Movie;
    P.Text = R.Text;
    P.Font.Name = R.Font;
    P.Font.Size = 28;
    P.Font.Bold = R.Bold;
    P.Font.Italic = R.Italic;
    P.Font.Underline = R.Underline;
    P.InTime = P.HoldTime = P.OutTime = 0.25;
    TGPSizeF Size;
    TFlashSprite* Effect =
        TKiroTextManager::MakeEffect(TKiroTextManager::EffectId(R.Effect), P, Size);
    Movie.Root()->PlaceObject(Effect, 1)->SetTranslateEx(160, 120);
    Movie.Root()->ShowFrame(static_cast<std::uint16_t>(std::max(1, Effect->GetFrameCount())));
    std::ostringstream Out;
    Movie.SaveToStream(Out);
    return std::move(Out).str();
}

// Files[T][I] = Make(T, I) for I below Count, in thread T of Threads started
// together; a thread that fails is reported and leaves its files short.
std::vector<std::vector<std::string>>
SaveInThreads(int Threads, std::size_t Count,
              const std::function<std::string(int, std::size_t)>& Make) {
    std::vector<std::vector<std::string>> Files(static_cast<std::size_t>(Threads));
    std::vector<std::string> Errors(static_cast<std::size_t>(Threads));
    std::latch Start(Threads);
    std::vector<std::thread> Running;
    for (int T = 0; T < Threads; ++T)
        Running.emplace_back([&, T] {
            Start.arrive_and_wait();
            try {
                for (std::size_t I = 0; I < Count; ++I)
                    Files[static_cast<std::size_t>(T)].push_back(Make(T, I));
            } catch (const std::exception& E) {
                Errors[static_cast<std::size_t>(T)] = E.what();
            }
        });
    for (std::thread& T : Running)
        T.join();
    for (int T = 0; T < Threads; ++T) {
        EXPECT_EQ(Errors[static_cast<std::size_t>(T)], "") << "thread " << T;
        Files[static_cast<std::size_t>(T)].resize(Count);
    }
    return Files;
}

} // namespace

TEST(SharedFonts, MoviesBuiltInSeveralThreadsAtOnceComeOutAsBuiltAlone) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 3;
    const std::size_t Count = std::size(kRequests);
    // Each thread begins with another request, so first uses collide.
    const auto Files = SaveInThreads(kThreads, Count * kRounds, [&](int T, std::size_t I) {
        return BuildAndSave(kRequests[(I + static_cast<std::size_t>(T)) % Count]);
    });

    for (std::size_t R = 0; R < Count; ++R) {
        SCOPED_TRACE(::testing::Message() << "request " << R);
        const std::string Alone = BuildAndSave(kRequests[R]);
        ASSERT_GT(Alone.size(), 100u);
        for (int T = 0; T < kThreads; ++T) {
            for (std::size_t I = 0; I < Count * kRounds; ++I) {
                if ((I + T) % Count == R) {
                    EXPECT_EQ(Files[T][I], Alone) << "thread " << T << ", file " << I;
                }
            }
        }
    }
}

// Fonts written once are copied into later movies that need the same one. Far
// more glyph sets than the process keeps, saved by several threads at once,
// each movie with its font under another id: every file is as when its movie
// was saved before the threads started.
TEST(SharedFonts, FontsOfManyGlyphSetsSavedAtOnceComeOutAsSavedBefore) {
    constexpr int kThreads = 4;
    constexpr int kSets = 150;
    auto Save = [](int Set) {
        TFlashMovie Movie(200, 100, 12);
        TFont Request;
        Request.Name = "DejaVu Sans";
        Request.Size = 16;
        if (Set % 3 == 1)
            Request.Style.Include(TFontStyle::fsItalic);
        TFlashFont* Font = Movie.AddFont(Request);
        // A rectangle first for some, so the font's id differs from movie to movie.
        for (int I = 0; I < Set % 4; ++I)
            Movie.Root()->PlaceObject(Movie.AddRectangle(0, 0, 5 + I, 5),
                                      static_cast<std::uint16_t>(10 + I));
        std::u16string Text;
        for (int I = 0; I < 3; ++I)
            Text += static_cast<char16_t>(u'A' + (Set * 7 + I * 11) % 58);
        Movie.Root()->PlaceObject(Movie.AddTextW(Text, recRGBA{}, Font, 0.0, 0.0, 0), 1);
        Movie.Root()->ShowFrame(1);
        std::ostringstream Out;
        Movie.SaveToStream(Out);
        return std::move(Out).str();
    };
    std::vector<std::string> Before;
    for (int Set = 0; Set < kSets; ++Set)
        Before.push_back(Save(Set));
    auto SetOf = [](int T, std::size_t I) {
        return (static_cast<int>(I) * (T + 1) + T * 37) % kSets;
    };
    const auto Files =
        SaveInThreads(kThreads, kSets, [&](int T, std::size_t I) { return Save(SetOf(T, I)); });
    for (int T = 0; T < kThreads; ++T)
        for (std::size_t I = 0; I < kSets; ++I)
            EXPECT_EQ(Files[T][I], Before[SetOf(T, I)]) << "thread " << T << ", file " << I;
}
