/*
 * Checks how timelines are played and flattened, how placements become stored matrices and how
 * text is laid out. The playback tests record placements, removals and frame actions, then compare
 * a player moved back and forth with a fresh one or with strings written by hand. The matrix tests
 * set PlacementMatrix against fixed numbers or a long double reference, and expect an exception
 * where that reference has no value. The layout tests measure with a synthetic face whose units
 * equal twips, so positions follow from plain sums. Each test builds its own movie or placements,
 * so no state passes between tests.
 */
#include "TimelinePlayer.h"
#include "SyntheticFont.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>

using namespace kirotext;

namespace {

// A clip of three frames showing shape A, then B, then C at depth 1.
struct TThreeFrameClip {
    // These pointers come from the movie given to MakeClip and nothing here deletes them, so the
    // movie has to stay in scope while they are used.
    TFlashSprite* Clip;
    TFlashShape *A, *B, *C;
};

// Builds the clip frame by frame, each placement replacing the one before it at depth 1. StopFrame
// counts from 0; the default of -1 matches no frame, so the clip gets no action and StopAll has no
// effect.
TThreeFrameClip MakeClip(TFlashMovie& Movie, int StopFrame = -1, bool StopAll = false) {
    TThreeFrameClip R{Movie.AddSprite(), Movie.AddRectangle(0, 0, 1, 1),
                      Movie.AddRectangle(0, 0, 2, 2), Movie.AddRectangle(0, 0, 3, 3)};
    TFlashShape* Shapes[] = {R.A, R.B, R.C};
    for (int F = 0; F < 3; ++F) {
        R.Clip->PlaceObject(Shapes[F], 1)->SetRemoveDepth(true);
        // The action must be added before ShowFrame closes the frame, or it would belong to the
        // next one.
        if (F == StopFrame) {
            if (StopAll)
                R.Clip->GetFrameActions()->StopAll();
            else
                R.Clip->GetFrameActions()->Stop();
        }
        R.Clip->ShowFrame();
    }
    return R;
}

// Compares object pointers and looks at the front item only, which is enough for a root with one
// clip that shows one shape at a time. The '?' makes a foreign object show up as a mismatch in the
// compared string.
char Letter(const TFlatFrame& F, const TThreeFrameClip& C) {
    if (F.Items.empty())
        return '-';
    const auto* O = F.Items.front().Object;
    return O == C.A ? 'A' : O == C.B ? 'B' : O == C.C ? 'C' : '?';
}

// The letters A, B, C (or '-' for nothing) the root shows on each of its
// frames. A movie player asked for the frames backwards agrees with a fresh
// one for every frame.
std::string Played(const TFlashMovie& Movie, const TThreeFrameClip& C) {
    TMoviePlayer Player(Movie);
    std::string S(static_cast<std::size_t>(Player.FrameCount()), ' ');
    // The string is filled from its end while the player steps back. The counter is signed because
    // the loop ends at -1.
    for (std::int32_t K = Player.FrameCount() - 1; K >= 0; --K) {
        S[static_cast<std::size_t>(K)] = Letter(Player.Frame(K), C);
        EXPECT_EQ(S[static_cast<std::size_t>(K)], Letter(FlattenFrame(Movie, K), C)) << K;
    }
    // A second pass with the same player, now forwards, must give the letters that the backward
    // pass stored.
    for (std::int32_t K = 0; K < Player.FrameCount(); ++K)
        EXPECT_EQ(S[static_cast<std::size_t>(K)], Letter(Player.Frame(K), C)) << K;
    return S;
}

} // namespace

