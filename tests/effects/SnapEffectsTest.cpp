/*
 * Runs the snap effects of TTextEffectObject on small texts and checks the timelines they record:
 * frame counts, blocks, depths, scales, positions and alpha. Most tests build a SnapRun, which
 * makes a fixture with a frame count, constructs the effect object and calls one effect through a
 * member pointer, then keeps all of it alive. The checks read the returned sprite in two ways: as
 * raw records, including those in the still open block that no frame shows, or as the placements
 * and display list of a given frame. Expected positions are computed from the letter layout the
 * effect object itself exposes, so they hold for whatever font metrics are in use. The last test
 * goes through TKiroTextManager and checks how an effect is joined with static text before and
 * after it.
 */
#include "EffectTestSupport.h"

#include "kirotext/KiroTextManager.h"

#include <string>

using namespace kirotext;
using namespace kirotext::testing;

namespace {

using TEffect = TFlashSprite* (TTextEffectObject::*)(TGPSizeF&);

// Pairs an effect with the name that SCOPED_TRACE prints, since a member pointer has no readable
// form in a failure message.
struct NamedEffect {
    const char* Name;
    TEffect Run;
};

// These four share one timeline structure, one step per letter with every letter placed anew, so
// the structural sweep tests loop over all of them. An effect added here must keep those rules for
// every text used below.
const NamedEffect SweepEffects[] = {
    {"Snap_Wave", &TTextEffectObject::Snap_Wave},
    {"Snap_Piano2", &TTextEffectObject::Snap_Piano2},
    {"Snap_Magnifier", &TTextEffectObject::Snap_Magnifier},
    {"Snap_Magnifier2", &TTextEffectObject::Snap_Magnifier2},
};

// One effect run on a fresh object that stays alive for inspection.
struct SnapRun {
    // F comes before E because E is built from F.Param, and members are destroyed in reverse
    // order, so the effect object goes before its fixture. The returned sprite is one of the
    // objects held by F.Movie, so S needs no owner of its own.
    EffectFixture F;
    std::unique_ptr<TTextEffectObject> E;
    // Starts at an impossible size, so an effect that never writes its size fails the comparisons
    // with the static size.
    TGPSizeF Size = MakeSize(-1, -1);
    TFlashSprite* S = nullptr;

