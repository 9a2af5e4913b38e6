// The letter effects read through the recorded timelines: the drop clips and
// their frame budget, the relay's slices, alphas and poses, Quiver's radii and
// directions, and the cases without frames or without letters.
#include "EffectTestSupport.h"

#include "kirotext/KiroTextSettings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <utility>

using namespace kirotext;
using namespace kirotext::testing;

namespace {

using TEffectOp = TFlashSprite* (TTextEffectObject::*)(TGPSizeF&);

constexpr float kTol = 1e-3f;
constexpr int kHold = 2;
constexpr int kOut = 3; // the fade-out alphas 170, 85, 0

// One effect call, with the effect object kept for its layout.
struct TRun {
    EffectFixture F;
    std::unique_ptr<TTextEffectObject> E;
    TGPSizeF Size{};
    TFlashSprite* R = nullptr;

    // TextHeight > 0 fixes the line height before the effect runs.
    TRun(TEffectOp Op, std::u16string Text, int N1, double TextHeight = 0) : F(std::move(Text)) {
        F.Frames(N1, kHold, kOut);
        if (TextHeight > 0)
            E = std::make_unique<TEffectWithTextHeight>(F.Param, TextHeight);
        else
            E = std::make_unique<TTextEffectObject>(F.Param);
        R = ((*E).*Op)(Size);
    }
    int Count() const { return E->LetterCount(); }
    // Rest x of letter I: its left edge in the block, whose centre is the origin.
    float X(int I) const { return static_cast<float>(E->LetterPos()[I] - Size.Width / 2.0); }
    double TH() const { return E->TextHeight(); }
};

// The out phase: from frame Start the static block alone fades at depth Depth.
void ExpectFadeOut(const TRun& Run, int Start, std::uint16_t Depth) {
    EXPECT_EQ(Run.R->GetFrameCount(), Start + kOut);
    const TDisplayList List = Run.R->DisplayListAt(Start);
    ASSERT_EQ(List.size(), 1u);
    ASSERT_EQ(List.begin()->first, Depth);
    EXPECT_EQ(List.begin()->second.Place->Alpha(), 170);
}

// ------------------------------------------------------------------ drops

// The phases of a letter clip as (depth placed, frames) runs in timeline order;
// the closing frame with its stop action and no placement counts as depth -1.
std::vector<std::pair<int, int>> ClipRuns(const TFlashSprite& Clip) {
    std::vector<std::pair<int, int>> Runs;
    for (const TFrameBlock& Block : Clip.Blocks()) {
        int Depth = -2;
        for (const TTimelineRecord& Rec : Block.Records)
            if (Rec.Kind == TTimelineRecord::TKind::Place) {
                Depth = Rec.Depth;
                break;
            }
        if (Depth == -2 && Block.Actions && Block.Actions->HasStop())
            Depth = -1;
        if (!Runs.empty() && Runs.back().first == Depth)
            Runs.back().second += static_cast<int>(Block.Count);
        else
            Runs.emplace_back(Depth, static_cast<int>(Block.Count));
    }
    return Runs;
}

std::vector<int> RemovedDepths(const TFlashSprite& Clip) {
    std::vector<int> Depths;
    auto Collect = [&](const TFrameBlock& Block) {
        for (const TTimelineRecord& Rec : Block.Records)
            if (Rec.Kind == TTimelineRecord::TKind::Remove)
                Depths.push_back(Rec.Depth);
    };
    for (const TFrameBlock& Block : Clip.Blocks())
        Collect(Block);
    Collect(Clip.OpenBlock());
    return Depths;
}

struct TClipAt {
    int Frame;
    std::uint16_t Depth;
    const TFlashSprite* Clip;
    std::uint32_t BlockCount; // frames of the result block that placed it
    const TFlashPlaceObject* Place;
};

// The letter clips in the order they were placed into the result sprite.
std::vector<TClipAt> LetterClips(const TRun& Run) {
    std::vector<TClipAt> Clips;
    int Frame = 0;
    for (const TFrameBlock& Block : Run.R->Blocks()) {
        for (const TTimelineRecord& Rec : Block.Records)
            if (Rec.Kind == TTimelineRecord::TKind::Place && Rec.Depth < Run.Count())
                Clips.push_back({Frame, Rec.Depth,
                                 dynamic_cast<const TFlashSprite*>(Rec.Place->Object()),
                                 Block.Count, Rec.Place});
        Frame += static_cast<int>(Block.Count);
    }
    return Clips;
}

TEST(DropEffects, FrameBudgetStaggerAndClipPhases) {
    struct Case {
        const char* What;
        TEffectOp Op;
        std::u16string Text;
        int N1;
        int Stagger;
        std::vector<std::pair<int, int>> Runs; // (depth, frames); -1 the stop frame
        std::vector<int> Removes;
        int LastPad; // frames the last letter's ShowFrameEx adds
    };
    const auto Drop = &TTextEffectObject::Drop;
    const auto Drop2 = &TTextEffectObject::Drop2;
    const std::vector<Case> Cases = {
        {"Drop N1 12, 5 letters",
         Drop,
         u"ABCDE",
         12,
         1,
         {{1, 3}, {2, 1}, {3, 1}, {4, 2}, {-1, 1}},
         {1, 2},
         8},
        {"Drop2 N1 24, 4 letters",
         Drop2,
         u"ABCD",
         24,
         2,
         {{0, 2}, {1, 6}, {2, 2}, {3, 2}, {4, 4}, {-1, 1}},
         {0, 1, 2},
         18},
        {"stagger 10/4/5 = 0.5 goes to 0",
         Drop,
         u"ABCDE",
         10,
         0,
         {{1, 5}, {2, 1}, {3, 1}, {4, 3}, {-1, 1}},
         {1, 2},
         10},
        {"stagger 30/4/5 = 1.5 goes to 2",
         Drop,
         u"ABCDE",
         30,
         2,
         {{1, 8}, {2, 3}, {3, 3}, {4, 6}, {-1, 1}},
         {1, 2},
         22},
        {"N1 0: only the stop frame", Drop, u"ABCDE", 0, 0, {{-1, 1}}, {1, 2}, 0},
        {"Drop2 N1 0: the hang and its removal skipped", Drop2, u"ABC", 0, 0, {{-1, 1}}, {1, 2}, 0},
        {"one letter: the in phase after the only clip",
         Drop,
         u"A",
         9,
         2,
         {{1, 3}, {2, 1}, {3, 1}, {4, 2}, {-1, 1}},
         {1, 2},
         9},
        {"Drop M 4: no squash, the ghost still rises",
         Drop,
         u"AB",
         4,
         0,
         {{1, 3}, {4, 1}, {-1, 1}},
         {1, 2},
         4},
        {"Drop2 M 4: the fall alone", Drop2, u"AB", 6, 1, {{1, 4}, {-1, 1}}, {1, 2}, 5},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        TRun Run(C.Op, C.Text, C.N1);
        const std::vector<TClipAt> Clips = LetterClips(Run);
        ASSERT_EQ(static_cast<int>(Clips.size()), Run.Count());
        for (int I = 0; I < Run.Count(); ++I) {
            SCOPED_TRACE(I);
            ASSERT_NE(Clips[I].Clip, nullptr);
            EXPECT_EQ(Clips[I].Depth, I);
            EXPECT_EQ(Clips[I].Frame, I * C.Stagger);
            // The clip itself is placed as it is: the letter's pose is inside it.
            EXPECT_FALSE(Clips[I].Place->HasTranslate() || Clips[I].Place->HasScale() ||
                         Clips[I].Place->Alpha() || Clips[I].Place->RemoveDepth());
            EXPECT_EQ(ClipRuns(*Clips[I].Clip), C.Runs);
            EXPECT_EQ(RemovedDepths(*Clips[I].Clip), C.Removes);
            // The clip's room was taken for all of its records at once.
            EXPECT_TRUE(RecordsInOneRoom(*Clips[I].Clip));
        }
        if (C.LastPad > 0) {
            EXPECT_EQ(Clips.back().BlockCount, static_cast<std::uint32_t>(C.LastPad));
        }
        ExpectFadeOut(Run, C.N1 + kHold, static_cast<std::uint16_t>(Run.Count()));
    }
}

// Every placement of every phase, and what the clips show at the end of the in
// phase: each letter at rest at natural size with its faded ghost above it.
TEST(DropEffects, PhasesMoveScaleAndFadeTheLetterAboutItsRest) {
    struct Case {
        const char* What;
        TEffectOp Op;
        std::u16string Text;
        int Hang, Fall, Squash, Ghost;
    };
    // N1 40: 3 letters give D 3 and M 31; 2 letters D 5 and M 30.
    const std::vector<Case> Cases = {
        {"Drop", &TTextEffectObject::Drop, u"Hi!", 0, 11, 5, 10},
        {"Drop2", &TTextEffectObject::Drop2, u"Hi!", 4, 11, 4, 8},
        {"Drop, two lines: the rest is the bottom of the first", &TTextEffectObject::Drop,
         u"AB\r\nCDE", 0, 10, 5, 10},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        TRun Run(C.Op, C.Text, 40);
        const double TH = Run.TH();
        const double Rest = Run.Size.Height / 2.0; // the whole block's height
        const double Top = Rest - 4 * TH;
        EXPECT_NEAR(Run.Size.Height, (C.Text.find(u'\r') != std::u16string::npos ? 2 : 1) * TH,
                    1e-4);
        const std::vector<TClipAt> Clips = LetterClips(Run);
        ASSERT_EQ(static_cast<int>(Clips.size()), Run.Count());
        const int M = C.Hang + C.Fall + 2 * C.Squash + C.Ghost;
        for (int I = 0; I < Run.Count(); ++I) {
            SCOPED_TRACE(I);
            const TFlashSprite& Clip = *Clips[I].Clip;
            std::map<int, std::vector<const TFlashPlaceObject*>> ByDepth;
            for (const auto& Frame : PlacesByFrame(Clip))
                for (const TFlashPlaceObject* P : Frame)
                    ByDepth[P->Depth()].push_back(P);
            const float X = Run.X(I);
            // Each phase: count, then per step j the expected y, scales and alpha.
            auto Expect = [&](int Depth, int Count, auto Y, float SX, float SY, auto SXY,
                              auto Alpha) {
                SCOPED_TRACE(Depth);
                ASSERT_EQ(static_cast<int>(ByDepth[Depth].size()), Count);
                for (int J = 1; J <= Count; ++J) {
                    const TFlashPlaceObject* P = ByDepth[Depth][J - 1];
                    const double T = static_cast<double>(J) / Count;
                    EXPECT_EQ(P->TranslateX(), X);
                    EXPECT_NEAR(P->TranslateY(), Y(T), kTol);
                    const auto [EX, EY] = SXY(T);
                    EXPECT_NEAR(P->HasScale() ? P->ScaleX() : 1.0f, SX < 0 ? EX : SX, kTol);
                    EXPECT_NEAR(P->HasScale() ? P->ScaleY() : 1.0f, SY < 0 ? EY : SY, kTol);
                    EXPECT_EQ(P->EffectiveAlpha(), Alpha(J, Count));
                    // The hang is one placement shown for its whole length.
                    EXPECT_EQ(P->RemoveDepth(), Depth != 0 && J > 1);
                }
            };
            auto None = [](double) { return std::pair<float, float>(0, 0); };
            auto Opaque = [](int, int) { return 255; };
            Expect(
                0, C.Hang > 0 ? 1 : 0, [&](double) { return Top; }, 0.8f, 0.8f, None, Opaque);
            Expect(
                1, C.Fall, [&](double T) { return Top + 4 * TH * T; }, 0.8f, 0.8f, None, Opaque);
            Expect(
                2, C.Squash, [&](double) { return Rest; }, -1, -1,
                [](double T) { return std::pair<float, float>(0.8 + 1.2 * T, 0.8 - 0.8 * T); },
                Opaque);
            Expect(
                3, C.Squash, [&](double) { return Rest; }, -1, -1,
                [](double T) { return std::pair<float, float>(2.0 - T, T); }, Opaque);
            Expect(
                4, C.Ghost, [&](double T) { return Rest - 2 * TH * T; }, 1, 1, None,
                [](int J, int N) { return static_cast<int>(std::nearbyint(255 - 255.0 * J / N)); });
            if (C.Hang > 0) {
                EXPECT_EQ(Clip.Blocks().front().Count, static_cast<std::uint32_t>(C.Hang));
            }

            // The stop frame: the letter at rest at natural size, its ghost gone.
            ASSERT_EQ(Clip.GetFrameCount(), M + 1);
            const TDisplayList Last = Clip.DisplayListAt(M);
            ASSERT_EQ(Last.size(), C.Squash > 0 ? 2u : 1u);
            const TFlashPlaceObject* Ghost = Last.at(4).Place;
            EXPECT_NEAR(Ghost->TranslateY(), Rest - 2 * TH, kTol);
            EXPECT_EQ(Ghost->EffectiveAlpha(), 0);
            if (C.Squash > 0) {
                const TFlashPlaceObject* Letter = Last.at(3).Place;
                EXPECT_EQ(Letter->TranslateX(), X);
                EXPECT_NEAR(Letter->TranslateY(), Rest, kTol);
                EXPECT_EQ(Letter->ScaleX(), 1.0f);
                EXPECT_EQ(Letter->ScaleY(), 1.0f);
            }
            // On the first hold frame every clip has reached its stop frame.
            EXPECT_GE(40 - Clips[I].Frame, M);
            EXPECT_EQ(Run.R->DisplayListAt(40).at(static_cast<std::uint16_t>(I)).Place->Object(),
                      &Clip);
        }
    }
}

// --------------------------------------------------------- all seven effects

TEST(LetterEffects, AFirstLineWithoutLettersLeavesTheInPhaseEmpty) {
    struct Case {
        const char* What;
        TEffectOp Op;
        int InFrames; // empty frames before the hold
    };
    // The drops pad their in phase to N1; the relay has no slices; Quiver
    // shows its N1 frames.
    const std::vector<Case> Cases = {
        {"Drop", &TTextEffectObject::Drop, 12},     {"Drop2", &TTextEffectObject::Drop2, 12},
        {"Float", &TTextEffectObject::Float, 0},    {"FloatDown", &TTextEffectObject::FloatDown, 0},
        {"Bleb", &TTextEffectObject::Bleb, 0},      {"Shot", &TTextEffectObject::Shot, 0},
        {"Quiver", &TTextEffectObject::Quiver, 12},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        TRun Run(C.Op, u"\r\nabc", 12);
        EXPECT_EQ(Run.Count(), 0);
        const auto Frames = PlacesByFrame(*Run.R);
        for (int F = 0; F < C.InFrames + kHold; ++F)
            EXPECT_TRUE(Frames.at(F).empty()) << "frame " << F;
        ExpectFadeOut(Run, C.InFrames + kHold, 1);
    }
}

// The objects of one call in the order the movie numbers them: the result
// sprite, the static block, the letters left to right and, for the drops, the
// letter clips left to right.
TEST(LetterEffects, SetUpCreatesTheResultThenTheBlockThenTheLetters) {
    const std::vector<std::pair<const char*, TEffectOp>> Effects = {
        {"Drop", &TTextEffectObject::Drop},     {"Drop2", &TTextEffectObject::Drop2},
        {"Float", &TTextEffectObject::Float},   {"FloatDown", &TTextEffectObject::FloatDown},
        {"Bleb", &TTextEffectObject::Bleb},     {"Shot", &TTextEffectObject::Shot},
        {"Quiver", &TTextEffectObject::Quiver},
    };
    for (const auto& [Name, Op] : Effects) {
        SCOPED_TRACE(Name);
        TRun Run(Op, u"AB\r\nC", 8);
        std::vector<std::size_t> Order = {Run.R->CreationIndex()};
        // The block is what fades out on the last frame.
        Order.push_back(PlacesByFrame(*Run.R).back().at(0)->Object()->CreationIndex());
        for (const TFlashText* Letter : Run.E->Letters())
            Order.push_back(Letter->CreationIndex());
        const std::vector<TClipAt> Clips = LetterClips(Run);
        if (std::string(Name).starts_with("Drop")) {
            ASSERT_EQ(Clips.size(), 2u);
            for (const TClipAt& Clip : Clips)
                Order.push_back(Clip.Clip->CreationIndex());
        }
        EXPECT_TRUE(std::is_sorted(Order.begin(), Order.end()));
        EXPECT_EQ(std::adjacent_find(Order.begin(), Order.end()), Order.end());
    }
}

// ------------------------------------------------------------------ relay

const std::vector<std::pair<const char*, TEffectOp>> kRelayEffects = {
    {"Float", &TTextEffectObject::Float},
    {"FloatDown", &TTextEffectObject::FloatDown},
    {"Bleb", &TTextEffectObject::Bleb},
    {"Shot", &TTextEffectObject::Shot},
};

// The slice of each in frame is told by its own letter, the placement above
// alpha 127 (the lead-in is at most 127; a letter put at rest by a slice of 0
// frames has no alpha and lands in the next frame shown).
TEST(RelayEffects, SlicesHandOverAndEndWithTheLineAtRest) {
    struct Case {
        std::u16string Text;
        int N1;
        std::vector<int> Slices;
    };
    const std::vector<Case> Cases = {
        {u"ABCDE", 36, {7, 7, 8, 7, 7}}, // from 7.2, 14.4, 21.6, 28.8, 36
        {u"ABCD", 2, {0, 1, 1, 0}},      // 0.5 and 1.5 go to the even neighbour
        {u"ABC", 0, {0, 0, 0}},          // the line at rest at once
        {u"A", 5, {5}},                  // one letter: no lead-in
        {u"AB\r\nCDE", 4, {2, 2}},       // only the first line, centred on y 0
    };
    for (const auto& [Name, Op] : kRelayEffects)
        for (const Case& C : Cases) {
            SCOPED_TRACE(::testing::Message()
                         << Name << " N1 " << C.N1 << ", " << C.Slices.size() << " letters");
            TRun Run(Op, C.Text, C.N1);
            ASSERT_EQ(Run.Count(), static_cast<int>(C.Slices.size()));
            const auto Frames = PlacesByFrame(*Run.R);
            std::vector<int> Slices(C.Slices.size(), 0);
            for (int F = 0; F < C.N1; ++F) {
                SCOPED_TRACE(::testing::Message() << "frame " << F);
                std::vector<const TFlashPlaceObject*> Own, Lead;
                for (const TFlashPlaceObject* P : Frames.at(F))
                    if (P->Alpha())
                        (*P->Alpha() > 127 ? Own : Lead).push_back(P);
                ASSERT_EQ(Own.size(), 1u);
                ++Slices.at(Own[0]->Depth());
                EXPECT_EQ(Lead.size(), Own[0]->Depth() + 1 < Run.Count() ? 1u : 0u);
            }
            EXPECT_EQ(Slices, C.Slices);

            // Every letter placement is preceded by a removal at its depth. A
            // letter without a frame of its own is placed once, at rest, with
            // neither scale nor alpha.
            int AtRestOnly = 0;
            for (const TFrameBlock& Block : Run.R->Blocks())
                for (std::size_t K = 0; K < Block.Records.size(); ++K)
                    if (Block.Records[K].Kind == TTimelineRecord::TKind::Place &&
                        Block.Records[K].Depth < Run.Count()) {
                        ASSERT_GE(K, 1u);
                        EXPECT_EQ(Block.Records[K - 1].Kind, TTimelineRecord::TKind::Remove);
                        EXPECT_EQ(Block.Records[K - 1].Depth, Block.Records[K].Depth);
                        const TFlashPlaceObject* P = Block.Records[K].Place;
                        if (P->Alpha())
                            continue;
                        ++AtRestOnly;
                        EXPECT_EQ(C.Slices.at(P->Depth()), 0);
                        EXPECT_FALSE(P->HasScale() || P->RemoveDepth());
                        EXPECT_EQ(P->TranslateX(), Run.X(P->Depth()));
                        EXPECT_EQ(P->TranslateY(), static_cast<float>(-Run.TH() / 2));
                    }
            EXPECT_EQ(AtRestOnly, std::count(C.Slices.begin(), C.Slices.end(), 0));

            // The hold shows the whole line at rest, natural size, opaque.
            const TDisplayList Hold = Run.R->DisplayListAt(C.N1);
            ASSERT_EQ(static_cast<int>(Hold.size()), Run.Count());
            for (int I = 0; I < Run.Count(); ++I) {
                const TFlashPlaceObject* P = Hold.at(static_cast<std::uint16_t>(I)).Place;
                EXPECT_EQ(P->Object(), Run.E->Letters()[I]);
                EXPECT_NEAR(P->TranslateX(), Run.X(I), kTol);
                EXPECT_NEAR(P->TranslateY(), -Run.TH() / 2, kTol);
                EXPECT_NEAR(P->HasScale() ? P->ScaleX() : 1.0f, 1.0f, 1e-6);
                EXPECT_EQ(P->EffectiveAlpha(), 255);
            }
            ExpectFadeOut(Run, C.N1 + kHold, static_cast<std::uint16_t>(Run.Count()));
        }
}

TEST(RelayEffects, AlphasOfAFourFrameSlice) {
    const std::vector<int> Own = {159, 191, 223, 255};
    const std::vector<int> Lead = {32, 64, 95, 127}; // 63.5 goes to the even 64
    for (const auto& [Name, Op] : kRelayEffects) {
        SCOPED_TRACE(Name);
        TRun Run(Op, u"AB", 8); // slices 4 and 4
        const auto Frames = PlacesByFrame(*Run.R);
        for (int F = 0; F < 8; ++F) {
            SCOPED_TRACE(F);
            EXPECT_EQ(Frames[F][0]->Alpha(), Own[F % 4]);
            if (F < 4) {
                EXPECT_EQ(Frames[F].at(1)->Alpha(), Lead[F]);
            }
        }
    }
}

// The poses with TH 20 (h 10) on the first (k 1) and last (k 4) frame of a
// four-frame slice: x = x_j + DX + DXW * FLetterWidths[j].
TEST(RelayEffects, PosesMoveOrScaleAboutTheCellCentre) {
    struct Case {
        const char* Name;
        TEffectOp Op;
        int Frame;
        int Lead; // 0: the own letter, 1: the lead-in letter
        float DX, DXW, Y;
        float Scale; // 0: no scale set
        bool RemoveDepth;
    };
    const auto Float = &TTextEffectObject::Float;
    const auto Down = &TTextEffectObject::FloatDown;
    const auto Bleb = &TTextEffectObject::Bleb;
    const auto Shot = &TTextEffectObject::Shot;
    const std::vector<Case> Cases = {
        {"Float own, u 0.75", Float, 0, 0, 0, 0, -2.5f, 0, false},
        {"Float lead-in, u 0.75", Float, 0, 1, 0, 0, 7.5f, 0, false},
        {"Float lead-in, k 2 replaces", Float, 1, 1, 0, 0, 5.0f, 0, true},
        {"Float own at rest", Float, 3, 0, 0, 0, -10, 0, false},
        {"Float lead-in h below", Float, 3, 1, 0, 0, 0, 0, true},
        {"FloatDown own, u 0.75", Down, 0, 0, 7.5f, 0, -17.5f, 0, false},
        {"FloatDown lead-in, u 0.75", Down, 0, 1, 17.5f, 0, -27.5f, 0, false},
        {"FloatDown own at rest", Down, 3, 0, 0, 0, -10, 0, false},
        {"FloatDown lead-in h above and right", Down, 3, 1, 10, 0, -20, 0, false},
        {"Bleb own 0.625", Bleb, 0, 0, 0, 0.1875f, -6.25f, 0.625f, false},
        {"Bleb lead-in 0.125", Bleb, 0, 1, 0, 0.4375f, -1.25f, 0.125f, false},
        {"Bleb own at rest", Bleb, 3, 0, 0, 0, -10, 1, false},
        {"Bleb lead-in half size: x_j + w/4, -5", Bleb, 3, 1, 0, 0.25f, -5, 0.5f, false},
        {"Shot own 1.75", Shot, 0, 0, 0, -0.375f, -17.5f, 1.75f, false},
        {"Shot lead-in 2.75", Shot, 0, 1, 0, -0.875f, -27.5f, 2.75f, false},
        {"Shot own at rest", Shot, 3, 0, 0, 0, -10, 1, false},
        {"Shot lead-in doubled: x_j - w/2, -20", Shot, 3, 1, 0, -0.5f, -20, 2, false},
        {"Shot second letter's own 1.75", Shot, 4, 0, 0, -0.375f, -17.5f, 1.75f, false},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TRun Run(C.Op, u"Wi", 8, 20.0);
        ASSERT_EQ(Run.TH(), 20.0);
        const int J = C.Frame / 4 + C.Lead;
        const TFlashPlaceObject* P = PlacesByFrame(*Run.R)[C.Frame].at(C.Lead);
        ASSERT_EQ(P->Object(), Run.E->Letters()[J]);
        const double W = C.DXW != 0 ? Run.E->LetterWidths().at(J) : 0.0;
        EXPECT_NEAR(P->TranslateX(), Run.X(J) + C.DX + C.DXW * W, kTol);
        EXPECT_NEAR(P->TranslateY(), C.Y, kTol);
        EXPECT_EQ(P->HasScale(), C.Scale != 0);
        if (C.Scale != 0) {
            EXPECT_EQ(P->ScaleX(), C.Scale);
            EXPECT_EQ(P->ScaleY(), C.Scale);
        }
        EXPECT_EQ(P->RemoveDepth(), C.RemoveDepth);
    }
}

// ------------------------------------------------------------------ quiver

TEST(QuiverEffect, RadiusShrinksToRestInRandomWholeDegreeDirections) {
    constexpr std::uint32_t kSeed = 20240611;
    TScopedRandomSeed Fixed(kSeed);
    TRun Run(&TTextEffectObject::Quiver, u"Hi!", 4, 20.0);
    const std::vector<double> Radii = {22.5, 15, 7.5, 0};
    // The same generator in the order of the draws: per frame, letter by letter.
    TEffectRandom Directions(kSeed);
    const auto Frames = PlacesByFrame(*Run.R);
    for (int F = 0; F < 4; ++F)
        for (int I = 0; I < Run.Count(); ++I) {
            SCOPED_TRACE(::testing::Message() << "frame " << F << ", letter " << I);
            const TFlashPlaceObject* P = Frames[F].at(I);
            EXPECT_EQ(P->Depth(), I);
            EXPECT_EQ(P->RemoveDepth(), F > 0);
            const double DX = P->TranslateX() - Run.X(I);
            const double DY = P->TranslateY() - (-10.0);
            EXPECT_NEAR(std::hypot(DX, DY), Radii[F], kTol);
            // Angle 0 is straight down (+y), 90 straight right (+x).
            const double A = Directions.Below(360) * std::numbers::pi / 180;
            EXPECT_NEAR(DX, std::sin(A) * Radii[F], kTol);
            EXPECT_NEAR(DY, std::cos(A) * Radii[F], kTol);
        }
    EXPECT_EQ(Frames[4].size(), 0u); // the hold: the letters stand at rest
    ExpectFadeOut(Run, 4 + kHold, static_cast<std::uint16_t>(Run.Count()));
}

TEST(QuiverEffect, AFixedSeedReproducesTheRun) {
    auto Shake = [](std::optional<std::uint32_t> Seed) {
        TScopedRandomSeed Fixed(Seed);
        TRun Run(&TTextEffectObject::Quiver, u"Hello", 6);
        std::vector<std::pair<float, float>> Points;
        for (const auto& Frame : PlacesByFrame(*Run.R))
            for (const TFlashPlaceObject* P : Frame)
                if (P->Depth() < Run.Count())
                    Points.emplace_back(P->TranslateX(), P->TranslateY());
        return Points;
    };
    const auto A = Shake(7);
    EXPECT_EQ(A.size(), 30u);
    EXPECT_EQ(Shake(7), A);
    EXPECT_NE(Shake(8), A);
    // No seed fixed: each call seeds from the clock and shakes differently.
    EXPECT_NE(Shake(std::nullopt), Shake(std::nullopt));
}

TEST(QuiverEffect, OneOrNoInFrames) {
    {
        SCOPED_TRACE("N1 1: radius 0, the letters at rest at once");
        TRun Run(&TTextEffectObject::Quiver, u"Hi", 1);
        const auto Frames = PlacesByFrame(*Run.R);
        ASSERT_EQ(Frames[0].size(), 2u);
        for (int I = 0; I < 2; ++I) {
            EXPECT_EQ(Frames[0][I]->TranslateX(), Run.X(I));
            EXPECT_EQ(Frames[0][I]->TranslateY(), static_cast<float>(-Run.TH() / 2));
            EXPECT_FALSE(Frames[0][I]->RemoveDepth());
        }
        ExpectFadeOut(Run, 1 + kHold, 2);
    }
    {
        SCOPED_TRACE("N1 0: no letter is ever placed");
        TRun Run(&TTextEffectObject::Quiver, u"Hi", 0);
        for (const auto& Frame : PlacesByFrame(*Run.R))
            for (const TFlashPlaceObject* P : Frame)
                EXPECT_NE(P->Object(), Run.E->Letters()[0]);
        ExpectFadeOut(Run, kHold, 1);
    }
}

// ----------------------------------------------------------- random seed

TEST(RandomSeedSetting, ScopesRestoreThePreviousSetting) {
    const std::optional<std::uint32_t> Before = TKiroTextSettings::RandomSeed();
    {
        TScopedRandomSeed Outer(7);
        EXPECT_EQ(TKiroTextSettings::RandomSeed(), 7u);
        {
            TScopedRandomSeed Inner(std::nullopt);
            EXPECT_EQ(TKiroTextSettings::RandomSeed(), std::nullopt);
            TScopedRandomSeed Zero(0); // 0 is a seed like any other
            EXPECT_EQ(TKiroTextSettings::RandomSeed(), 0u);
        }
        EXPECT_EQ(TKiroTextSettings::RandomSeed(), 7u);
        // The default generator follows the setting.
        TEffectRandom FromSetting;
        TEffectRandom Explicit(7);
        for (int I = 0; I < 20; ++I)
            EXPECT_EQ(FromSetting.Below(1000), Explicit.Below(1000));
    }
    EXPECT_EQ(TKiroTextSettings::RandomSeed(), Before);
}

// Below takes the standard mt19937's own values, so a seed gives the same
// directions everywhere.
TEST(RandomSeedSetting, BelowIsTheStandardGeneratorWithoutModuloBias) {
    TEffectRandom Random(99);
    std::mt19937 Reference(99);
    for (int I = 0; I < 1000; ++I) {
        std::uint32_t Raw;
        do
            Raw = static_cast<std::uint32_t>(Reference());
        while (Raw >= 4294967040u); // 2^32 - (2^32 mod 360)
        ASSERT_EQ(Random.Below(360), Raw % 360) << "draw " << I;
    }
    // The bound may change from draw to draw; 2^31 + 1 skips almost half of
    // the values.
    for (int I = 0; I < 1000; ++I) {
        const std::uint32_t Bound = std::array<std::uint32_t, 3>{360, 7, (1u << 31) + 1}[I % 3];
        const std::uint64_t Limit = (std::uint64_t{1} << 32) - (std::uint64_t{1} << 32) % Bound;
        std::uint32_t Raw;
        do
            Raw = static_cast<std::uint32_t>(Reference());
        while (Raw >= Limit);
        ASSERT_EQ(Random.Below(Bound), Raw % Bound) << "draw " << I << " below " << Bound;
    }
    EXPECT_EQ(TEffectRandom(5).Below(1), 0u);
    EXPECT_THROW(TEffectRandom(5).Below(0), Exception);
}

} // namespace