// Depths standing per frame: {1} on frames 0 and 1, {1, 2} on frame 2, {2} on frame 3, and {2, 5}
// once the open records count as well. The stop on frame 2 is reported by FirstStopFrame but does
// not keep Seek from going further.
TEST(TimelinePlayer, SteppingForwardAndBackGivesTheReplayedState) {
    TFlashMovie Movie(100, 100, 12);
    TFlashSprite* S = Movie.AddSprite();
    TFlashShape* A = Movie.AddRectangle(0, 0, 1, 1);
    TFlashShape* B = Movie.AddRectangle(0, 0, 2, 2);
    S->PlaceObject(A, 1);
    S->ShowFrame(2); // frames 0, 1
    S->PlaceObject(B, 2);
    S->GetFrameActions()->Stop();
    S->ShowFrame(); // frame 2
    S->RemoveObject(1);
    S->ShowFrame();       // frame 3
    S->PlaceObject(A, 5); // open: never played

    TTimelinePlayer P(*S);
    EXPECT_EQ(P.FrameCount(), 4);
    EXPECT_EQ(P.FirstStopFrame(), 2);
    EXPECT_EQ(P.ActionsAt(1), nullptr);
    ASSERT_NE(P.ActionsAt(2), nullptr);
    // Mixes jumps back, jumps ahead and single steps, and returns to frame 0 from the open
    // position 4.
    const int Order[] = {3, 0, 2, 1, 3, 4, 0};
    for (int K : Order) {
        TTimelinePlayer Fresh(*S);
        EXPECT_EQ(P.Seek(K).size(), Fresh.Seek(K).size()) << K;
        // Sizes alone would not tell frame 0 from frame 3, as both hold one placement; whether
        // depth 1 is taken does.
        EXPECT_EQ(P.Seek(K).count(1), Fresh.Seek(K).count(1)) << K;
    }
    EXPECT_EQ(P.Seek(3).size(), 1u);
    EXPECT_EQ(P.Seek(4).size(), 2u); // past the last frame: the open records stand too
    // With four frames, index 4 is still valid and stands for the open records, so 5 is the first
    // index that raises.
    EXPECT_THROW(P.Seek(5), Exception);
    EXPECT_THROW(P.Seek(-1), Exception);
}

// Removals and placements among standing depths, in the order a sweep makes
// them (a depth removed and placed again in one frame) and out of it: the list
// holds what stands, in depth order, each instance with the frame it started
// on, seen forwards, after a replay and as a map.
TEST(TimelinePlayer, RemovalsAndPlacementsAmongOtherDepthsKeepTheListInOrder) {
    TFlashMovie Movie(100, 100, 12);
    TFlashSprite* S = Movie.AddSprite();
    // Gives each shape a letter so that a whole depth list can be compared as one readable string.
    std::map<const TFlashVisualObject*, char> Names;
    auto Shape = [&](char Name) {
        TFlashShape* Shape = Movie.AddRectangle(0, 0, 1, 1);
        Names[Shape] = Name;
        return Shape;
    };
    TFlashShape *A = Shape('A'), *B = Shape('B'), *C = Shape('C'), *D = Shape('D'), *E = Shape('E'),
                *F = Shape('F'), *G = Shape('G');
    const std::pair<TFlashShape*, std::uint16_t> First[] = {{A, 1}, {B, 2}, {C, 3}, {D, 4}, {E, 5}};
    for (const auto& [Obj, Depth] : First)
        S->PlaceObject(Obj, Depth);
    S->ShowFrame(); // frame 0
    // Depth 3 gets another shape and depth 4 the same one, but both were removed first, so both
    // start anew on frame 1. Depth 1 and depth 5 are untouched and keep start frame 0.
    S->RemoveObject(2);
    S->RemoveObject(3);
    S->PlaceObject(F, 3);
    S->RemoveObject(4);
    S->PlaceObject(D, 4)->SetTranslateEx(5, 0); // the same shape moved: a new instance
    S->PlaceObject(G, 7);
    S->ShowFrame(); // frame 1
    // The depths are deliberately out of order here: 2, 1, 6, 5. Depth 6 has to be inserted
    // between the standing 5 and 7.
    S->PlaceObject(B, 2);
    S->RemoveObject(1);
    TFlashPlaceObject* Again = S->PlaceObject(A, 1); // a replacement on an empty depth
    Again->SetRemoveDepth(true);
    Again->SetTranslateEx(1, 1);
    S->PlaceObject(G, 6);
    // Unlike the removal and new placement at depth 4 above, replacing an object by itself keeps
    // the start frame, so the entry stays 5E0 and does not become 5E2.
    S->PlaceObject(E, 5)->SetRemoveDepth(true); // the same object: keeps playing
    S->ShowFrame();                             // frame 2
    // Removes from the highest depth down, taking the last, an inner and the first entry of the
    // list.
    S->RemoveObject(7);
    S->RemoveObject(3);
    S->RemoveObject(1);
    S->ShowFrame(); // frame 3

    // One string per frame; an entry is the depth, the shape's letter and the start frame, so 3F1
    // is shape F at depth 3 since frame 1.
    const char* Expected[] = {
        "1A0 2B0 3C0 4D0 5E0",
        "1A0 3F1 4D1 5E0 7G1",
        "1A2 2B2 3F1 4D1 5E0 6G2 7G1",
        "2B2 4D1 5E0 6G2",
    };
    // Writes the entries in the order of the list without sorting them, so a list out of depth
    // order fails the comparison. Names.at raises for an object this test did not create.
    auto Shown = [&](const TDepthList& List) {
        std::string Out;
        for (const auto& [Depth, Item] : List) {
            std::ostringstream Entry;
            Entry << (Out.empty() ? "" : " ") << Depth
                  << (Item.Place ? Names.at(Item.Place->Object()) : '?') << Item.StartFrame;
            Out += Entry.str();
        }
        return Out;
    };
    TTimelinePlayer P(*S);
    // Steps through all frames forwards, then goes back to 1, ahead to 3, back to 0 and ahead to
    // 2.
    for (int K : {0, 1, 2, 3, 1, 3, 0, 2}) {
        SCOPED_TRACE(K);
        // The list is turned into text before Seek is called on the same player, so nothing from
        // the first call is read after the second.
        const std::string List = Shown(P.SeekItems(K));
        EXPECT_EQ(List, Expected[K]);
        TDepthList FromMap;
        for (const auto& [Depth, Item] : P.Seek(K))
            FromMap.push_back({Depth, Item});
        EXPECT_EQ(Shown(FromMap), List);
    }
}

