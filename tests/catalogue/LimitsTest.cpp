// What no SWF file can hold is refused with our exception, never wrapped or
// cut into something shorter that looks like success.
#include "../effects/EffectTestSupport.h"
#include "kirotext/KiroFontSource.h"
#include "kirotext/KiroTextManager.h"

#include <cmath>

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

// One letter and a long in time: a phase of the letter's clip passes what a
// timeline holds, and the clip raises when it would show one frame too many
// (Drop's fall alone passes the limit; in the others the phases together do).
TEST(FrameLimits, ALetterClipLongerThanATimelineRaises) {
    struct Case {
        const char16_t* Name;
        int In; // frames
    };
    for (const Case& C :
         std::vector<Case>{{u"Drop", 300000}, {u"Drop2", 600000}, {u"Snap_Belch", 200000}}) {
        SCOPED_TRACE(WideToUtf8(C.Name));
        EffectFixture F(u"H");
        try {
            Make(TKiroTextManager::EffectId(C.Name), C.In, 0, 0, F);
            ADD_FAILURE() << "the clip did not raise";
        } catch (const EFrameLimitError& E) {
            EXPECT_NE(E.Message().find("65536 frames"), std::string::npos) << E.Message();
        }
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

// A text wider than the 31 bits of an SWF twips field is refused where it is
// measured; before, the width wrapped in 32 bits (a signed overflow in the
// writer) and the block got a wrong size. Just below the limit it is exact.
TEST(TextLimits, AMeasureBeyondWhatAFileHoldsRaises) {
    TFlashMovie Movie(400, 300, 12);
    TFont Big;
    Big.Size = 3276; // the em is 65520 twips
    TFlashFont* Font = Movie.AddFont(Big);
    const long double A = static_cast<long double>(Font->Face().Advance(U'a')) * 65520 /
                          Font->Face().UnitsPerEm(); // twips per letter
    const auto Fits = static_cast<std::size_t>(((1 << 30) - 1) / A);
    const std::u16string Widest(Fits, u'a');
    EXPECT_EQ(Font->GetTextExtentPointW(Widest).X,
              static_cast<std::int32_t>(std::nearbyintl(A * Fits)));
    EXPECT_EQ(Font->PenPositions(Widest).back(), Font->GetTextExtentPointW(Widest).X);
    const std::u16string Wider(Fits + 1, u'a');
    EXPECT_THROW(Font->GetTextExtentPointW(Wider), ELimitError);
    EXPECT_THROW(Font->PenPositions(Wider), ELimitError);

    EffectFixture F(std::u16string(110000, u'a'));
    F.Param.Font.Size = 3276;
    F.Frames(2, 2, 2);
    TGPSizeF Size;
    EXPECT_THROW(TKiroTextManager::MakeEffect(1, F.Param, Size), ELimitError);
}

// A first line of a million letters makes more texts (and clips) than a file
// can define: every effect that makes one text per letter, and the
// type-writer with its partial lines, refuse it before making anything.
// Before, the letter effects ran for minutes.
TEST(TextLimits, AMillionLettersAreRefusedBeforeAnyWork) {
    const std::u16string Line(1 << 20, u'x');
    for (const char16_t* Name :
         {u"Drop", u"Drop2", u"Float", u"FloatDown", u"Bleb", u"Shot", u"Quiver", u"Snap_Wave",
          u"Snap_Piano", u"Snap_Magnifier", u"Snap_Magnifier2", u"Snap_Belch", u"TypeWriter"}) {
        SCOPED_TRACE(WideToUtf8(Name));
        EffectFixture F(Line + u"\nsecond line");
        F.Frames(3, 1, 1);
        TGPSizeF Size;
        try {
            TKiroTextManager::MakeEffect(TKiroTextManager::EffectId(Name), F.Param, Size);
            ADD_FAILURE() << "a million letters were not refused";
        } catch (const ELimitError& E) {
            EXPECT_NE(E.Message().find("1048576 letters"), std::string::npos) << E.Message();
            EXPECT_TRUE(F.Movie->Objects().empty());
        }
    }
    // As many lines as characters a file can define, for any effect.
    std::u16string Lines;
    for (int I = 0; I < kMaxCharacters; ++I)
        Lines += u"a\n";
    EffectFixture F(Lines);
    TGPSizeF Size;
    EXPECT_THROW(TKiroTextManager::MakeEffect(0, F.Param, Size), ELimitError);
}
