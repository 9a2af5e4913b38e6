// What no SWF file can hold is refused with our exception, never wrapped or
// cut into something shorter that looks like success.
#include "../effects/EffectTestSupport.h"
#include "kirotext/KiroTextManager.h"

using namespace kirotext;
using namespace kirotext::testing;

namespace {

constexpr int kOver = kMaxTimelineFrames + 1;

TFlashSprite* Make(std::int32_t Id, int In, int Hold, int Out, EffectFixture& F) {
    F.Frames(In, Hold, Out);
    TGPSizeF Size;
    return TKiroTextManager::MakeEffect(Id, F.Param, Size);
}

} // namespace

// A phase of 65536 frames (all 16 bits of ShowFrame and one more) raises for
// every effect of the catalogue; before, its low 16 bits made a phase of 0.
TEST(FrameLimits, APhaseOverTheTimelineLimitRaisesForEveryEffect) {
    for (std::int32_t I = 0; I < TKiroTextManager::EffectCount(); ++I) {
        const TTextEffectInfo Info = TKiroTextManager::Effects(I);
        SCOPED_TRACE(WideToUtf8(Info.Name));
        std::vector<std::array<int, 3>> Cases = {{kOver, 0, 0}};
        if (Info.EffectType == teNormal) {
            Cases.push_back({2, kOver, 0});
            Cases.push_back({2, 0, kOver});
        }
        for (const auto& [In, Hold, Out] : Cases) {
            EffectFixture F(u"Hi");
            EXPECT_THROW(Make(Info.Id, In, Hold, Out, F), EFrameLimitError)
                << In << " " << Hold << " " << Out;
        }
    }
}

TEST(FrameLimits, TotalsAtTheLimitPassAndOneMoreRaises) {
    {
        EffectFixture F(u"Hi");
        EXPECT_EQ(Make(0, kMaxTimelineFrames, 0, 0, F)->GetFrameCount(), kMaxTimelineFrames);
    }
    {
        // Each phase fits; the sum (once wrapped to 4464 frames) does not.
        EffectFixture F(u"Hi");
        EXPECT_THROW(Make(0, 40000, 30000, 0, F), EFrameLimitError);
    }
    {
        // A negative count keeps its meaning: it takes its part from the sum.
        EffectFixture F(u"Hi");
        EXPECT_EQ(Make(0, 40000, 30000, -10000, F)->GetFrameCount(), 60000);
    }
    {
        // Fade: phases shown one after another pass the limit in the hold.
        EffectFixture F(u"Hi");
        EXPECT_THROW(Make(1, 40000, 30000, 0, F), EFrameLimitError);
    }
}

TEST(FrameLimits, FramingOverTheLimitRaises) {
    struct Case {
        double Before, After; // frames at 12 fps
    };
    // The effect is Fade of 4 + 2 + 3 frames.
    for (const Case& C : std::vector<Case>{{kOver, 0}, {0, kOver}, {65000, 1000}, {65530, 0}}) {
        EffectFixture F(u"Hi");
        F.Frames(4, 2, 3);
        TGPSizeF Size;
        EXPECT_THROW(
            TKiroTextManager::MakeSnapEffect(1, F.Param, C.Before / 12.0, C.After / 12.0, Size),
            EFrameLimitError)
            << C.Before << " " << C.After;
    }
    EffectFixture F(u"Hi");
    F.Frames(4, 2, 3);
    TGPSizeF Size;
    EXPECT_EQ(TKiroTextManager::MakeSnapEffect(1, F.Param, 65526 / 12.0, 0, Size)->GetFrameCount(),
              kMaxTimelineFrames);
}