TEST(TimelinePlayer, ASpriteWithoutFramesPlaysItsContentAsOneFrame) {
    TFlashMovie Movie(100, 100, 12);
    TFlashSprite* S = Movie.AddSprite(Movie.AddRectangle(0, 0, 1, 1));
    TTimelinePlayer P(*S);
    EXPECT_EQ(P.FrameCount(), 1);
    EXPECT_EQ(P.Seek(0).size(), 1u);
    // With a single frame, the clip is on frame 0 however far it has played.
    EXPECT_EQ(P.ClipFrameAfter(7), 0);
}

TEST(TimelinePlayer, NestedClipsPlayHoldLoopAndRestartAsAPlayerDoes) {
    struct TCase {
        const char* Shows;
        // StopFrame and StopAll go to MakeClip and concern the clip's own timeline; Frame2 below
        // concerns the root's.
        int StopFrame;
        bool StopAll;
        // Root frame 2: 'm' modifies the clip, 'r' removes and places it again,
        // 's' stops the root, 'S' stops everything; '.' nothing.
        char Frame2;
        // One letter for each of the seven root frames. A restart on root frame 2 gives "AB" and
        // then "ABCAB"; a stop-all there still shows that frame's C and then holds it.
        const char* Expected;
    };
    const TCase Cases[] = {
        {"a clip without a stop loops", -1, false, '.', "ABCABCA"},
        {"a clip holds on its stop frame", 1, false, '.', "ABBBBBB"},
        {"a stop on the first frame holds at once", 0, false, '.', "AAAAAAA"},
        {"a modify keeps the clip playing", -1, false, 'm', "ABCABCA"},
        {"a removal and a new placement restart it", -1, false, 'r', "ABABCAB"},
        {"a stop of the root leaves the clip playing", -1, false, 's', "ABCABCA"},
        {"a stop-all of the root freezes the clip", -1, false, 'S', "ABCCCCC"},
        {"a clip's own stop-all holds it", 2, true, '.', "ABCCCCC"},
    };
    for (const TCase& C : Cases) {
        // A new movie for each case keeps the actions and placements of one case out of the next.
        TFlashMovie Movie(100, 100, 12);
        const TThreeFrameClip Clip = MakeClip(Movie, C.StopFrame, C.StopAll);
        TFlashSprite* Root = Movie.Root();
        Root->PlaceObject(Clip.Clip, 1);
        Root->ShowFrame(2);
        switch (C.Frame2) {
        case 'm':
            // Replaces the clip by itself with no removal before it, which must not restart it.
            Root->PlaceObject(Clip.Clip, 1)->SetRemoveDepth(true);
            break;
        case 'r':
            Root->RemoveObject(1);
            Root->PlaceObject(Clip.Clip, 1);
            break;
        case 's':
            Root->GetFrameActions()->Stop();
            break;
        case 'S':
            Root->GetFrameActions()->StopAll();
            break;
        }
        // Closes frame 2, with the edits made above, and adds frames 3 to 6, which makes seven in
        // all.
        Root->ShowFrame(5);
        EXPECT_EQ(Played(Movie, Clip), C.Expected) << C.Shows;
    }
}

