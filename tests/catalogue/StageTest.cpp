// An effect as a whole movie: the default times of a request, and the effect
// placed on the stage with the root framed as the command and the C
// interface show it.
#include "kirotext/KiroTextManager.h"
#include "kirotext/KiroTextStage.h"

#include <gtest/gtest.h>

using namespace kirotext;

namespace {

TEST(Stage, DefaultTimesSplitANormalEffectsTimeAndGiveASnapItAll) {
    const struct {
        const char16_t* Effect;
        TEffectTimes Want;
    } Cases[] = {
        {u"Fade", {1, 1, 1}}, // default 3 s
        {u"Drop2", {5.5 / 3, 5.5 / 3, 5.5 / 3}},
        {u"Snap_Wink", {3, 0, 0}},
        {u"Snap_Piano", {1, 0, 0}},
    };
    for (const auto& C : Cases) {
        const TEffectTimes T = DefaultTimes(TKiroTextManager::FindEffect(C.Effect));
        EXPECT_DOUBLE_EQ(T.In, C.Want.In) << WideToUtf8(C.Effect);
        EXPECT_DOUBLE_EQ(T.Hold, C.Want.Hold) << WideToUtf8(C.Effect);
        EXPECT_DOUBLE_EQ(T.Out, C.Want.Out) << WideToUtf8(C.Effect);
    }
}

// A movie with a Fade of In + Hold + Out seconds on an odd stage, shown on it.
struct TShown {
    TFlashMovie Movie{401, 299, 12};
    TFlashSprite* Effect = nullptr;
    std::int32_t Frames = 0;

    TShown(double Seconds, bool Loop) {
        TTextEffectParam Param;
        Param.Movie = &Movie;
        Param.Text = u"Hi";
        Param.Font.Name = u"DejaVu Sans";
        Param.Font.Size = 20;
        Param.InTime = Seconds;
        TGPSizeF Size;
        Effect = TKiroTextManager::MakeEffect(TKiroTextManager::EffectId(u"Fade"), Param, Size);
        Frames = ShowEffectOnStage(Movie, Effect, Loop);
    }
};

TEST(Stage, TheEffectStandsAtTheCentreForAllItsFramesAndTheLastOneStops) {
    for (const bool Loop : {false, true}) {
        TShown S(2, Loop);
        ASSERT_EQ(S.Frames, 24);
        EXPECT_EQ(S.Movie.Root()->GetFrameCount(), 24);
        for (const std::int32_t Frame : {0, 23}) {
            const TDisplayList List = S.Movie.Root()->DisplayListAt(Frame);
            ASSERT_EQ(List.size(), 1u);
            const TFlashPlaceObject* Place = List.at(1).Place;
            EXPECT_EQ(Place->Object(), S.Effect);
            EXPECT_FLOAT_EQ(Place->TranslateX(), 200.5f);
            EXPECT_FLOAT_EQ(Place->TranslateY(), 149.5f);
            EXPECT_EQ(List.at(1).StartFrame, 0) << "placed once, on the first frame";
        }
        // Only the last frame carries actions: a stop of everything, unless Loop.
        const auto& Blocks = S.Movie.Root()->Blocks();
        for (std::size_t I = 0; I + 1 < Blocks.size(); ++I)
            EXPECT_FALSE(Blocks[I].Actions && Blocks[I].Actions->HasStop());
        const TFlashActionScript* Last = Blocks.back().Actions;
        EXPECT_EQ(Last && Last->HasStopAll(), !Loop);
    }
}

TEST(Stage, AnEffectOfNoFramesStillGivesTheMovieOne) {
    TShown S(0, false);
    EXPECT_EQ(S.Effect->GetFrameCount(), 0);
    EXPECT_EQ(S.Frames, 1);
    EXPECT_EQ(S.Movie.Root()->GetFrameCount(), 1);
    EXPECT_TRUE(S.Movie.Root()->Blocks().back().Actions->HasStopAll());
}

TEST(Stage, NoEffectIsRefused) {
    TFlashMovie Movie(100, 100, 12);
    EXPECT_THROW(ShowEffectOnStage(Movie, nullptr, false), Exception);
    EXPECT_EQ(Movie.Root()->GetFrameCount(), 0);
}

} // namespace
