#include "../effects/EffectTestSupport.h"
#include "kirotext/KiroTextManager.h"

using namespace kirotext;
using namespace kirotext::testing;

namespace {

// The shape of a timeline: for each block, its frame count and its records
// as (kind, depth), enough to tell two builds of one effect apart.
std::vector<std::string> Shape(const TFlashSprite& S) {
    std::vector<std::string> Out;
    for (const TFrameBlock& B : S.Blocks()) {
        std::string Line = std::to_string(B.Count) + ":";
        for (const TTimelineRecord& R : B.Records)
            Line +=
                (R.Kind == TTimelineRecord::TKind::Place ? " P" : " R") + std::to_string(R.Depth);
        Out.push_back(Line);
    }
    return Out;
}

struct Composite {
    EffectFixture F;
    TFlashSprite* Sprite = nullptr;
    TGPSizeF Size;
    Composite(int Id, double Before, double After) : F(u"Hi") {
        F.Frames(4, 2, 3);
        Sprite = TKiroTextManager::MakeSnapEffect(Id, F.Param, Before, After, Size);
    }
};

} // namespace

TEST(Composition, BothTimesZeroIsMakeEffect) {
    EffectFixture A(u"Hi"), B(u"Hi");
    A.Frames(4, 2, 3);
    B.Frames(4, 2, 3);
    TGPSizeF SA, SB;
    TFlashSprite* Plain = TKiroTextManager::MakeEffect(1, A.Param, SA);
    TFlashSprite* Snap = TKiroTextManager::MakeSnapEffect(1, B.Param, 0, 0, SB);
    EXPECT_EQ(Shape(*Plain), Shape(*Snap));
    EXPECT_EQ(A.Movie->Objects().size(), B.Movie->Objects().size());
    EXPECT_EQ(SA.Width, SB.Width);
    // Snap_None builds what None builds.
    EffectFixture C(u"Hi"), D(u"Hi");
    C.Frames(4, 2, 3);
    D.Frames(4, 2, 3);
    EXPECT_EQ(Shape(*TKiroTextManager::MakeEffect(9, C.Param, SA)),
              Shape(*TKiroTextManager::MakeEffect(0, D.Param, SB)));
}

TEST(Composition, FramesTheEffectWithTheStaticBlock) {
    struct Case {
        double Before, After;
        std::vector<std::string> Shape;
    };
    // At 12 fps: Fade of 4 + 2 + 3 = 9 frames.
    const std::vector<Case> Cases = {
        {1.0, 0, {"12: P1", "9: R1 P2"}}, // the effect stays at depth 2
        {0, 0.5, {"9: P2", "6: R2 P3"}},  // removed, then the block at depth 3
        {1.0, 0.5, {"12: P1", "9: R1 P2", "6: R2 P3"}},
        {-1, 0, {"9: P2"}},         // built but never placed
        {0.01, 0, {"9: P1 R1 P2"}}, // a 0-frame show of the block
        {0, -2, {"9: P2"}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(::testing::Message() << C.Before << " / " << C.After);
        Composite K(1, C.Before, C.After);
        EXPECT_EQ(Shape(*K.Sprite), C.Shape);
        EXPECT_TRUE(K.Sprite->OpenBlock().Records.empty());
        EXPECT_FALSE(K.Sprite->OpenBlock().Actions); // no stop in the composite
        // The same block object stands at depths 1 and 3; the effect at 2.
        TDisplayList First = K.Sprite->DisplayListAt(0);
        TDisplayList Last = K.Sprite->DisplayListAt(K.Sprite->GetFrameCount() - 1);
        if (C.Before > 0.5 && C.After > 0) {
            EXPECT_EQ(First.at(1).Place->Object(), Last.at(3).Place->Object());
        }
        for (const TDisplayList* L : {&First, &Last})
            for (const auto& [Depth, Item] : *L)
                EXPECT_FALSE(Item.Place->HasTranslate() || Item.Place->Alpha() ||
                             Item.Place->RemoveDepth());
    }
}

TEST(Composition, TheCallerGetsTheEffectsSizeAndTwoFontsAreAdded) {
    Composite K(1, 1.0, 1.0);
    EXPECT_EQ(K.F.Movie->FontCount(), 2u);
    EffectFixture Plain(u"Hi");
    Plain.Frames(4, 2, 3);
    TGPSizeF S;
    TKiroTextManager::MakeEffect(1, Plain.Param, S);
    EXPECT_EQ(K.Size.Width, S.Width);
    EXPECT_EQ(K.Size.Height, S.Height);
}

TEST(Composition, AnUnknownIdIsLookedUpBeforeOrAfterTheCompositeExists) {
    EffectFixture F(u"Hi");
    TGPSizeF S;
    EXPECT_THROW(TKiroTextManager::MakeEffect(26, F.Param, S), Exception);
    EXPECT_THROW(TKiroTextManager::MakeSnapEffect(26, F.Param, 0, 0, S), Exception);
    EXPECT_TRUE(F.Movie->Objects().empty());
    try {
        TKiroTextManager::MakeSnapEffect(26, F.Param, 1.0, 0, S);
        FAIL();
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), "invalid text effect id");
    }
    // The composite, the font and the block's text stay in the movie.
    EXPECT_EQ(F.Movie->Objects().size(), 3u);
}