// A point passes through the inner placement first and then the outer one: the inner shift of 5 is
// scaled by 2 and moved by 10, giving 20, while the vertical shift is 3 * 0 + 20 = 20.
TEST(TimelinePlayer, FlattenedItemsComposeMatricesAndMultiplyAlphas) {
    TFlashMovie Movie(100, 100, 12);
    TFlashShape* Box = Movie.AddRectangle(0, 0, 10, 10);
    TFlashSprite* Inner = Movie.AddSprite();
    TFlashPlaceObject* P = Inner->PlaceObject(Box, 3);
    P->SetTranslateEx(5, 0);
    P->SetAlpha(128);
    Inner->ShowFrame();
    TFlashPlaceObject* Q = Movie.Root()->PlaceObject(Inner, 2);
    Q->SetTranslateEx(10, 20);
    Q->SetScale(2, 3);
    Q->SetAlpha(64);
    Movie.Root()->ShowFrame();

    const TFlatFrame F = FlattenFrame(Movie, 0);
    ASSERT_EQ(F.Items.size(), 1u);
    const TFlatItem& I = F.Items[0];
    EXPECT_EQ(I.Object, Box);
    EXPECT_EQ(I.World, (TAffine{2, 0, 0, 3, 20, 20}));
    // 64 and 128 act as the multipliers 64/256 and 129/256.
    EXPECT_DOUBLE_EQ(I.Alpha, 64 / 256.0 * 129 / 256.0);
    ASSERT_EQ(I.Path.size(), 2u);
    // The path runs from the root inwards: depth 2 in the root, then depth 3 in the sprite.
    EXPECT_EQ(I.Path[0], (TPathStep{2, false, 0}));
    EXPECT_EQ(I.Path[1], (TPathStep{3, false, 0}));
    // FlattenFrame accepts no index equal to the frame count, whereas TTimelinePlayer::Seek does.
    EXPECT_THROW(FlattenFrame(Movie, 1), Exception);
}

