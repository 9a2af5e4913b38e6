// The whole-text effects: the recorded timelines and what a player shows at
// chosen frames, in the installed DejaVu Sans.
#include "EffectTestSupport.h"

#include "../../src/effects/MaskGeometry.h"

#include <cmath>
#include <set>
#include <string>

using namespace kirotext;
using namespace kirotext::testing;

namespace {

using TEffect = TFlashSprite* (TTextEffectObject::*)(TGPSizeF&);

// Pairs the recorded sprite with the size the effect wrote back through its reference argument.
// The sprite pointer does not own anything, and the tests use it after the effect object is gone,
// so the fixture has to stay alive while a TRun is in use.
struct TRun {
    TFlashSprite* Sprite;
    TGPSizeF Size;
};

// Calls the effect through a member pointer, so one table row can name any of the whole-text
// effects. Size starts at -1 by -1, a value no real block has, so an effect that forgot to set it
// fails the tests that look at R.Size.
TRun RunEffect(EffectFixture& F, TEffect Effect) {
    TTextEffectObject E(F.Param);
    TGPSizeF Size = MakeSize(-1, -1);
    TFlashSprite* Sprite = (E.*Effect)(Size);
    return TRun{Sprite, Size};
}

// Reduces the display list of one frame, counted from 0, to its keys. Comparing the whole set also
// catches leftovers: a copy that was never taken off shows up as an extra depth.
std::set<std::uint16_t> DepthsAt(const TFlashSprite& S, std::int32_t Frame) {
    std::set<std::uint16_t> Result;
    for (const auto& [Depth, Item] : S.DisplayListAt(Frame))
        Result.insert(Depth);
    return Result;
}

// Filters the movie's objects by dynamic type and keeps the movie's order. The pointers are
// borrowed from the movie, and a class derived from T counts as a T.
template <class T> std::vector<const T*> ObjectsOf(const TFlashMovie& Movie) {
    std::vector<const T*> Result;
    for (const auto& Obj : Movie.Objects())
        if (const T* Typed = dynamic_cast<const T*>(Obj.get()))
            Result.push_back(Typed);
    return Result;
}

// An empty sprite: what the static text block of an empty text is.
bool IsEmptySprite(const TFlashVisualObject* Obj) {
    // A null Obj or an object of another class gives a null S and so false. Both the closed blocks
    // and the still open one must be empty, since records after the last ShowFrame sit only in the
    // open block.
    const auto* S = dynamic_cast<const TFlashSprite*>(Obj);
    return S && S->Blocks().empty() && S->OpenBlock().Records.empty();
}

// Name labels the failure trace and is also compared as text by the empty-text test to leave out
// TypeWriter, so renaming that row changes which effects run there.
struct TNamedEffect {
    const char* Name;
    TEffect Effect;
};

// An effect missing from this table is not covered by the empty-text test, which takes its effects
// from here.
const std::vector<TNamedEffect> kAllEffects = {
    {"None", &TTextEffectObject::None},
    {"Fade", &TTextEffectObject::Fade},
    {"ZoomOut", &TTextEffectObject::ZoomOut},
    {"Rotate", &TTextEffectObject::Rotate},
    {"FlyFromLeft", &TTextEffectObject::FlyFromLeft},
    {"FlyFromRight", &TTextEffectObject::FlyFromRight},
    {"UniteH", &TTextEffectObject::UniteH},
    {"UniteV", &TTextEffectObject::UniteV},
    {"WindowBlind", &TTextEffectObject::WindowBlind},
    {"Box", &TTextEffectObject::Box},
    {"TypeWriter", &TTextEffectObject::TypeWriter},
};

const std::vector<int> kFadeOut4 = {191, 128, 64, 0};

} // namespace

// ------------------------------------------------------------ None

TEST(WholeTextNone, ShowsTheBlockForAllFramesInOneCall) {
    EffectFixture F(u"Hello");
    F.Frames(2, 3, 4);
    TRun R = RunEffect(F, &TTextEffectObject::None);
    ASSERT_EQ(R.Sprite->Blocks().size(), 1u);
    // The 2 + 3 + 4 frames are recorded as one block with a repeat count of 9, not as nine blocks
    // of one frame.
    EXPECT_EQ(R.Sprite->Blocks()[0].Count, 9u);
    EXPECT_EQ(R.Sprite->GetFrameCount(), 9);
    // Frame 8 is the last of the nine, so this shows that the plain placement lasts through the
    // out phase, with no fade added.
    const TFlashPlaceObject* Last = PlaceAt(*R.Sprite, 8, 1);
    ASSERT_NE(Last, nullptr);
    EXPECT_FALSE(Last->HasTranslate() || Last->HasScale() || Last->Alpha());
}

// ------------------------------------- Fade, ZoomOut, Rotate: in phase