TEST(Makers, RaiseWithoutLeavingTheirObjectsBehind) {
    EffectFixture F(u"Hi");
    F.Param.InTime = std::numeric_limits<double>::infinity();
    TGPSizeF S;
    EXPECT_THROW(TTextEffectMaker::Fade(F.Param, S), Exception);
    TTextEffectParam NoMovie;
    NoMovie.Text = u"Hi";
    EXPECT_THROW(TTextEffectMaker::None(NoMovie, S), Exception);
}

TEST(Composition, FramesBeforeAndAfterRoundTheExtendedProductHalfToEven) {
    // At 25 fps 0.1 s and 0.3 s lie just above and below a half: 3 and 7
    // frames, where a product rounded to a double would give 2 and 8.
    EffectFixture F(u"Hi", 25);
    F.Frames(4, 2, 3);
    TGPSizeF S;
    TFlashSprite* C = TKiroTextManager::MakeSnapEffect(1, F.Param, 0.1, 0.3, S);
    EXPECT_EQ(Shape(*C), (std::vector<std::string>{"3: P1", "9: R1 P2", "7: R2 P3"}));

    for (double Bad : {std::numeric_limits<double>::infinity(), 1e12}) {
        EffectFixture G(u"Hi");
        try {
            TKiroTextManager::MakeSnapEffect(1, G.Param, 0, Bad, S);
            ADD_FAILURE() << "no error for " << Bad;
        } catch (const Exception& E) {
            EXPECT_NE(E.Message().find("the time after the effect"), std::string::npos);
        }
    }
}

#include "../platform/SyntheticFont.h"

namespace {

// Hands out a different face for each font added, so the static block and
// the effect of one composite measure differently.
class TFaceSequence : public TFontSource {
public:
    std::shared_ptr<const FontFace> Open(const TFont&) override {
        // Every character 100 font units wide in the first face, 200 in the
        // next, and so on; at 20 points one unit is one twip.
        return std::make_shared<kirotext::testing::TSyntheticFace>(std::map<char32_t, int>{}, 400,
                                                                   300, 100, 100 * ++FOpened);
    }

private:
    int FOpened = 0;
};

} // namespace

TEST(Composition, TheCallerReceivesTheSizeTheEffectSet) {
    EffectFixture F(u"Hi");
    F.Movie->SetFontSource(std::make_shared<TFaceSequence>());
    F.Frames(4, 2, 3);
    TGPSizeF S;
    TKiroTextManager::MakeSnapEffect(1, F.Param, 1.0, 0, S);
    // "  Hi  " in the effect's (second) face: 6 x 200 twips.
    EXPECT_EQ(S.Width, 60);
    EXPECT_EQ(S.Height, 20);
}