TEST(TimelinePlayer, AMaskedObjectListsItsMaskAndTheMaskClipPlaysOn) {
    TFlashMovie Movie(100, 100, 12);
    TFlashShape* Text = Movie.AddRectangle(0, 0, 50, 50);
    const TThreeFrameClip Mask = MakeClip(Movie);
    TFlashPlaceObject* P = Movie.Root()->PlaceObject(Text, Mask.Clip, 4);
    P->SetTranslateEx(7, 0);
    Movie.Root()->ShowFrame(2);

    for (int K = 0; K < 2; ++K) {
        const TFlatFrame F = FlattenFrame(Movie, K);
        ASSERT_EQ(F.Items.size(), 1u);
        // An item names its masks by index into the frame's own Masks list. These checks are
        // ASSERTs because the lines after them index into the vectors.
        ASSERT_EQ(F.Items[0].Masks, std::vector<std::uint32_t>{0});
        ASSERT_EQ(F.Masks.size(), 1u);
        ASSERT_EQ(F.Masks[0].Items.size(), 1u);
        // The mask clip advances along with the root, so it shows its first shape on frame 0 and
        // its second on frame 1.
        EXPECT_EQ(F.Masks[0].Items[0].Object, K == 0 ? Mask.A : Mask.B);
        EXPECT_EQ(F.Masks[0].Items[0].World.TX, 7); // the mask moves with its placement
        EXPECT_TRUE(F.Masks[0].Path.back().InMask);
        EXPECT_FALSE(F.Items[0].Path.back().InMask);
    }
}

TEST(TimelinePlayer, PlacementMatrixRoundsIntoTheFileUnits) {
    // The conversion needs neither a movie nor an object, so the placement is built on its own
    // with null pointers.
    TFlashPlaceObject P(nullptr, nullptr, 1);
    P.SetTranslateEx(1.125f, -0.125f); // 22.5 and -2.5 twips: ties go to even
    P.SetRotate(90);
    P.SetScale(2, 0.5f);
    const TPlaceMatrix M = PlacementMatrix(P);
    // At 90 degrees the cosine products round to 0 and the sine products remain: 2 * 65536 for the
    // horizontal scale and -0.5 * 65536 = -32768 for the vertical one.
    EXPECT_EQ(M.ScaleX, 0);
    EXPECT_EQ(M.RotateSkew0, 2 * 65536);
    EXPECT_EQ(M.RotateSkew1, -32768);
    EXPECT_EQ(M.ScaleY, 0);
    EXPECT_EQ(M.TranslateX, 22);
    EXPECT_EQ(M.TranslateY, -2);
    EXPECT_EQ(AlphaMultiplier(255), 256);
    EXPECT_EQ(AlphaMultiplier(0), 0);
    // The exact value is A + A / 255, which is never a tie. 127 gives 127.498 and rounds to 127,
    // 128 gives 128.502 and rounds to 129, so the multiplier 128 does not occur.
    for (int A = 0; A < 256; ++A)
        EXPECT_EQ(AlphaMultiplier(static_cast<std::uint8_t>(A)), std::nearbyintl(A * 256.0L / 255))
            << "alpha " << A;

    TFlashPlaceObject Far(nullptr, nullptr, 1);
    // 6.0e7 * 20 is 1.2e9 twips, above the largest storable value of 2^30 - 1 = 1073741823.
    Far.SetTranslateEx(6.0e7f, 0);
    EXPECT_THROW(PlacementMatrix(Far), Exception);
}

// The matrix as the extended-precision products give it, rounded half to
// even; nullopt where it cannot be stored. The reference for the rounding of
// turned placements, and for the shortcut an unturned one takes (a cosine
// of 1 and a sine of 0).
std::optional<TPlaceMatrix> ExtendedMatrix(float SX, float SY, float X, float Y,
                                           long double Cos = 1, long double Sin = 0) {
    // Rejects NaN, infinities and huge values before rounding, and checks the range afterwards, so
    // the cast to 32 bits is always defined. nearbyintl follows the current rounding mode, which
    // by default is to nearest with ties to even.
    auto Round = [](long double V) -> std::optional<std::int32_t> {
        if (!std::isfinite(V) || std::fabs(V) > 9.0e18L)
            return std::nullopt;
        const long double R = std::nearbyintl(V);
        if (R < -(1 << 30) || R > (1 << 30) - 1)
            return std::nullopt;
        return static_cast<std::int32_t>(R);
    };
    // The long double factors widen each product before it is rounded. Scale and skew entries
    // count 1/65536ths and positions count twips, 20 to the point.
    const auto A = Round(SX * Cos * 65536), B = Round(SX * Sin * 65536),
               C = Round(-SY * Sin * 65536), D = Round(SY * Cos * 65536), TX = Round(X * 20.0L),
               TY = Round(Y * 20.0L);
    // A single entry that cannot be stored voids the whole matrix, just as PlacementMatrix is
    // expected to raise rather than return part of one.
    if (!A || !B || !C || !D || !TX || !TY)
        return std::nullopt;
    return TPlaceMatrix{*A, *B, *C, *D, *TX, *TY};
}