    SnapRun(std::u16string Text, int Frames, TEffect Run, double FPS = 12.0)
        : F(std::move(Text), FPS) {
        // The frame count is set before the effect object is constructed from F.Param. The two
        // zeros leave the in time as the only phase with frames.
        F.Frames(Frames, 0, 0);
        E = std::make_unique<TTextEffectObject>(F.Param);
        // The inner parentheses are required: a call binds tighter than the member pointer
        // operator.
        S = ((*E).*Run)(Size);
    }
};

// Adds the placements of the shown frames and those still in the open block, so a phase that is
// recorded but never shown is counted too. Each comparison adds 0 or 1.
std::int32_t CountPlaces(const TFlashSprite& S, std::uint16_t Depth) {
    std::int32_t Count = 0;
    for (const auto& Frame : PlacesByFrame(S))
        for (const TFlashPlaceObject* P : Frame)
            Count += P->Depth() == Depth;
    for (const TTimelineRecord& R : S.OpenBlock().Records)
        Count += R.Kind == TTimelineRecord::TKind::Place && R.Depth == Depth;
    return Count;
}

// The first frame on which something is placed at Depth, or -1.
std::int32_t FirstPlaceFrame(const TFlashSprite& S, std::uint16_t Depth) {
    // The result is a 0-based frame index. Unlike CountPlaces, this does not look at the open
    // block, so a placement found only there gives -1.
    const auto Frames = PlacesByFrame(S);
    for (std::size_t F = 0; F < Frames.size(); ++F)
        for (const TFlashPlaceObject* P : Frames[F])
            if (P->Depth() == Depth)
                return static_cast<std::int32_t>(F);
    return -1;
}

// The first placement recorded at Depth, shown or not, or nullptr.
const TFlashPlaceObject* FirstPlaceRecord(const TFlashSprite& S, std::uint16_t Depth) {
    // Collects pointers so that closed blocks and the open one can be searched in one loop. The
    // open block goes last to keep recording order, which makes the first match the earliest
    // placement.
    std::vector<const TFrameBlock*> Blocks;
    for (const TFrameBlock& B : S.Blocks())
        Blocks.push_back(&B);
    Blocks.push_back(&S.OpenBlock());
    for (const TFrameBlock* B : Blocks)
        for (const TTimelineRecord& R : B->Records)
            if (R.Kind == TTimelineRecord::TKind::Place && R.Depth == Depth)
                return R.Place;
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------- rotate and wink

TEST(SnapRotate, TurnsTheBlockOnceInEqualSteps) {
    struct Case {
        std::u16string Text;
        int Frames;
        std::vector<float> Degrees;
    };
    // Frame i, counted from 1, is turned by 360 * i / n degrees: with n = 3 that is 120, 240, 360.
    // The last frame always ends on the full turn, also when n does not divide 360, as with 7.
    const std::vector<Case> Cases = {
        {u"Hello", 4, {90, 180, 270, 360}},
        {u"Hello", 3, {120, 240, 360}},
        {u"Hello", 1, {360}},
        {u"Hello",
         7,
         {360 / 7.0f, 720 / 7.0f, 1080 / 7.0f, 1440 / 7.0f, 1800 / 7.0f, 2160 / 7.0f, 360}},
        {u"Hello", 0, {}},
        {u"", 2, {180, 360}}, // an empty text turns its empty block
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(::testing::Message() << "n = " << C.Frames << ", text size " << C.Text.size());
        SnapRun R(C.Text, C.Frames, &TTextEffectObject::Snap_Rotate);
        // Must be an ASSERT: the loop below indexes Frames by the expected count and would read
        // past the end if the sprite were shorter.
        ASSERT_EQ(R.S->GetFrameCount(), static_cast<std::int32_t>(C.Degrees.size()));
        const auto Frames = PlacesByFrame(*R.S);
        const TFlashVisualObject* Block = nullptr;
        for (std::size_t I = 0; I < C.Degrees.size(); ++I) {
            ASSERT_EQ(Frames[I].size(), 1u);
            const TFlashPlaceObject* P = Frames[I][0];
            // Remembers the object of the first frame; every later frame must place that same
            // object again, so the effect turns one block instead of making a copy per frame.
            if (!Block)
                Block = P->Object();
            EXPECT_EQ(P->Object(), Block);
            EXPECT_EQ(P->Depth(), 1);
            EXPECT_FLOAT_EQ(P->Rotation(), C.Degrees[I]);
            // Depth 1 is empty on the first frame, so nothing is removed there. Each later
            // placement has to remove its predecessor at the same depth.
            EXPECT_EQ(P->RemoveDepth(), I > 0);
            EXPECT_FALSE(P->HasTranslate());
            EXPECT_FALSE(P->HasScale());
        }
        // The size is worked out separately from the same parameters. With n = 0 no frame is
        // checked, but the effect must still report this size.
        const TGPSizeF Static = TBaseTextEffect(R.F.Param).CalStaticTextSize();
        EXPECT_EQ(R.Size.Width, Static.Width);
        EXPECT_EQ(R.Size.Height, Static.Height);
    }
}

TEST(SnapWink, BlinksWithHalfPeriodFloorOfRateTimesPointThree) {
    struct Case {
        double FPS;
        std::uint32_t K;
    };
    // K is the length of half a blink, floor(FPS * 0.3). At 12 fps 3.6 gives 3, where rounding
    // would give 4; at 25 fps 7.5 gives 7; at 3 fps 0.9 gives 0, a blink without frames.
    const std::vector<Case> Cases = {{8, 2},  {10, 3}, {12, 3}, {15, 4},  {20, 6},
                                     {24, 7}, {25, 7}, {30, 9}, {60, 18}, {3, 0}};
    for (const Case& C : Cases) {
        SCOPED_TRACE(::testing::Message() << C.FPS << " fps");
        const int N = static_cast<int>(C.FPS * 2); // two seconds
        SnapRun R(u"Wink", N, &TTextEffectObject::Snap_Wink, C.FPS);
        EXPECT_EQ(R.S->GetFrameCount(), N);
        // The outer sprite places the clip once and holds it for all N frames in a single block;
        // the blinking happens inside the clip.
        ASSERT_EQ(R.S->Blocks().size(), 1u);
        const TFlashPlaceObject* ClipPlace = PlaceAt(*R.S, 0, 1);
        ASSERT_NE(ClipPlace, nullptr);
        const auto* Clip = dynamic_cast<const TFlashSprite*>(ClipPlace->Object());
        ASSERT_NE(Clip, nullptr);

        EXPECT_EQ(Clip->GetFrameCount(), static_cast<std::int32_t>(2 * C.K));
        const auto& Blocks = Clip->Blocks();
        // With K = 0 neither half closes a block, so all records stay in the open block. That is
        // why the open block is read as well before the records are counted.
        EXPECT_EQ(Blocks.size(), C.K > 0 ? 2u : 0u);
        std::vector<const TTimelineRecord*> Records; // both halves, whether shown or not
        for (const TFrameBlock& B : Blocks) {
            EXPECT_EQ(B.Count, C.K);
            EXPECT_TRUE(B.Actions == nullptr || !B.Actions->HasStop()) << "the clip must loop";
            for (const TTimelineRecord& Rec : B.Records)
                Records.push_back(&Rec);
        }
        for (const TTimelineRecord& Rec : Clip->OpenBlock().Records)
            Records.push_back(&Rec);
        ASSERT_EQ(Records.size(), 3u);
        // The order is place, remove, place: the text without an alpha, its removal, then the same
        // text object with alpha 64.
        EXPECT_EQ(Records[0]->Kind, TTimelineRecord::TKind::Place);
        EXPECT_FALSE(Records[0]->Place->Alpha().has_value());
        EXPECT_EQ(Records[1]->Kind, TTimelineRecord::TKind::Remove);
        EXPECT_EQ(Records[1]->Depth, 1);
        ASSERT_EQ(Records[2]->Kind, TTimelineRecord::TKind::Place);
        EXPECT_EQ(Records[2]->Place->Alpha(), std::optional<std::uint8_t>(64));
        // The removal was already recorded separately, so the second placement must not ask for
        // one itself.
        EXPECT_FALSE(Records[2]->Place->RemoveDepth());
        EXPECT_EQ(Records[2]->Place->Object(), Records[0]->Place->Object());
        // Checks both sides of the switch. With K = 3, frames 0 to 2 are opaque and the dim half
        // starts on frame 3.
        if (C.K > 0) {
            EXPECT_EQ(PlaceAt(*Clip, 0, 1)->EffectiveAlpha(), 255);
            EXPECT_EQ(PlaceAt(*Clip, static_cast<std::int32_t>(C.K) - 1, 1)->EffectiveAlpha(), 255);
            EXPECT_EQ(PlaceAt(*Clip, static_cast<std::int32_t>(C.K), 1)->EffectiveAlpha(), 64);
        }
    }
}

TEST(SnapWink, ZeroInTimeGivesAnEmptyResultAndTheLongestTimeAllFrames) {
    SnapRun Zero(u"Wink", 0, &TTextEffectObject::Snap_Wink);
    EXPECT_EQ(Zero.S->GetFrameCount(), 0);
    EXPECT_NE(PlaceAt(*Zero.S, 0, 1), nullptr); // the clip is placed, no frame shown

    // The largest allowed frame count must come through in full, neither shortened nor rejected.
    SnapRun Long(u"Wink", kMaxTimelineFrames, &TTextEffectObject::Snap_Wink);
    EXPECT_EQ(Long.S->GetFrameCount(), kMaxTimelineFrames);
}

// ---------------------------------------------------------------- the letter sweep

TEST(SnapSweep, StepsFollowTheRoundedShareOfEachLetter) {
    struct Case {
        std::u16string Text;
        int Frames;
        std::vector<int> Lengths;
    };
    // Step ends are the rounded multiples of n / letters, with halves going to the even number,
    // and a length is the difference of two ends. For 12 frames and 5 letters the ends 2.4, 4.8,
    // 7.2, 9.6, 12 round to 2, 5, 7, 10, 12, which gives 2, 3, 2, 3, 2. For "Hilt" in 3 frames
    // 0.75, 1.5, 2.25, 3 round to 1, 2, 2, 3, so the third step has no frame. Rounding the ends
    // keeps the sum equal to n.
    const std::vector<Case> Cases = {
        {u"Hello", 12, {2, 3, 2, 3, 2}}, {u"Hi", 5, {2, 3}},         // 2.5 goes to 2
        {u"Hilt", 10, {2, 3, 3, 2}},     {u"Hilt", 3, {1, 1, 0, 1}}, // the third step never shows
        {u"Hello", 0, {0, 0, 0, 0, 0}},  {u"A", 7, {7}},
    };
    for (const NamedEffect& Effect : SweepEffects) {
        for (const Case& C : Cases) {
            SCOPED_TRACE(::testing::Message() << Effect.Name << ", n = " << C.Frames << ", "
                                              << C.Lengths.size() << " letters");
            SnapRun R(C.Text, C.Frames, Effect.Run);
            const auto Count = static_cast<std::int32_t>(C.Lengths.size());
            ASSERT_EQ(R.E->LetterCount(), Count);
            EXPECT_EQ(R.S->GetFrameCount(), C.Frames);

            // Each shown frame carries the placements of every step that ends
            // on it: a step of 0 frames is overwritten by the next one.
            std::vector<std::uint32_t> Blocks, Places;
            // Counts placements not yet shown. For lengths 1, 1, 0, 1 with 4 letters the blocks
            // carry 4, 4 and 8 placements, as the third step's 4 wait for the fourth step's frame.
            std::size_t Pending = 0;
            for (int L : C.Lengths) {
                Pending += static_cast<std::size_t>(Count);
                if (L > 0) {
                    Blocks.push_back(static_cast<std::uint32_t>(L));
                    Places.push_back(static_cast<std::uint32_t>(Pending));
                    Pending = 0;
                }
            }
            ASSERT_EQ(R.S->Blocks().size(), Blocks.size());
            for (std::size_t B = 0; B < Blocks.size(); ++B) {
                const TFrameBlock& Block = R.S->Blocks()[B];
                EXPECT_EQ(Block.Count, Blocks[B]);
                // Every letter is removed and placed anew; a letter placed as
                // it stood is counted, not kept.
                std::uint32_t Removes = Block.UnkeptReplacements;
                std::uint32_t Placed = Block.UnkeptReplacements;
                for (const TTimelineRecord& Rec : Block.Records)
                    (Rec.Kind == TTimelineRecord::TKind::Remove ? Removes : Placed) += 1;
                EXPECT_EQ(Placed, Places[B]);
                EXPECT_EQ(Removes, Places[B]);
            }
            // Whatever was recorded after the last shown frame stays in the open block. With n = 0
            // that is all five steps of five letters, 25 pairs or 50 records; where the last step
            // has frames it is nothing.
            EXPECT_EQ(R.S->OpenBlock().Records.size() + 2 * R.S->OpenBlock().UnkeptReplacements,
                      2 * Pending);
        }
    }
}

TEST(SnapSweep, ProfilesShapeEachLetterByItsDistanceFromTheSweptOne) {
    // Tells the check below how to read a profile value: as a vertical scale, as a downward shift,
    // or as a scale in both directions.
    enum class Look { Squash, Sink, Magnify };
    struct Profile {
        TEffect Run;
        Look Kind;
    };
    const Profile Wave{&TTextEffectObject::Snap_Wave, Look::Squash};
    const Profile Piano{&TTextEffectObject::Snap_Piano2, Look::Sink};
    const Profile Mag{&TTextEffectObject::Snap_Magnifier, Look::Magnify};
    const Profile Mag2{&TTextEffectObject::Snap_Magnifier2, Look::Magnify};
    struct Case {
        const char* What;
        Profile Effect;
        std::u16string Text;
        std::int32_t Step;
        // Wave and magnifiers: the scale; piano: the sink in line heights.
        std::vector<double> Values;
    };
    const double S6 = 1.0 / 6, S12 = 1.0 / 12;
    // The wave gives 0.2 to the swept letter, 0.5 and 0.8 to the letters one and two away, and 1
    // beyond. The piano sinks the swept letter by a sixth of the line height and only the letter
    // after it by a twelfth. The magnifiers scale the swept letter by 1.5, and the second also its
    // neighbours by 1.2. In the text of two lines only the five letters of the first line are
    // swept.
    const std::vector<Case> Cases = {
        {"wave, middle", Wave, u"Hello", 2, {0.8, 0.5, 0.2, 0.5, 0.8}},
        {"wave, cut off at the start", Wave, u"Hello", 0, {0.2, 0.5, 0.8, 1.0, 1.0}},
        {"wave, last letter", Wave, u"Hello", 4, {1.0, 1.0, 0.8, 0.5, 0.2}},
        {"wave, first line of two", Wave, u"Hello\r\nWorld, wide", 1, {0.5, 0.2, 0.5, 0.8, 1.0}},
        {"wave, one letter", Wave, u"A", 0, {0.2}},
        {"piano, middle", Piano, u"Hello", 2, {0, 0, S6, S12, 0}},
        {"piano, first", Piano, u"Hello", 0, {S6, S12, 0, 0, 0}},
        {"piano, last", Piano, u"Hello", 4, {0, 0, 0, 0, S6}},
        {"piano, one letter", Piano, u"A", 0, {S6}},
        {"magnifier, middle", Mag, u"Hello", 2, {1, 1, 1.5, 1, 1}},
        {"magnifier, one letter", Mag, u"W", 0, {1.5}},
        {"magnifier2, middle", Mag2, u"Hello", 2, {1, 1.2, 1.5, 1.2, 1}},
        {"magnifier2, first", Mag2, u"Hello", 0, {1.5, 1.2, 1, 1, 1}},
        {"magnifier2, last", Mag2, u"Hello", 4, {1, 1, 1, 1.2, 1.5}},
        {"magnifier2, a blank", Mag2, u"i m", 1, {1.2, 1.5, 1.2}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        const auto Count = static_cast<std::int32_t>(C.Values.size());
        // One frame per step, so that frame i shows step i.
        SnapRun R(C.Text, Count, C.Effect.Run);
        ASSERT_EQ(R.E->LetterCount(), Count);
        ASSERT_EQ(R.S->GetFrameCount(), Count);
        const TGPSizeF Static = TBaseTextEffect(R.F.Param).CalStaticTextSize();
        EXPECT_EQ(R.Size.Width, Static.Width);
        EXPECT_EQ(R.Size.Height, Static.Height);
        const double TH = R.E->GetTextH();
        // Coordinates have their origin at the centre of the text block and y grows downwards, so
        // the top edge is negative. The height is that of the whole text, not just of the swept
        // line.
        const double Top = -R.Size.Height / 2.0;
        for (std::int32_t J = 0; J < Count; ++J) {
            SCOPED_TRACE(::testing::Message() << "letter " << J);
            const TFlashPlaceObject* P = PlaceAt(*R.S, C.Step, static_cast<std::uint16_t>(J));
            ASSERT_NE(P, nullptr);
            EXPECT_EQ(P->Object(), R.E->Letters()[J]);
            // Letter positions count from the left edge of the block; subtracting half the width
            // moves them to the centred origin.
            const double X = -R.Size.Width / 2.0 + R.E->LetterPos()[J];
            const double V = C.Values[J];
            double SX = 1, SY = 1, TX = X, TY = Top;
            switch (C.Effect.Kind) {
            case Look::Squash: // bottom edge stays on the line
                // Scaling works from the letter's top, so the letter has to move down by the
                // height it loses. At 0.2 it moves by 0.8 * TH and its bottom edge is still at Top
                // + TH.
                SY = V;
                TY = Top + TH * (1 - V);
                break;
            case Look::Sink:
                TY = Top + TH * V;
                break;
            case Look::Magnify: { // the centre of the letter's box stays
                const double W = R.E->LetterWidths()[J];
                // A letter grows to the right and down from its top-left corner, so moving it back
                // by half of the added width and height keeps the centre in place.
                SX = SY = V;
                TX = X - W / 2 * (V - 1);
                TY = Top - TH / 2 * (V - 1);
                break;
            }
            }
            // A letter at its natural size must carry no scale at all, not a scale of 1. The
            // translation, in contrast, is required for every letter, since it holds its place in
            // the line.
            EXPECT_EQ(P->HasScale(), SX != 1 || SY != 1);
            EXPECT_FLOAT_EQ(P->ScaleX(), SX);
            EXPECT_FLOAT_EQ(P->ScaleY(), SY);
            ASSERT_TRUE(P->HasTranslate());
            EXPECT_FLOAT_EQ(P->TranslateX(), TX);
            EXPECT_FLOAT_EQ(P->TranslateY(), TY);
        }
    }
}

TEST(SnapSweep, MagnifierShiftsAQuarterOrATenthOfTheBox) {
    // The shifts in their plain form: w/4 and TH/4 at 1.5, w/10 and TH/10 at 1.2.
    SnapRun R(u"MoW", 3, &TTextEffectObject::Snap_Magnifier2);
    const double TH = R.E->GetTextH();
    const double Top = -R.Size.Height / 2.0;
    const auto X = [&](int J) { return -R.Size.Width / 2.0 + R.E->LetterPos()[J]; };
    const double W0 = R.E->LetterWidths()[0], W1 = R.E->LetterWidths()[1];
    ASSERT_GT(W0, W1); // "M" is wider than "o": a swapped width would show
    // Three letters in three frames make frame 0 the step of the first letter, so depth 0 holds
    // the letter at 1.5 and depth 1 its neighbour at 1.2.
    const TFlashPlaceObject* Big = PlaceAt(*R.S, 0, 0);
    const TFlashPlaceObject* Near = PlaceAt(*R.S, 0, 1);
    EXPECT_FLOAT_EQ(Big->TranslateX(), X(0) - W0 / 4);
    EXPECT_FLOAT_EQ(Big->TranslateY(), Top - TH / 4);
    EXPECT_FLOAT_EQ(Near->TranslateX(), X(1) - W1 / 10);
    EXPECT_FLOAT_EQ(Near->TranslateY(), Top - TH / 10);
}

TEST(SnapSweep, KeepsRecordsOnlyForLettersThatChange) {
    // 200 letters swept in 200 steps: every step removes and places all of
    // them (40,000 pairs), but only the few around the swept letter change.
    std::u16string Text;
    // The sum is promoted to int, hence the cast back to a character. The alphabet repeats every
    // 26 letters.
    for (int I = 0; I < 200; ++I)
        Text += static_cast<char16_t>(u'a' + I % 26);
    for (const NamedEffect& Effect : SweepEffects) {
        SCOPED_TRACE(Effect.Name);
        SnapRun R(Text, 200, Effect.Run);
        std::size_t Kept = R.S->OpenBlock().Records.size(), Unkept = 0;
        for (const TFrameBlock& B : R.S->Blocks()) {
            Kept += B.Records.size();
            Unkept += B.UnkeptReplacements;
        }
        // Nothing may get lost: kept records plus two for each unkept pair must give the full
        // 80,000.
        EXPECT_EQ(Kept + 2 * Unkept, 2u * 200 * 200);
        // Allows fewer than 20 kept records per step on average. The wave, the widest profile,
        // reaches two letters to each side, so moving on by one letter changes at most six
        // letters, or 12 records.
        EXPECT_LT(Kept, 20u * 200);
    }
}

TEST(SnapSweep, NoLettersGiveNoFrame) {
    for (const NamedEffect& Effect : SweepEffects) {
        SCOPED_TRACE(Effect.Name);
        // The first line is empty, so there is no letter to sweep, yet the text itself is not
        // empty and the layout does not fail. The reported size still covers the whole text.
        SnapRun R(u"\r\nabc", 12, Effect.Run);
        EXPECT_EQ(R.E->LetterCount(), 0);
        EXPECT_EQ(R.S->GetFrameCount(), 0);
        EXPECT_TRUE(R.S->OpenBlock().Records.empty());
        const TGPSizeF Static = TBaseTextEffect(R.F.Param).CalStaticTextSize();
        EXPECT_EQ(R.Size.Width, Static.Width);
        EXPECT_EQ(R.Size.Height, Static.Height);
    }
}

// ---------------------------------------------------------------- belch

TEST(SnapBelch, ClipsFollowTheFrameBudget) {
    struct Case {
        const char* What;
        std::u16string Text;
        int Frames;
        // D is the delay in frames from one letter to the next, M the frames left for each letter
        // once it starts, N the length of the squash and of the recover phase alike, and G the
        // length of the ghost phase.
        std::int32_t D, M, N, G;
    };
    // M is n - letters * D, and G is what two phases of N leave of M. The first row gives 36 - 5 *
    // 2 = 26 and 26 - 2 * 6 = 14.
    const std::vector<Case> Cases = {
        {"default time, five letters", u"Hello", 36, 2, 26, 6, 14},
        {"all together", u"Hello", 12, 0, 12, 2, 8},
        {"one letter", u"A", 12, 4, 8, 1, 6},
        {"M below 5: ghost only", u"Hi", 4, 0, 4, 0, 4},
        {"M of 1", u"A", 1, 0, 1, 0, 1},
        {"n = 0", u"Hello", 0, 0, 0, 0, 0},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        SnapRun R(C.Text, C.Frames, &TTextEffectObject::Snap_Belch);
        const std::int32_t Count = R.E->LetterCount();
        // Guards the table itself: M has to agree with the letter count the effect really found.
        ASSERT_EQ(C.M, C.Frames - Count * C.D);
        EXPECT_EQ(R.S->GetFrameCount(), C.Frames);
        // The index is one past the last frame, so this reads the state left behind after the
        // timeline has ended.
        EXPECT_TRUE(R.S->DisplayListAt(C.Frames).empty()) << "every clip is removed at the end";
        const double TH = R.E->GetTextH();

        for (std::int32_t I = 0; I < Count; ++I) {
            SCOPED_TRACE(::testing::Message() << "letter " << I);
            // All clips land on the first frame, clip i at depth i (with n = 0
            // they are removed within that unshown frame).
            const auto Depth = static_cast<std::uint16_t>(I);
            const TFlashPlaceObject* ClipPlace = FirstPlaceRecord(*R.S, Depth);
            ASSERT_NE(ClipPlace, nullptr);
            if (C.Frames > 0) {
                EXPECT_EQ(PlaceAt(*R.S, 0, Depth), ClipPlace);
            }
            // The clip sits at the origin; the letter's position is set on the placements inside
            // the clip.
            EXPECT_FALSE(ClipPlace->HasTranslate());
            const auto* Clip = dynamic_cast<const TFlashSprite*>(ClipPlace->Object());
            ASSERT_NE(Clip, nullptr);

            const std::int32_t Wait = C.D * I;
            // The extra frame is the one that stops the clip. In the first case letter 4 waits 8
            // frames, so its clip has 8 + 26 + 1 = 35.
            EXPECT_EQ(Clip->GetFrameCount(), Wait + C.M + 1);
            EXPECT_TRUE(RecordsInOneRoom(*Clip)) << "the clip's room is taken at once";
            // The waiting letter is placed at depth 0 even when the wait is 0 frames long. The
            // three phases then each use a depth of their own with one placement per frame.
            EXPECT_EQ(CountPlaces(*Clip, 0), 1);
            EXPECT_EQ(CountPlaces(*Clip, 1), C.N);
            EXPECT_EQ(CountPlaces(*Clip, 2), C.N);
            EXPECT_EQ(CountPlaces(*Clip, 3), C.G);
            // The phases follow each other without a gap. In the first case letter 1 waits 2
            // frames, is squashed from frame 2, recovers from frame 8 and has its ghost from frame
            // 14.
            if (C.N > 0) {
                EXPECT_EQ(FirstPlaceFrame(*Clip, 1), Wait);
                EXPECT_EQ(FirstPlaceFrame(*Clip, 2), Wait + C.N);
            }
            if (C.G > 0) {
                EXPECT_EQ(FirstPlaceFrame(*Clip, 3), Wait + 2 * C.N);
            }
            // Without a stop on the final frame the clip would start again while the result sprite
            // still shows it. The stop has a block of its own, one frame long.
            const TFrameBlock& Last = Clip->Blocks().back();
            ASSERT_NE(Last.Actions, nullptr);
            EXPECT_TRUE(Last.Actions->HasStop());
            EXPECT_EQ(Last.Count, 1u);

            // The stop frame: the letter at rest (none when there was no
            // recover phase) and the ghost gone.
            const TDisplayList End = Clip->DisplayListAt(Clip->GetFrameCount() - 1);
            EXPECT_EQ(End.count(0), 0u);
            EXPECT_EQ(End.count(1), 0u);
            EXPECT_EQ(End.count(2), C.N > 0 ? 1u : 0u);
            if (C.N > 0) {
                EXPECT_FLOAT_EQ(End.at(2).Place->ScaleX(), 1.0f);
                EXPECT_FLOAT_EQ(End.at(2).Place->ScaleY(), 1.0f);
                EXPECT_FLOAT_EQ(End.at(2).Place->TranslateY(), static_cast<float>(TH / 2));
            }
            // The ghost is still in the display list on the stop frame. It cannot be seen because
            // its alpha has reached 0, at the end of a rise of three line heights from TH / 2 to
            // -2.5 * TH.
            if (C.G > 0) {
                ASSERT_EQ(End.count(3), 1u);
                EXPECT_EQ(End.at(3).Place->EffectiveAlpha(), 0);
                EXPECT_FLOAT_EQ(End.at(3).Place->TranslateY(), static_cast<float>(-2.5 * TH));
            }
        }
        // The last letter's ghost ends on frame n - D (counting from 1).
        if (Count > 0 && C.G > 0) {
            // Start of the last letter plus its M frames, in the first case 2 * 4 + 26 = 34 = 36 -
            // 2.
            EXPECT_EQ(C.D * (Count - 1) + C.M, C.Frames - C.D);
        }
    }
}

TEST(SnapBelch, SquashRecoverAndGhostStepToTheirEnds) {
    // n = 12, five letters: N = 2, G = 8, all letters together.
    SnapRun R(u"Hello", 12, &TTextEffectObject::Snap_Belch);
    const double TH = R.E->GetTextH();
    // With a delay of 0 all clips have the same timing, so one letter is enough. One away from the
    // start of the line also shows a wrong horizontal position.
    const std::int32_t I = 3;
    const auto* Clip = dynamic_cast<const TFlashSprite*>(
        PlaceAt(*R.S, 0, static_cast<std::uint16_t>(I))->Object());
    ASSERT_NE(Clip, nullptr);
    const auto Frames = PlacesByFrame(*Clip);
    const float X = static_cast<float>(R.E->LetterPos()[I] - R.Size.Width / 2.0);
    struct Expect {
        std::uint16_t Depth;
        float SX, SY, Y;
        int Alpha; // -1: none set
        bool Replace;
    };
    const float Rest = static_cast<float>(TH / 2);
    // J runs from 1 to G = 8. Each step rises by 3/8 of the line height, so step 4 is at -TH and
    // step 8 at -2.5 * TH.
    const auto GhostY = [&](int J) { return static_cast<float>(TH / 2 - 3 * TH * J / 8); };
    // With N = 2 the squash goes from (1, 1) to (2, 0) in two equal steps and the recover goes
    // back the same way. The ghost's alpha is 255 * (1 - J / 8) rounded: 223.125 gives 223 and
    // 95.625 gives 96. The first placement of each phase finds its depth empty and replaces
    // nothing.
    const std::vector<Expect> Expected = {
        {1, 1.5f, 0.5f, Rest, -1, false}, {1, 2.0f, 0.0f, Rest, -1, true},
        {2, 1.5f, 0.5f, Rest, -1, false}, {2, 1.0f, 1.0f, Rest, -1, true},
        {3, 1, 1, GhostY(1), 223, false}, {3, 1, 1, GhostY(2), 191, true},
        {3, 1, 1, GhostY(3), 159, true},  {3, 1, 1, GhostY(4), 128, true}, // 127.5 goes to 128
        {3, 1, 1, GhostY(5), 96, true},   {3, 1, 1, GhostY(6), 64, true},
        {3, 1, 1, GhostY(7), 32, true},   {3, 1, 1, GhostY(8), 0, true},
    };
    // Twelve frames of phases plus the stop frame.
    ASSERT_EQ(Frames.size(), Expected.size() + 1);
    for (std::size_t F = 0; F < Expected.size(); ++F) {
        SCOPED_TRACE(::testing::Message() << "frame " << F);
        const Expect& E = Expected[F];
        // Frame 0 also holds the waiting placement at depth 0, removed at once.
        const TFlashPlaceObject* P = Frames[F].back();
        EXPECT_EQ(P->Object(), R.E->Letters()[I]);
        EXPECT_EQ(P->Depth(), E.Depth);
        EXPECT_FLOAT_EQ(P->ScaleX(), E.SX);
        EXPECT_FLOAT_EQ(P->ScaleY(), E.SY);
        EXPECT_FLOAT_EQ(P->TranslateX(), X);
        EXPECT_FLOAT_EQ(P->TranslateY(), E.Y);
        EXPECT_EQ(P->RemoveDepth(), E.Replace);
        if (E.Alpha < 0)
            EXPECT_FALSE(P->Alpha().has_value());
        else
            EXPECT_EQ(P->Alpha(), std::optional<std::uint8_t>(E.Alpha));
    }
    // The squash is taken away before the recover starts.
    EXPECT_EQ(Clip->DisplayListAt(2).count(1), 0u);
    EXPECT_EQ(PlaceAt(*Clip, 4, 2), Frames[3].back()); // the letter at rest under the ghost
}

TEST(SnapBelch, StaggerStartsTheLettersFromLeftToRight) {
    // n = 36, five letters: the squashes start on frames 1, 3, 5, 7 and 9.
    SnapRun R(u"Hello", 36, &TTextEffectObject::Snap_Belch);
    for (std::int32_t I = 0; I < 5; ++I) {
        const auto* Clip = dynamic_cast<const TFlashSprite*>(
            PlaceAt(*R.S, 0, static_cast<std::uint16_t>(I))->Object());
        // The delay is 2 frames here, so letter 3 waits on frames 0 to 5 and is squashed from
        // frame 6.
        const std::int32_t Start = 2 * I; // 0-based
        // The first letter has no waiting frame to look at, as its squash begins on frame 0.
        if (Start > 0) {
            const TFlashPlaceObject* Waiting = PlaceAt(*Clip, Start - 1, 0);
            ASSERT_NE(Waiting, nullptr);
            EXPECT_FALSE(Waiting->HasScale());
            EXPECT_FLOAT_EQ(Waiting->TranslateY(), static_cast<float>(R.E->GetTextH() / 2));
        }
        // The waiting letter has to leave on the very frame the squash begins, otherwise the
        // letter would be shown twice.
        EXPECT_EQ(PlaceAt(*Clip, Start, 0), nullptr);
        ASSERT_NE(PlaceAt(*Clip, Start, 1), nullptr);
    }
}

TEST(SnapBelch, NoLettersKeepTheDurationWithNothingShown) {
    SnapRun R(u"\r\nabc", 12, &TTextEffectObject::Snap_Belch);
    EXPECT_EQ(R.E->LetterCount(), 0);
    // Unlike the sweep effects, which give no frame without letters, this one keeps its full
    // duration. The loop runs to 12 inclusive to cover the state after the last frame too.
    EXPECT_EQ(R.S->GetFrameCount(), 12);
    for (std::int32_t F = 0; F <= 12; ++F)
        EXPECT_TRUE(R.S->DisplayListAt(F).empty());
    const TGPSizeF Static = TBaseTextEffect(R.F.Param).CalStaticTextSize();
    EXPECT_EQ(R.Size.Width, Static.Width);
    EXPECT_EQ(R.Size.Height, Static.Height);
}

// ---------------------------------------------------------------- set-up of every snap effect

TEST(SnapSetUp, EachEffectBuildsItsObjectsInItsOwnOrder) {
    // What each effect creates in the movie, in creation order, and which
    // letter layout it makes: the layout's letters sit at y = 0 (top-left
    // origin) or at y = -TH (bottom-left origin), with or without widths.
    enum class Layout { None, TopLeft, BottomLeft };
    enum class First { Result, Letters };
    struct Case {
        const char* Name;
        TEffect Run;
        Layout Letters;
        bool WithWidths;
        First Made; // which comes first: the result sprite or the letters
    };
    const Case Cases[] = {
        {"Snap_Rotate", &TTextEffectObject::Snap_Rotate, Layout::None, false, First::Result},
        {"Snap_Wink", &TTextEffectObject::Snap_Wink, Layout::None, false, First::Result},
        {"Snap_Wave", &TTextEffectObject::Snap_Wave, Layout::TopLeft, false, First::Letters},
        {"Snap_Piano2", &TTextEffectObject::Snap_Piano2, Layout::TopLeft, false, First::Letters},
        {"Snap_Magnifier", &TTextEffectObject::Snap_Magnifier, Layout::TopLeft, true,
         First::Letters},
        {"Snap_Magnifier2", &TTextEffectObject::Snap_Magnifier2, Layout::TopLeft, true,
         First::Letters},
        {"Snap_Belch", &TTextEffectObject::Snap_Belch, Layout::BottomLeft, false, First::Result},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        SnapRun R(u"Hi", 4, C.Run);
        std::vector<const TFlashText*> Texts;
        std::vector<const TFlashSprite*> Sprites;
        // The objects are sorted by type but keep the movie's order, so the first sprite and the
        // first text can be compared by creation index.
        for (const auto& Obj : R.F.Movie->Objects()) {
            if (const auto* T = dynamic_cast<const TFlashText*>(Obj.get()))
                Texts.push_back(T);
            if (const auto* S = dynamic_cast<const TFlashSprite*>(Obj.get()))
                Sprites.push_back(S);
        }
        ASSERT_FALSE(Sprites.empty());

        if (C.Letters == Layout::None) {
            // The whole block: one centred line, made after the result sprite
            // (and, for the wink, after its blink clip as well).
            ASSERT_EQ(Texts.size(), 1u);
            EXPECT_EQ(Texts[0]->Alignment(), 2);
            EXPECT_EQ(Sprites[0], R.S);
            EXPECT_LT(Sprites.back()->CreationIndex(), Texts[0]->CreationIndex());
            // Only the wink makes a second sprite, and that one must be the clip placed inside the
            // result.
            if (C.Run == &TTextEffectObject::Snap_Wink) {
                ASSERT_EQ(Sprites.size(), 2u);
                EXPECT_EQ(PlaceAt(*R.S, 0, 1)->Object(), Sprites[1]);
            }
            continue;
        }
        // Letter effects build no static block: every text is a letter.
        ASSERT_EQ(R.E->LetterCount(), 2);
        ASSERT_EQ(Texts.size(), 2u);
        EXPECT_EQ(R.E->LetterWidths().size(), C.WithWidths ? 2u : 0u);
        // The two layouts differ only in where a letter hangs from: with the bottom-left origin
        // the text is raised by its own height, so scaling works from the bottom edge.
        const double LetterY = C.Letters == Layout::TopLeft ? 0.0 : -R.E->GetTextH();
        for (std::size_t I = 0; I < Texts.size(); ++I) {
            EXPECT_EQ(Texts[I], R.E->Letters()[I]);
            EXPECT_EQ(Texts[I]->Alignment(), 0);
            EXPECT_EQ(Texts[I]->Y(), LetterY);
        }
        // Holds for the belch as well: its clips for the letters are sprites too, but they come
        // after the result sprite.
        EXPECT_EQ(Sprites[0], R.S);
        // Compares with the nearest letter on each side: a result made first must precede the
        // first letter, one made later must follow the last.
        if (C.Made == First::Result)
            EXPECT_LT(R.S->CreationIndex(), Texts.front()->CreationIndex());
        else
            EXPECT_GT(R.S->CreationIndex(), Texts.back()->CreationIndex());
    }
}

TEST(SnapSetUp, AnEmptyTextFailsInTheLayoutWithOnlyThePianoHavingReadTheLineHeight) {
    // The size of an empty text needs no font and the layout fails before it
    // needs one; only the piano reads the line height (its key depth) first,
    // which registers the font.
    struct Case {
        const char* Name;
        TEffect Run;
        std::size_t Fonts;
    };
    const Case Cases[] = {
        {"Snap_Wave", &TTextEffectObject::Snap_Wave, 0},
        {"Snap_Piano2", &TTextEffectObject::Snap_Piano2, 1},
        {"Snap_Magnifier", &TTextEffectObject::Snap_Magnifier, 0},
        {"Snap_Magnifier2", &TTextEffectObject::Snap_Magnifier2, 0},
        {"Snap_Belch", &TTextEffectObject::Snap_Belch, 0},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        // SnapRun cannot be used here. The effect would throw inside its constructor and take the
        // fixture along, while the font count has to be read afterwards.
        EffectFixture F(u"", 12.0);
        F.Frames(12, 0, 0);
        TTextEffectObject E(F.Param);
        TGPSizeF Size = MakeSize(-1, -1);
        EXPECT_THROW((E.*C.Run)(Size), EStringListError);
        EXPECT_EQ(F.Movie->FontCount(), C.Fonts);
    }
}

// ---------------------------------------------------------------- framed by static text

TEST(SnapComposition, EverySnapEffectIsFramedByTheStaticBlock) {
    const std::int32_t Ids[] = {10, 11, 12, 13, 18, 20, 24};
    for (std::int32_t Id : Ids) {
        SCOPED_TRACE(::testing::Message() << "id " << Id);
        EffectFixture F(u"Snap it", 12.0);
        F.Param.InTime = 1.0; // 12 frames
        TGPSizeF Size = MakeSize(-1, -1);
        // The two times, in seconds, are the static text before and after the effect. At 12 fps
        // they give 12 and 6 frames around the effect's 12, 30 in all.
        TFlashSprite* C = TKiroTextManager::MakeSnapEffect(Id, F.Param, 1.0, 0.5, Size);
        ASSERT_EQ(C->GetFrameCount(), 12 + 12 + 6);
        EXPECT_GT(Size.Width, 0);

        // Each part has its own depth: the text before at 1 from frame 0, the effect at 2 from
        // frame 12, the text after at 3 from frame 24.
        const TFlashPlaceObject* Before = PlaceAt(*C, 0, 1);
        const TFlashPlaceObject* Effect = PlaceAt(*C, 12, 2);
        const TFlashPlaceObject* After = PlaceAt(*C, 24, 3);
        ASSERT_TRUE(Before && Effect && After);
        // Both static parts place the same text object, so it is built only once.
        EXPECT_EQ(After->Object(), Before->Object());
        const auto* E = dynamic_cast<const TFlashSprite*>(Effect->Object());
        ASSERT_NE(E, nullptr);
        EXPECT_EQ(E->GetFrameCount(), 12);

        for (std::int32_t Frame = 0; Frame < 30; ++Frame) {
            SCOPED_TRACE(::testing::Message() << "frame " << Frame);
            const TDisplayList List = C->DisplayListAt(Frame);
            // Exactly one entry on every frame means that the parts neither overlap nor leave an
            // empty frame at the two joins.
            ASSERT_EQ(List.size(), 1u);
            const std::uint16_t Depth = Frame < 12 ? 1 : Frame < 24 ? 2 : 3;
            ASSERT_EQ(List.count(Depth), 1u);
            if (Depth == 2) {
                EXPECT_EQ(List.at(2).StartFrame, 12); // the effect plays from its first frame
            }
        }
    }
}
