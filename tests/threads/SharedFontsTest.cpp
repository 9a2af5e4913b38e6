// Several threads building and saving their own movies at once share the
// process's font matches, faces and converted glyph shapes: every movie must
// come out exactly as it does when built alone.
#include "kirotext/KiroTextManager.h"
#include "kirotext/KiroTextSettings.h"

#include <gtest/gtest.h>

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

} // namespace

TEST(SharedFonts, MoviesBuiltInSeveralThreadsAtOnceComeOutAsBuiltAlone) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 3;
    const std::size_t Count = std::size(kRequests);
    std::vector<std::vector<std::string>> Files(kThreads);
    std::vector<std::string> Errors(kThreads);
    std::latch Start(kThreads);
    std::vector<std::thread> Threads;
    for (int T = 0; T < kThreads; ++T)
        Threads.emplace_back([&, T] {
            Start.arrive_and_wait();
            try {
                // Each thread begins with another request, so first uses collide.
                for (std::size_t I = 0; I < Count * kRounds; ++I)
                    Files[T].push_back(BuildAndSave(kRequests[(I + T) % Count]));
            } catch (const std::exception& E) {
                Errors[T] = E.what();
            }
        });
    for (std::thread& T : Threads)
        T.join();

    for (std::size_t R = 0; R < Count; ++R) {
        SCOPED_TRACE(::testing::Message() << "request " << R);
        const std::string Alone = BuildAndSave(kRequests[R]);
        ASSERT_GT(Alone.size(), 100u);
        for (int T = 0; T < kThreads; ++T) {
            ASSERT_EQ(Errors[T], "") << "thread " << T;
            for (std::size_t I = 0; I < Count * kRounds; ++I) {
                if ((I + T) % Count == R) {
                    EXPECT_EQ(Files[T][I], Alone) << "thread " << T << ", file " << I;
                }
            }
        }
    }
}