TEST(TimelinePlayer, UnturnedMatricesRoundAsTheExtendedProducts) {
    const float Inf = std::numeric_limits<float>::infinity();
    const float NaN = std::numeric_limits<float>::quiet_NaN();
    // Covers ties (1.5 and 2.5 units of 1/65536 both round to 2) and the limits: a scale of 16384
    // is exactly 2^30 units and just too large, and a position of 53687092 is 1073741840 twips,
    // also too large.
    const float Values[] = {0.0f,          -0.0f,        0.125f,      -0.125f,      0.375f,
                            1.0f / 3,      -2.0f / 3,    0.2f,        1.5f / 65536, 2.5f / 65536,
                            -2.5f / 65536, 3.3f,         1234.5678f,  16383.99f,    16384.0f,
                            53687090.0f,   -53687092.0f, 53687092.0f, 6.0e7f,       Inf,
                            -Inf,          NaN};
    for (float S : Values)
        for (float T : Values) {
            SCOPED_TRACE(::testing::Message() << "scale " << S << ", position " << T);
            TFlashPlaceObject P(nullptr, nullptr, 1);
            P.SetScale(S, 0.5f);
            // S serves as the horizontal scale and as the vertical position, so it must fit both
            // ranges. 16384 is fine as a position but makes the matrix unstorable as a scale.
            P.SetTranslateEx(T, S);
            const std::optional<TPlaceMatrix> Want = ExtendedMatrix(S, 0.5f, T, S);
            if (Want) {
                EXPECT_EQ(PlacementMatrix(P), *Want);
            } else {
                EXPECT_THROW(PlacementMatrix(P), Exception);
            }
        }
}

// A turned placement's matrix as the extended-precision products give it:
// cosine and sine of the angle in radians, each product rounded half to even.
// Scales of an odd number of 1/65536ths at 30 and 60 degrees (and their
// mirrors) put a factor within a hair of a half, where the double-precision
// products round the other way.
TEST(TimelinePlayer, TurnedMatricesRoundAsTheExtendedProducts) {
    const float Inf = std::numeric_limits<float>::infinity();
    const float NaN = std::numeric_limits<float>::quiet_NaN();
    const float Angles[] = {0.0f,  1e-3f,  0.5f,   30.0f,  -30.0f,  60.0f,  45.0f,
                            90.0f, 180.0f, 210.0f, -90.0f, -210.0f, 360.0f, 12345.6f};
    // Whether a large scale fits depends on the angle: 20000 is beyond the limit at 0 degrees, but
    // at 45 degrees both products are about 14142 and can be stored.
    const float Scales[] = {1.0f, 0.5f,  2.0f,         3.3f,        1.0f / 3,
                            0.0f, -1.0f, 16383.9f,     16384.0f,    20000.0f,
                            Inf,  NaN,   1.0f / 65536, 3.0f / 65536};
    // Positions whose twips are ties of both signs, large ones and those
    // beyond what a file can store.
    const float Positions[] = {0.0f,        1.125f,       -0.125f,     -0.375f, 1234.5678f,
                               53687090.0f, -53687091.0f, 53687092.0f, Inf,     NaN};
    for (float Angle : Angles)
        for (float S : Scales)
            for (float T : Positions)
                for (bool Across : {false, true}) {
                    // Across moves the tested scale from the horizontal to the vertical axis, so
                    // that all four products meet the critical values; the other axis stays at
                    // 0.75.
                    const float SX = Across ? 0.75f : S, SY = Across ? S : 0.75f;
                    SCOPED_TRACE(::testing::Message() << "angle " << Angle << ", scales " << SX
                                                      << " " << SY << ", position " << T);
                    // Widens the float before converting to radians, so the reference uses the
                    // exact angle that SetRotate receives, 12345.6f included.
                    const long double Theta =
                        static_cast<long double>(Angle) * std::numbers::pi_v<long double> / 180;
                    // The vertical position is the negated T, so each tie is tried with both
                    // signs: 22.5 twips become 22 and -22.5 become -22.
                    const std::optional<TPlaceMatrix> Want =
                        ExtendedMatrix(SX, SY, T, -T, std::cos(Theta), std::sin(Theta));
                    TFlashPlaceObject P(nullptr, nullptr, 1);
                    P.SetRotate(Angle);
                    P.SetScale(SX, SY);
                    P.SetTranslateEx(T, -T);
                    if (Want) {
                        EXPECT_EQ(PlacementMatrix(P), *Want);
                    } else {
                        EXPECT_THROW(PlacementMatrix(P), Exception);
                    }
                }
}