TEST(WholeTextTransformIn, InFramesThenHoldThenFadeOut) {
    // The vectors are indexed by in frame, so a filled one needs N1 entries. An empty one demands
    // that the property is absent from the placement, which differs from its neutral value such as
    // alpha 255 or scale 1.
    struct Case {
        const char* Name;
        TEffect Effect;
        int N1;
        std::vector<int> Alphas;    // empty: no alpha set
        std::vector<float> Scales;  // empty: no scale set
        std::vector<float> Degrees; // empty: no rotation set
    };
    // The quotients are formed in long double and rounded to 32 bits once. The scales are compared
    // exactly below, so a second rounding could move the last bit and fail the test.
    const float Third = static_cast<float>(1.0L / 3), TwoThirds = static_cast<float>(2.0L / 3);
    const std::vector<Case> Cases = {
        {"Fade 4", &TTextEffectObject::Fade, 4, {64, 128, 191, 255}, {}, {}},
        {"Fade 5", &TTextEffectObject::Fade, 5, {51, 102, 153, 204, 255}, {}, {}},
        // Halves go to the even neighbour: 25.5, 76.5, 127.5, 178.5, 229.5.
        {"Fade 10",
         &TTextEffectObject::Fade,
         10,
         {26, 51, 76, 102, 128, 153, 178, 204, 230, 255},
         {},
         {}},
        {"ZoomOut 4",
         &TTextEffectObject::ZoomOut,
         4,
         {64, 128, 191, 255},
         {1.75f, 1.5f, 1.25f, 1.0f},
         {}},
        // 2 - 2/3 rounded once to 32 bits, not 2 minus a 32-bit 2/3.
        {"ZoomOut 3",
         &TTextEffectObject::ZoomOut,
         3,
         {85, 170, 255},
         {static_cast<float>(5.0L / 3), static_cast<float>(4.0L / 3), 1.0f},
         {}},
        {"ZoomOut 1", &TTextEffectObject::ZoomOut, 1, {255}, {1.0f}, {}},
        {"Rotate 4",
         &TTextEffectObject::Rotate,
         4,
         {},
         {0.25f, 0.5f, 0.75f, 1.0f},
         {90, 180, 270, 360}},
        {"Rotate 3", &TTextEffectObject::Rotate, 3, {}, {Third, TwoThirds, 1.0f}, {120, 240, 360}},
        {"Rotate 1", &TTextEffectObject::Rotate, 1, {}, {1.0f}, {360}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        EffectFixture F(u"Hello");
        // Only the in count varies. Two hold frames and four out frames stay fixed, which gives
        // the N1 + 6 total and lets kFadeOut4 serve all cases.
        F.Frames(C.N1, 2, 4);
        TRun R = RunEffect(F, C.Effect);
        ASSERT_EQ(R.Sprite->GetFrameCount(), C.N1 + 6);
        for (int I = 0; I < C.N1; ++I) {
            SCOPED_TRACE(::testing::Message() << "in frame " << I);
            EXPECT_EQ(DepthsAt(*R.Sprite, I), std::set<std::uint16_t>{1});
            const TFlashPlaceObject* P = PlaceAt(*R.Sprite, I, 1);
            // The first placement finds depth 1 empty. Later ones carry the flag that replaces
            // what stands there, so no separate removal record is needed.
            EXPECT_EQ(P->RemoveDepth(), I > 0);
            EXPECT_FALSE(P->HasTranslate());
            if (C.Alphas.empty())
                EXPECT_FALSE(P->Alpha());
            else
                EXPECT_EQ(P->Alpha(), std::optional<std::uint8_t>(C.Alphas[I]));
            // Asserted rather than expected, because the values read next mean something only when
            // the placement has a scale.
            ASSERT_EQ(P->HasScale(), !C.Scales.empty());
            if (!C.Scales.empty()) {
                EXPECT_EQ(P->ScaleX(), C.Scales[I]);
                EXPECT_EQ(P->ScaleY(), C.Scales[I]);
            }
            ASSERT_EQ(P->HasRotate(), !C.Degrees.empty());
            if (!C.Degrees.empty()) {
                // The last frame is expected at 360 degrees as computed, not folded back to 0.
                EXPECT_EQ(P->Rotation(), C.Degrees[I]);
            }
        }
        // Hold: the last in placement stands on.
        const TFlashPlaceObject* LastIn = PlaceAt(*R.Sprite, C.N1 - 1, 1);
        // Compares pointers, not values: the hold must show the very placement of the last in
        // frame, so recording an equal one anew would fail.
        for (int I = C.N1; I < C.N1 + 2; ++I)
            EXPECT_EQ(PlaceAt(*R.Sprite, I, 1), LastIn);
        // Out: only the fading copy above it, at natural size.
        for (int I = 0; I < 4; ++I) {
            // Out frames follow N1 in frames and two hold frames. With N1 = 4 they are frames 6 to
            // 9.
            const int Frame = C.N1 + 2 + I;
            EXPECT_EQ(DepthsAt(*R.Sprite, Frame), std::set<std::uint16_t>{2});
            const TFlashPlaceObject* P = PlaceAt(*R.Sprite, Frame, 2);
            EXPECT_EQ(P->Alpha(), std::optional<std::uint8_t>(kFadeOut4[I]));
            EXPECT_FALSE(P->HasScale() || P->HasRotate());
        }
    }
}

// ------------------------------------------------------------- fly

TEST(WholeTextFly, SlidesInByTheStageAndBlockHalvesAndOnOut) {
    // Direction is a long double so that the expected positions are worked out in that precision
    // and rounded to float just once, at the end.
    struct Case {
        const char* Name;
        TEffect Effect;
        long double Direction; // +1 moves right, -1 left
        std::int32_t Stage;
    };
    const std::vector<Case> Cases = {
        {"FlyFromLeft", &TTextEffectObject::FlyFromLeft, 1, 400},
        {"FlyFromRight", &TTextEffectObject::FlyFromRight, -1, 400},
        {"FlyFromLeft, wide stage", &TTextEffectObject::FlyFromLeft, 1, 640},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        EffectFixture F(u"Hello", 12, C.Stage);
        // The in phase is frames 0 to 4, the hold 5 and 6, the out phase 7 to 11.
        F.Frames(5, 2, 5);
        TRun R = RunEffect(F, C.Effect);
        // With a width of 0 the formula below would still hold but would no longer show that half
        // the block is part of the travel.
        ASSERT_GT(R.Size.Width, 0);
        // The travel takes a centred block from just outside the stage to its place: half the
        // stage plus half the block. A 100-pixel block on a 400-pixel stage gives 200 + 50 = 250.
        const long double D = C.Stage / 2.0L + R.Size.Width / 2.0L;
        ASSERT_EQ(R.Sprite->GetFrameCount(), 12);
        const auto Blocks = R.Sprite->Blocks();
        for (int I = 1; I <= 5; ++I) {
            SCOPED_TRACE(::testing::Message() << "in frame " << I);
            EXPECT_EQ(DepthsAt(*R.Sprite, I - 1), std::set<std::uint16_t>{1});
            const TFlashPlaceObject* P = PlaceAt(*R.Sprite, I - 1, 1);
            // Unlike Fade, the fly effects write a removal record of their own, so the placement
            // must not carry the replace flag as well.
            EXPECT_FALSE(P->RemoveDepth());
            // With D = 250 and direction +1, frame 1 is 50 - 250 = -200 and frame 5 is 250 - 250 =
            // 0. Keep this order of operations, since the comparison is exact to the last bit of
            // the float.
            EXPECT_EQ(P->TranslateX(), static_cast<float>(C.Direction * (I * D / 5 - D)));
            EXPECT_EQ(P->TranslateY(), 0.0f);
            // Each frame takes the placement before away and places anew.
            const auto& Records = Blocks[I - 1].Records;
            // Frame 1 has nothing to take away and so holds the placement alone. From frame 2 on
            // the removal has to come first, or it would take the new placement off again.
            ASSERT_EQ(Records.size(), I > 1 ? 2u : 1u);
            if (I > 1) {
                EXPECT_EQ(Records[0].Kind, TTimelineRecord::TKind::Remove);
            }
        }
        EXPECT_EQ(PlaceAt(*R.Sprite, 4, 1)->TranslateX(), 0.0f); // arrives exactly
        // Frame 6 is the last hold frame and must still show the placement of frame 4, by pointer.
        EXPECT_EQ(PlaceAt(*R.Sprite, 6, 1), PlaceAt(*R.Sprite, 4, 1));
        for (int I = 1; I <= 5; ++I) {
            SCOPED_TRACE(::testing::Message() << "out frame " << I);
            EXPECT_EQ(DepthsAt(*R.Sprite, 6 + I), std::set<std::uint16_t>{2});
            EXPECT_EQ(PlaceAt(*R.Sprite, 6 + I, 2)->TranslateX(),
                      static_cast<float>(C.Direction * (I * D / 5)));
        }
        EXPECT_EQ(PlaceAt(*R.Sprite, 11, 2)->TranslateX(), static_cast<float>(C.Direction * D));
        // The open block collects what is recorded after the last ShowFrame.
        EXPECT_TRUE(R.Sprite->OpenBlock().Records.empty()); // nothing removed at the end
    }
}

// An empty block has width 0, so a 500-pixel stage gives the travel 250 of a
// 100-pixel block on a 400-pixel stage.
TEST(WholeTextFly, TravelOfHalfTheStageForAnEmptyText) {
    // With D = 250 the steps are 50 pixels. The out list goes on from 0 in the same direction
    // instead of turning back.
    const std::vector<float> In = {-200, -150, -100, -50, 0};
    const std::vector<float> Out = {50, 100, 150, 200, 250};
    for (auto [Effect, Sign] : {std::pair{&TTextEffectObject::FlyFromLeft, 1.0f},
                                std::pair{&TTextEffectObject::FlyFromRight, -1.0f}}) {
        EffectFixture F(u"", 12, 500);
        // One hold frame puts the in phase at frames 0 to 4 and the out phase at 6 to 10.
        F.Frames(5, 1, 5);
        TRun R = RunEffect(F, Effect);
        for (int I = 0; I < 5; ++I) {
            // For FlyFromRight the last expected value is -1 * 0 = -0.0, which still equals 0.0
            // because floating-point equality ignores the sign of zero.
            EXPECT_EQ(PlaceAt(*R.Sprite, I, 1)->TranslateX(), Sign * In[I]);
            EXPECT_EQ(PlaceAt(*R.Sprite, 6 + I, 2)->TranslateX(), Sign * Out[I]);
        }
    }
}

// ----------------------------------------------------------- unite

TEST(WholeTextUnite, CopiesMeetAndPartAlongTheirAxis) {
    // Vertical picks the axis the copies move along, and with it the block and stage measure that
    // sets their travel.
    struct Case {
        const char* Name;
        TEffect Effect;
        bool Vertical;
    };
    const std::vector<Case> Cases = {
        {"UniteH", &TTextEffectObject::UniteH, false},
        {"UniteV", &TTextEffectObject::UniteV, true},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Two lines: the block is twice the line height.
        EffectFixture F(u"Hello\r\nWorld", 12, 400, 300);
        // Frames 0 to 3 are the in phase, frame 4 the hold and frames 5 to 8 the out phase.
        F.Frames(4, 1, 4);
        TRun R = RunEffect(F, C.Effect);
        // The near copy travels one block width, or two block heights.
        const long double Near = C.Vertical ? 2.0L * R.Size.Height : R.Size.Width;
        // The far copy travels the whole stage extent of its axis, whatever the size of the block.
        // The stage here is 400 by 300 so that mixing up the axes changes the result.
        const long double Stage = C.Vertical ? 300 : 400;
        // Returns the position on the moving axis and, as a side effect, checks that the other
        // axis stays at 0, so each call also guards against drift.
        auto Along = [&](const TFlashPlaceObject* P) {
            EXPECT_EQ(C.Vertical ? P->TranslateX() : P->TranslateY(), 0.0f);
            return C.Vertical ? P->TranslateY() : P->TranslateX();
        };
        ASSERT_EQ(R.Sprite->GetFrameCount(), 9);
        for (int I = 1; I <= 4; ++I) {
            SCOPED_TRACE(::testing::Message() << "in frame " << I);
            ASSERT_EQ(DepthsAt(*R.Sprite, I - 1), (std::set<std::uint16_t>{1, 2}));
            const TFlashPlaceObject* NearP = PlaceAt(*R.Sprite, I - 1, 1);
            const TFlashPlaceObject* FarP = PlaceAt(*R.Sprite, I - 1, 2);
            // The near copy comes from the negative side and the far one from the positive side.
            // On the 400-pixel axis the far copy stands at 300, 200, 100 and 0, so both reach 0
            // together in frame 4.
            EXPECT_EQ(Along(NearP), static_cast<float>(-(4 - I) / 4.0L * Near));
            EXPECT_EQ(Along(FarP), static_cast<float>((4 - I) / 4.0L * Stage));
            // Each copy replaces the one before it at its own depth, and the first pair finds both
            // depths empty.
            EXPECT_EQ(NearP->RemoveDepth(), I > 1);
            EXPECT_EQ(FarP->RemoveDepth(), I > 1);
            EXPECT_FALSE(NearP->Alpha() || FarP->Alpha());
        }
        // Hold: the near copy alone, at the block's place.
        EXPECT_EQ(DepthsAt(*R.Sprite, 4), std::set<std::uint16_t>{1});
        EXPECT_EQ(Along(PlaceAt(*R.Sprite, 4, 1)), 0.0f);
        for (int I = 1; I <= 4; ++I) {
            SCOPED_TRACE(::testing::Message() << "out frame " << I);
            // The out pair takes the fresh depths 3 and 4. Finding just these two also proves that
            // the held copy at depth 1 has been removed.
            ASSERT_EQ(DepthsAt(*R.Sprite, 4 + I), (std::set<std::uint16_t>{3, 4}));
            const TFlashPlaceObject* NearP = PlaceAt(*R.Sprite, 4 + I, 3);
            const TFlashPlaceObject* FarP = PlaceAt(*R.Sprite, 4 + I, 4);
            // Each copy goes back to the side it came from: after step 1 of 4 the near one is a
            // quarter of its travel to the negative side, the far one a quarter of the stage to
            // the positive side.
            EXPECT_EQ(Along(NearP), static_cast<float>(-I / 4.0L * Near));
            EXPECT_EQ(Along(FarP), static_cast<float>(I / 4.0L * Stage));
            EXPECT_EQ(NearP->Alpha(), std::optional<std::uint8_t>(kFadeOut4[I - 1]));
            EXPECT_EQ(FarP->Alpha(), std::optional<std::uint8_t>(kFadeOut4[I - 1]));
        }
        EXPECT_TRUE(R.Sprite->OpenBlock().Records.empty());
    }
}

TEST(WholeTextUnite, FarCopyPositionsForAStageOf400) {
    // With an empty block only the far copy moves: 300, 200, 100, 0.
    EffectFixture F(u"", 12, 400, 300);
    // Four in frames, no hold and one out frame, so the out phase is frame 4 alone.
    F.Frames(4, 0, 1);
    TRun R = RunEffect(F, &TTextEffectObject::UniteH);
    const std::vector<float> Far = {300, 200, 100, 0};
    for (int I = 0; I < 4; ++I) {
        // The near copy's travel is the block width, which is 0 here, so it stays in place for all
        // four in frames.
        EXPECT_EQ(PlaceAt(*R.Sprite, I, 1)->TranslateX(), 0.0f);
        EXPECT_EQ(PlaceAt(*R.Sprite, I, 2)->TranslateX(), Far[I]);
    }
    // One out frame: the far copy a whole stage away, at the alpha of step 1 of 1.
    EXPECT_EQ(PlaceAt(*R.Sprite, 4, 4)->TranslateX(), 400.0f);
    EXPECT_EQ(PlaceAt(*R.Sprite, 4, 4)->Alpha(), std::optional<std::uint8_t>(0));
}

// ----------------------------------------------------------- masks

TEST(WholeTextMaskGeometry, EdgesRoundHalfToEven) {
    // A strip is the full width by a quarter of the height, both rounded half to even. The width
    // 100.5 therefore becomes 100, while a height of 40 gives exactly 10.
    struct StripCase {
        float W, H;
        TRectI Strip;
    };
    for (const StripCase& C : std::vector<StripCase>{
             {120, 30, {0, 0, 120, 8}}, // rnd(7.5) = 8
             {120, 26, {0, 0, 120, 6}}, // rnd(6.5) = 6
             {100.5f, 40, {0, 0, 100, 10}},
             {0, 0, {0, 0, 0, 0}},
         }) {
        SCOPED_TRACE(::testing::Message() << C.W << " x " << C.H);
        EXPECT_EQ(BlindStripRect(C.W, C.H), C.Strip);
    }
    // The rectangle is centred on the origin and its edges are rounded, not its size. Widths 101
    // and 99 both give edges at -50 and 50, because 50.5 goes down to the even 50 and 49.5 goes up
    // to it.
    struct RectCase {
        float W, H;
        TRectI Rect;
    };
    for (const RectCase& C : std::vector<RectCase>{
             {101, 40, {-50, -20, 50, 20}}, // rnd(50.5) = 50
             {99, 25, {-50, -12, 50, 12}},  // rnd(49.5) = 50, rnd(12.5) = 12
             {0, 0, {0, 0, 0, 0}},
         }) {
        SCOPED_TRACE(::testing::Message() << C.W << " x " << C.H);
        EXPECT_EQ(CentredRect(C.W, C.H), C.Rect);
    }
    // Box holes for W = 100, H = 40 over four in frames.
    const std::vector<TMaskHole> Holes = {
        {-38, -15, 75, 30}, {-25, -10, 50, 20}, {-12, -5, 25, 10}, {0, 0, 0, 0}};
    // The share passed in is how far the box has closed. At I = 1 the hole keeps 3/4 of the block,
    // 75 by 30, with its corner at -37.5 rounded to -38 and at -15. At I = 3 the corner -12.5
    // rounds to -12.
    for (int I = 1; I <= 4; ++I)
        EXPECT_EQ(BoxHole(100, 40, I / 4.0L), Holes[I - 1]) << "frame " << I;
}

TEST(WholeTextWindowBlind, StripsOpenDownAndCloseUpThroughOneRectangle) {
    EffectFixture F(u"Hello\r\nWorld");
    F.Frames(4, 2, 4);
    TRun R = RunEffect(F, &TTextEffectObject::WindowBlind);
    const float W = R.Size.Width, H = R.Size.Height;
    const auto Shapes = ObjectsOf<TFlashShape>(*F.Movie);
    // One shape serves all strips of both blinds. The placements differ only in position and
    // scale, so a shape per strip or per phase would fail here.
    ASSERT_EQ(Shapes.size(), 1u);
    const TFlashShape* Strip = Shapes[0];
    EXPECT_EQ(Strip->Bounds(), BlindStripRect(W, H));
    EXPECT_EQ(Strip->SolidColor(), (recRGBA{255, 0, 0, 0}));

    // The in phase is one ShowFrame(4) while the blind plays its own frames.
    ASSERT_FALSE(R.Sprite->Blocks().empty());
    EXPECT_EQ(R.Sprite->Blocks()[0].Count, 4u);
    ASSERT_EQ(R.Sprite->GetFrameCount(), 10);

    // Depth is where the masked block stands in the effect's sprite, and Heights gives the strips'
    // vertical scale frame by frame. The hold has no entry, as it is unmasked and checked
    // separately below.
    struct Phase {
        int FirstFrame;
        std::uint16_t Depth;
        std::vector<float> Heights;
    };
    for (const Phase& Ph :
         {Phase{0, 1, {0.25f, 0.5f, 0.75f, 1.0f}}, Phase{6, 3, {0.75f, 0.5f, 0.25f, 0.0f}}}) {
        for (int I = 0; I < 4; ++I) {
            const int Frame = Ph.FirstFrame + I;
            SCOPED_TRACE(::testing::Message() << "frame " << Frame);
            TDisplayList List = R.Sprite->DisplayListAt(Frame);
            ASSERT_EQ(DepthsAt(*R.Sprite, Frame), std::set<std::uint16_t>{Ph.Depth});
            // The exact depth check just above guarantees that this lookup finds its key.
            const TDisplayItem& Item = List.at(Ph.Depth);
            const auto* Blind = dynamic_cast<const TFlashSprite*>(Item.Place->Mask());
            ASSERT_NE(Blind, nullptr);
            ASSERT_EQ(Blind->GetFrameCount(), 4);
            // The blind is a sprite with its own timeline that starts when it is placed. Sprite
            // frame 7 with the blind placed at frame 6 is the blind's frame 1.
            TDisplayList Strips = Blind->DisplayListAt(Frame - Item.StartFrame);
            ASSERT_EQ(Strips.size(), 4u);
            for (std::uint16_t K = 0; K < 4; ++K) {
                const TFlashPlaceObject* P = Strips.at(K).Place;
                EXPECT_EQ(P->Object(), Strip);
                EXPECT_EQ(P->TranslateX(), static_cast<float>(-W / 2.0L));
                // Strip tops lie a quarter of the unrounded height apart, measured from the
                // block's centre: for H = 40 they are -20, -10, 0 and 10. Widening H first keeps
                // the product from being rounded to float too early.
                EXPECT_EQ(P->TranslateY(), static_cast<float>(K * (long double)H / 4 - H / 2.0L));
                EXPECT_EQ(P->ScaleX(), 1.0f);
                // The strip's own origin is its top edge, so scaling moves only the lower edge:
                // downwards while opening, back up while closing.
                EXPECT_EQ(P->ScaleY(), Ph.Heights[I]);
                EXPECT_EQ(P->RemoveDepth(), I > 0);
            }
        }
    }
    // Hold: the block without mask.
    for (int Frame : {4, 5}) {
        // The hold stands at depth 2, between the in mask's depth 1 and the out mask's depth 3, so
        // each phase clears the depth before it.
        EXPECT_EQ(DepthsAt(*R.Sprite, Frame), std::set<std::uint16_t>{2});
        EXPECT_EQ(PlaceAt(*R.Sprite, Frame, 2)->Mask(), nullptr);
    }
}

TEST(WholeTextWindowBlind, OneInFrameOpensFully) {
    EffectFixture F(u"Hello");
    F.Frames(1, 1, 1);
    TRun R = RunEffect(F, &TTextEffectObject::WindowBlind);
    // With a single in frame the first step is already 1 of 1, so the blind has to be fully open
    // in its own frame 0.
    const auto* Blind = dynamic_cast<const TFlashSprite*>(PlaceAt(*R.Sprite, 0, 1)->Mask());
    ASSERT_NE(Blind, nullptr);
    for (const auto& [Depth, Item] : Blind->DisplayListAt(0))
        EXPECT_EQ(Item.Place->ScaleY(), 1.0f) << "strip " << Depth;
}

// Without in frames the empty blind still masks the block at depth 1, which
// the hold's removal takes away within the same frame.
TEST(WholeTextWindowBlind, NoInFramesStillPlacesTheEmptyBlind) {
    EffectFixture F(u"Hello");
    F.Frames(0, 1, 1);
    TRun R = RunEffect(F, &TTextEffectObject::WindowBlind);
    ASSERT_FALSE(R.Sprite->Blocks().empty());
    const auto& Records = R.Sprite->Blocks()[0].Records;
    // Guards the three index accesses that follow. These records all belong to the first hold
    // frame, since no in frame closed a block before it.
    ASSERT_GE(Records.size(), 3u);
    EXPECT_EQ(Records[0].Kind, TTimelineRecord::TKind::Place);
    EXPECT_EQ(Records[0].Depth, 1);
    const auto* Blind = dynamic_cast<const TFlashSprite*>(Records[0].Place->Mask());
    ASSERT_NE(Blind, nullptr);
    // A mask sprite without frames is still placed, which is why the removal below is needed
    // before the hold can show the bare block.
    EXPECT_EQ(Blind->GetFrameCount(), 0);
    EXPECT_EQ(Records[1].Kind, TTimelineRecord::TKind::Remove);
    EXPECT_EQ(Records[1].Depth, 1);
    EXPECT_EQ(Records[2].Kind, TTimelineRecord::TKind::Place);
    EXPECT_EQ(Records[2].Depth, 2);
}

TEST(WholeTextBox, HoleClosesInThenRectangleShrinks) {
    EffectFixture F(u"Hello");
    F.Frames(4, 2, 4);
    TRun R = RunEffect(F, &TTextEffectObject::Box);
    const float W = R.Size.Width, H = R.Size.Height;
    // One frame mask per in frame and one rectangle for the out phase.
    ASSERT_EQ(ObjectsOf<TFlashShape>(*F.Movie).size(), 5u);
    ASSERT_EQ(R.Sprite->GetFrameCount(), 10);

    // Holds the mask of the frame before, to show that neighbouring frames do not share a shape.
    // After the loop it is the mask of in frame 4, which the hold check uses.
    const TFlashShape* Before = nullptr;
    for (int I = 1; I <= 4; ++I) {
        SCOPED_TRACE(::testing::Message() << "in frame " << I);
        ASSERT_EQ(DepthsAt(*R.Sprite, I - 1), std::set<std::uint16_t>{1});
        const TFlashPlaceObject* P = PlaceAt(*R.Sprite, I - 1, 1);
        EXPECT_FALSE(P->RemoveDepth());
        // Each in frame is a block of its own here, unlike the window blind's in phase.
        const auto& Records = R.Sprite->Blocks()[I - 1].Records;
        ASSERT_EQ(Records.size(), 2u); // the removal comes first, also in frame 1
        EXPECT_EQ(Records[0].Kind, TTimelineRecord::TKind::Remove);
        const auto* Mask = dynamic_cast<const TFlashShape*>(P->Mask());
        ASSERT_NE(Mask, nullptr);
        EXPECT_NE(Mask, Before);
        Before = Mask;
        EXPECT_EQ(Mask->Bounds(), CentredRect(W, H));
        EXPECT_EQ(Mask->SolidColor(), (recRGBA{255, 0, 0, 0}));
        // The expected hole comes from BoxHole itself, so this proves only that the effect uses it
        // with the right arguments. The literal numbers in the mask geometry test pin down the
        // function.
        const TMaskHole Hole = BoxHole(W, H, I / 4.0L);
        ASSERT_EQ(Mask->Edges().Holes().size(), 1u);
        const TRectI& Got = Mask->Edges().Holes()[0];
        // TMaskHole stores a corner and a size while the shape stores edges, hence the additions.
        EXPECT_EQ(Got, (TRectI{Hole.X, Hole.Y, Hole.X + Hole.Width, Hole.Y + Hole.Height}));
        // The hole is centred on the block to a pixel and (4 - I) / 4 of its size.
        EXPECT_LE(std::abs(Got.Left + Got.Right), 1);
        EXPECT_NEAR(Got.Right - Got.Left, W * (4 - I) / 4.0, 0.5);
        EXPECT_NEAR(Got.Bottom - Got.Top, H * (4 - I) / 4.0, 0.5);
    }
    // At I = 4 the hole has no area, so the mask covers the whole block.
    EXPECT_EQ(Before->Edges().Holes()[0], (TRectI{0, 0, 0, 0}));
    EXPECT_EQ(PlaceAt(*R.Sprite, 5, 1)->Mask(), Before); // hold: the whole block

    const std::vector<float> Scales = {0.75f, 0.5f, 0.25f, 0.0f};
    for (int I = 0; I < 4; ++I) {
        SCOPED_TRACE(::testing::Message() << "out frame " << I);
        TDisplayList List = R.Sprite->DisplayListAt(6 + I);
        ASSERT_EQ(List.size(), 1u);
        const TDisplayItem& Item = List.at(1);
        const auto* Shrink = dynamic_cast<const TFlashSprite*>(Item.Place->Mask());
        ASSERT_NE(Shrink, nullptr);
        // As with the blind, the sprite frame has to be turned into the mask's own frame by
        // subtracting the frame it was placed on.
        const TFlashPlaceObject* G = PlaceAt(*Shrink, 6 + I - Item.StartFrame, 1);
        const auto* Rect = dynamic_cast<const TFlashShape*>(G->Object());
        ASSERT_NE(Rect, nullptr);
        EXPECT_EQ(Rect->Bounds(), CentredRect(W, H));
        EXPECT_TRUE(Rect->Edges().Holes().empty());
        // The rectangle is centred on the origin, so equal scales on both axes shrink it towards
        // the block's centre.
        EXPECT_EQ(G->ScaleX(), Scales[I]);
        EXPECT_EQ(G->ScaleY(), Scales[I]);
        EXPECT_EQ(G->RemoveDepth(), I > 0);
    }
}

// ------------------------------------------------------ type-writer

TEST(WholeTextTypeWriter, TypesTheFirstLineByItsSchedule) {
    struct Case {
        std::u16string Line;
        int N1;
        std::vector<std::size_t> Shown; // characters seen on each in frame
    };
    // The listed counts follow from ending character K at frame rnd(K * N1 / length). For "abcd"
    // in 10 frames the ends are 2.5, 5, 7.5 and 10, rounded to 2, 5, 8 and 10, which gives 2, 3, 3
    // and 2 frames.
    const std::vector<Case> Cases = {
        {u"abcd", 10, {1, 1, 2, 2, 2, 3, 3, 3, 4, 4}}, // 2, 3, 3, 2
        {u"abc", 7, {1, 1, 2, 2, 2, 3, 3}},            // 2, 3, 2
        {u"abcdef", 6, {1, 2, 3, 4, 5, 6}},            // 1 each
        {u"abcde", 3, {1, 3, 5}},                      // 1, 0, 1, 0, 1
        {u"a", 4, {1, 1, 1, 1}},
        // Totals from the whole product: rnd(5 * 21 / 14) = rnd(7.5) = 8, where
        // 5 / 14 formed first and times 21 falls just short of 7.5 and gives 7.
        {u"abcdefghijklmn", 21, {1, 1, 2, 3,  4,  4,  5,  5,  6,  7, 8,
                                 8, 9, 9, 10, 11, 12, 12, 13, 13, 14}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(::testing::Message() << C.Line.size() << " characters in " << C.N1);
        EffectFixture F(C.Line);
        F.Frames(C.N1, 2, 3);
        F.Param.Font.Color = 0x2060F0;
        // Built here rather than through RunEffect because the test needs the effect's own font
        // afterwards to measure the line.
        TTextEffectObject E(F.Param);
        TGPSizeF Size;
        TFlashSprite* S = E.TypeWriter(Size);
        ASSERT_EQ(S->GetFrameCount(), C.N1 + 5);
        const TPoint Extent = E.FlashFont()->GetTextExtentPointW(C.Line);
        // Extents come in twentieths of a pixel, so dividing by 20 gives pixels.
        const float Wl = static_cast<float>(Extent.X / 20.0),
                    Hl = static_cast<float>(Extent.Y / 20.0);

        // Every partial line is placed, those of 0 frames too.
        std::size_t Places = 0;
        // Counts recorded placements instead of looking at display lists, because a partial line
        // of 0 frames is replaced before any frame shows it. "abcde" in 3 frames still records
        // five.
        for (const auto& Frame : PlacesByFrame(*S))
            for (const TFlashPlaceObject* P : Frame)
                Places += P->Depth() == 1;
        EXPECT_EQ(Places, C.Line.size());

        for (int I = 0; I < C.N1; ++I) {
            SCOPED_TRACE(::testing::Message() << "in frame " << I);
            ASSERT_EQ(DepthsAt(*S, I), std::set<std::uint16_t>{1});
            const TFlashPlaceObject* P = PlaceAt(*S, I, 1);
            const auto* T = dynamic_cast<const TFlashText*>(P->Object());
            ASSERT_NE(T, nullptr);
            EXPECT_EQ(T->Text(), C.Line.substr(0, C.Shown[I]) + u"  ");
            // The blanks after the typed characters pad them: no bar runs ahead.
            EXPECT_EQ(PaddingOf(*T), TPadding(0, 2));
            EXPECT_EQ(T->Alignment(), 0);
            EXPECT_EQ(T->Color(), SWFRGBA(0x2060F0, 255));
            EXPECT_EQ(T->X(), 0.0);
            EXPECT_EQ(T->Y(), 0.0);
            // The line is centred by its extent without the two trailing blanks, and every partial
            // line uses the full line's extent. The start therefore stays put while characters are
            // added.
            EXPECT_EQ(P->TranslateX(), -Wl / 2);
            EXPECT_EQ(P->TranslateY(), -Hl / 2);
            // The placement of the first character finds depth 1 empty; those after it replace
            // their predecessor. A frame that repeats the first character still shows that first
            // placement.
            EXPECT_EQ(P->RemoveDepth(), C.Shown[I] > 1);
        }
        // Hold: the complete line; out: the static block fading above it.
        const auto* Held = dynamic_cast<const TFlashText*>(PlaceAt(*S, C.N1 + 1, 1)->Object());
        EXPECT_EQ(Held->Text(), C.Line + u"  ");
        EXPECT_EQ(DepthsAt(*S, C.N1 + 2), std::set<std::uint16_t>{2});
        const auto* Block = dynamic_cast<const TFlashText*>(PlaceAt(*S, C.N1 + 2, 2)->Object());
        ASSERT_NE(Block, nullptr);
        EXPECT_EQ(Block->Text(), u"  " + C.Line + u"  ");
        EXPECT_EQ(PaddingOf(*Block), TPadding(2, 2));
        // The last of the three out frames, where the fade reaches 0.
        EXPECT_EQ(PlaceAt(*S, C.N1 + 4, 2)->Alpha(), std::optional<std::uint8_t>(0));
        // The caller sees the block's size, not the typed line's.
        EXPECT_EQ(Size.Width,
                  static_cast<float>(E.FlashFont()->GetTextExtentPointW(u"  " + C.Line + u"  ").X /
                                     20.0));
    }
}

TEST(WholeTextTypeWriter, OnlyTheFirstLineIsTyped) {
    EffectFixture F(u"ab\r\ncd");
    F.Frames(2, 1, 1);
    TRun R = RunEffect(F, &TTextEffectObject::TypeWriter);
    // Frame 1 is the last in frame, by which both characters of the first line have been typed.
    const auto* Typed = dynamic_cast<const TFlashText*>(PlaceAt(*R.Sprite, 1, 1)->Object());
    ASSERT_NE(Typed, nullptr);
    EXPECT_EQ(Typed->Text(), u"ab  ");
    // The out phase shows the two-line block.
    const auto* Block = dynamic_cast<const TFlashSprite*>(PlaceAt(*R.Sprite, 3, 2)->Object());
    ASSERT_NE(Block, nullptr);
    // A block of several lines is a sprite with one placement per line, while a one-line block is
    // a plain text object.
    EXPECT_EQ(Block->DisplayListAt(0).size(), 2u);
}

TEST(WholeTextTypeWriter, EmptyFirstLineTypesNothing) {
    EffectFixture F(u"\r\nab");
    F.Frames(3, 2, 2);
    TRun R = RunEffect(F, &TTextEffectObject::TypeWriter);
    // Only hold and out frames remain, 2 + 2. The in frames are spread over the characters, and
    // with none there is nothing to carry them.
    EXPECT_EQ(R.Sprite->GetFrameCount(), 4);
    EXPECT_TRUE(DepthsAt(*R.Sprite, 0).empty());
    EXPECT_TRUE(DepthsAt(*R.Sprite, 1).empty());
    // Nothing was typed at depth 1, so the fading block takes that depth instead of 2.
    EXPECT_EQ(DepthsAt(*R.Sprite, 2), std::set<std::uint16_t>{1});
}

TEST(WholeTextTypeWriter, EmptyTextRaisesTheListIndexError) {
    EffectFixture F(u"");
    F.Frames(2, 2, 2);
    TTextEffectObject E(F.Param);
    TGPSizeF Size;
    EXPECT_THROW(E.TypeWriter(Size), EStringListError);
    // The error has to come before a sprite is added, or a failed call would leave an unfinished
    // one in the movie.
    EXPECT_TRUE(ObjectsOf<TFlashSprite>(*F.Movie).empty());
}

// ------------------------------------------------ zero counts, empty text

// Which depths a player shows on chosen frames when one phase has no frames.
TEST(WholeTextEffects, PhasesWithoutFrames) {
    using D = std::set<std::uint16_t>;
    struct Case {
        const char* Name;
        TEffect Effect;
        D HoldWithoutIn;  // N1 = 0: the first hold frame
        D OutWithoutIn;   // N1 = 0: the first out frame
        D OutWithoutHold; // N2 = 0: the first out frame
        // N3 = 0: the sprite's last entry, after its last frame
        TTimelineRecord::TKind LastKind;
        std::uint16_t LastDepth;
    };
    using K = TTimelineRecord::TKind;
    // Most effects let the last in placement stand as the hold, so without in frames the hold is
    // blank. WindowBlind places its block anew for the hold, and TypeWriter still records its
    // 0-frame partial lines, so the complete line stands at depth 1.
    const std::vector<Case> Cases = {
        {"Fade", &TTextEffectObject::Fade, {}, {1}, {2}, K::Remove, 1},
        {"ZoomOut", &TTextEffectObject::ZoomOut, {}, {1}, {2}, K::Remove, 1},
        {"Rotate", &TTextEffectObject::Rotate, {}, {1}, {2}, K::Remove, 1},
        {"FlyFromLeft", &TTextEffectObject::FlyFromLeft, {}, {2}, {2}, K::Remove, 1},
        {"FlyFromRight", &TTextEffectObject::FlyFromRight, {}, {2}, {2}, K::Remove, 1},
        {"UniteH", &TTextEffectObject::UniteH, {}, {3, 4}, {3, 4}, K::Remove, 1},
        {"UniteV", &TTextEffectObject::UniteV, {}, {3, 4}, {3, 4}, K::Remove, 1},
        {"WindowBlind", &TTextEffectObject::WindowBlind, {2}, {3}, {3}, K::Place, 3},
        {"Box", &TTextEffectObject::Box, {}, {1}, {1}, K::Place, 1},
        {"TypeWriter", &TTextEffectObject::TypeWriter, {1}, {2}, {2}, K::Remove, 1},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        {
            EffectFixture F(u"Hello");
            // The hold is frames 0 and 1, so the out phase starts at frame 2.
            F.Frames(0, 2, 3);
            TRun R = RunEffect(F, C.Effect);
            EXPECT_EQ(R.Sprite->GetFrameCount(), 5);
            EXPECT_EQ(DepthsAt(*R.Sprite, 0), C.HoldWithoutIn);
            EXPECT_EQ(DepthsAt(*R.Sprite, 2), C.OutWithoutIn);
        }
        {
            EffectFixture F(u"Hello");
            // Here too the out phase starts at frame 2, now straight after the in frames.
            F.Frames(2, 0, 3);
            TRun R = RunEffect(F, C.Effect);
            EXPECT_EQ(R.Sprite->GetFrameCount(), 5);
            EXPECT_EQ(DepthsAt(*R.Sprite, 2), C.OutWithoutHold);
        }
        {
            EffectFixture F(u"Hello");
            F.Frames(2, 2, 0);
            TRun R = RunEffect(F, C.Effect);
            EXPECT_EQ(R.Sprite->GetFrameCount(), 4);
            // With no out frames, whatever the effect records after the hold is never closed by a
            // ShowFrame and stays in the open block. That is either the held copy's removal or the
            // placement of the block under its out mask.
            const auto& Open = R.Sprite->OpenBlock().Records;
            ASSERT_FALSE(Open.empty());
            EXPECT_EQ(Open.back().Kind, C.LastKind);
            EXPECT_EQ(Open.back().Depth, C.LastDepth);
            if (C.LastKind == K::Place) { // the out mask stays empty
                EXPECT_EQ(
                    dynamic_cast<const TFlashSprite*>(Open.back().Place->Mask())->GetFrameCount(),
                    0);
            }
        }
    }
}

TEST(WholeTextEffects, EmptyTextRunsThePhasesWithAnEmptyBlock) {
    for (const TNamedEffect& N : kAllEffects) {
        if (std::string(N.Name) == "TypeWriter")
            continue; // raises: see its own test
        SCOPED_TRACE(N.Name);
        EffectFixture F(u"");
        F.Frames(3, 2, 2);
        TRun R = RunEffect(F, N.Effect);
        // Zero rather than the starting -1 shows that the effect reported the size even for an
        // empty text.
        EXPECT_EQ(R.Size.Width, 0.0f);
        EXPECT_EQ(R.Size.Height, 0.0f);
        EXPECT_EQ(R.Sprite->GetFrameCount(), 7);
        for (int Frame = 0; Frame < 7; ++Frame)
            for (const auto& [Depth, Item] : R.Sprite->DisplayListAt(Frame))
                EXPECT_TRUE(IsEmptySprite(Item.Place->Object())) << "frame " << Frame;
        // The loop does nothing for effects that make no shapes. For the masks it checks that the
        // rounding turns a 0 by 0 block into empty rectangles and holes.
        for (const TFlashShape* Shape : ObjectsOf<TFlashShape>(*F.Movie)) {
            EXPECT_EQ(Shape->Bounds(), (TRectI{0, 0, 0, 0}));
            for (const TRectI& Hole : Shape->Edges().Holes())
                EXPECT_EQ(Hole, (TRectI{0, 0, 0, 0}));
        }
    }
}