// Every quarter degree of two turns each way, at scales an effect uses.
TEST(TimelinePlayer, TurnedMatricesRoundAsTheExtendedProductsAtEveryQuarterDegree) {
    const float Scales[] = {1.0f, 0.37f, 2.5f, 1.0f / 65536, 5.0f / 65536};
    // Runs from -720 to 720 degrees. Quarters are exact in a float, so the angle carries no error
    // of its own.
    for (int Quarter = -4 * 720; Quarter <= 4 * 720; ++Quarter)
        for (float S : Scales) {
            const float Angle = static_cast<float>(Quarter) / 4;
            const long double Theta =
                static_cast<long double>(Angle) * std::numbers::pi_v<long double> / 180;
            TFlashPlaceObject P(nullptr, nullptr, 1);
            P.SetRotate(Angle);
            P.SetScale(S, S * 2);
            const std::optional<TPlaceMatrix> Want =
                ExtendedMatrix(S, S * 2, 0, 0, std::cos(Theta), std::sin(Theta));
            // The largest scale is 2 * 2.5 = 5, far below the limit of 16384, so the reference
            // must have a value. ASSERT ends the test at the first mismatch instead of reporting
            // up to 28805 of them.
            ASSERT_TRUE(Want);
            ASSERT_EQ(PlacementMatrix(P), *Want) << "angle " << Angle << ", scale " << S;
        }
}

// Three glyphs of 100 units, the pair taking the default advance, make a width of 300 twips. Left
// starts from 10 * 20 = 200: alignment 0 begins there, 2 centres on it and 1 ends at it.
// Vertically, 5 * 20 = 100 is the top, the ascender of 300 puts the baseline at 400 and the
// descender of 100 the bottom at 500.
TEST(TimelinePlayer, TextLayoutAlignsAndPairsSurrogates) {
    TFlashMovie Movie(400, 300, 12);
    Movie.SetFontSource(std::make_shared<kirotext::testing::TSyntheticFontSource>(
        std::make_shared<kirotext::testing::TSyntheticFace>(std::map<char32_t, int>{{U'a', 100}},
                                                            400, 300, 100)));
    TFont Font;
    Font.Size = 20; // one unit is one twip
    TFlashFont* F = Movie.AddFont(Font);
    // The literal is split because a hex escape takes all hex digits that follow, so an 'a'
    // directly after \xDE00 would become part of it.
    const std::u16string S = u"a\xD83D\xDE00"
                             u"a";
    struct TCase {
        int Align;
        std::int64_t Left;
    } Cases[] = {{0, 200}, {2, 200 - 150}, {1, 200 - 300}};
    for (const TCase& C : Cases) {
        const TTextLayout L = LayoutText(*Movie.AddTextW(S, recRGBA{}, F, 10.0, 5.0, C.Align));
        EXPECT_EQ(L.Left, C.Left) << C.Align;
        EXPECT_EQ(L.Top, 100);
        EXPECT_EQ(L.Baseline, 400);
        EXPECT_EQ(L.Bottom, 500);
        ASSERT_EQ(L.Glyphs.size(), 3u);
        // The surrogate pair is one glyph that carries the first code unit as its code.
        EXPECT_EQ(L.Glyphs[1].Code, u'\xD83D');
        EXPECT_EQ(L.Glyphs[1].X, C.Left + 100);
        EXPECT_EQ(L.Glyphs[2].X, C.Left + 200);
        EXPECT_EQ(L.Glyphs[2].Advance, 100);
    }
    EXPECT_THROW(LayoutText(*Movie.AddTextW(S, recRGBA{}, F, 0.0, 0.0, 3)), Exception);
}

// The code units that pad a text draw no bars; every glyph keeps its place.
TEST(TimelinePlayer, TextLayoutDrawsNoBarsUnderThePadding) {
    TFlashMovie Movie(400, 300, 12);
    Movie.SetFontSource(std::make_shared<kirotext::testing::TSyntheticFontSource>(
        std::make_shared<kirotext::testing::TSyntheticFace>(std::map<char32_t, int>{{U' ', 60}},
                                                            400, 300, 100)));
    TFont Font;
    Font.Size = 20;
    Font.Style.Include(TFontStyle::fsUnderline);
    TFlashFont* F = Movie.AddFont(Font);
    struct TCase {
        // Padding counts code units while Bars counts glyphs. In the fourth case the text has five
        // units but four glyphs, and the two trailing blanks are still the last two of each.
        std::u16string Text;
        std::size_t Leading, Trailing;
        std::vector<bool> Bars; // per glyph
    } Cases[] = {
        {u"  a b  ", 2, 2, {false, false, true, true, true, false, false}},
        {u" a  ", 0, 2, {true, true, false, false}}, // the caller's leading blank keeps its bar
        {u"    ", 2, 2, {false, false, false, false}},
        {u"a\xD83D\xDE00  ", 0, 2, {true, true, false, false}},
        {u"ab", 0, 0, {true, true}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(WideToUtf8(C.Text));
        TFlashText* T = Movie.AddTextW(C.Text, recRGBA{}, F, 10.0, 5.0, 2);
        // Laid out before any padding is set, as the reference: padding may only change the bars,
        // not the width or any position.
        const TTextLayout Plain = LayoutText(*T);
        T->SetPadding(C.Leading, C.Trailing);
        const TTextLayout L = LayoutText(*T);
        ASSERT_EQ(L.Glyphs.size(), C.Bars.size());
        EXPECT_EQ(L.Left, Plain.Left);
        EXPECT_EQ(L.Width, Plain.Width);
        for (std::size_t I = 0; I < C.Bars.size(); ++I) {
            EXPECT_EQ(L.Glyphs[I].Bars, C.Bars[I]) << I;
            EXPECT_EQ(L.Glyphs[I].X, Plain.Glyphs[I].X) << I;
            EXPECT_EQ(L.Glyphs[I].Advance, Plain.Glyphs[I].Advance) << I;
        }
    }
    // Padding cannot be more than the text: the call raises and changes nothing.
    TFlashText* T = Movie.AddTextW(u"abc", recRGBA{}, F, 0.0, 0.0, 0);
    T->SetPadding(1, 1);
    // Each pair exceeds the three code units of the text. The sum of SIZE_MAX and 1 wraps to 0, so
    // a check of the plain sum would let it through.
    for (auto [Leading, Trailing] :
         {std::pair<std::size_t, std::size_t>{2, 2}, {4, 0}, {0, 4}, {SIZE_MAX, 1}})
        EXPECT_THROW(T->SetPadding(Leading, Trailing), Exception);
    EXPECT_EQ(T->LeadingPadding(), 1u);
    EXPECT_EQ(T->TrailingPadding(), 1u);
    // Derived from the synthetic face: position -100 / 2 = -50 and thickness 400 / 20 = 20. There
    // is one bar because underline is the only style set.
    EXPECT_EQ(F->Bars(), (std::vector<TFlashFont::TBar>{{-50, 20}})); // the face's underline
}
