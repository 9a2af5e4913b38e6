// Letter effects: each letter of the first line animated on its own, then
// handed over to the static text block.
//
// Every effect here has the same three phases in its result sprite:
//
//   in    N1 frames  the letters arrive (drop clips, the relay, or shaking)
//   hold  N2 frames  the letters stand at rest
//   out   N3 frames  the letters leave; the static block fades out in their place
//
// Coordinates are pixels with the origin at the centre of the text block; the
// rest position of letter i is x_i = FLetterPos[i] - W/2, W being the block width.
#include "kirotext/KiroTextEffObj.h"

#include "EffectMath.h"
#include "EffectParts.h"

#include "kirotext/KiroTextSettings.h"
#include "kirotext/PolFunction.h"

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace kirotext {

namespace {

long double RestX(const TBaseTextEffect& E, std::int32_t I, float Width) {
    return static_cast<long double>(E.LetterPos()[I]) - static_cast<long double>(Width) / 2;
}

// The hold and the out phase shared by every letter effect: the letters stay
// for N2 frames, leave, and the static block fades out over N3 frames.
TFlashSprite* HoldAndFadeOut(TBaseTextEffect& E, TFlashSprite* Result, TFlashVisualObject* Block) {
    ShowFrameEx(Result, FrameCount16(E.GetFrameCount2(), "the hold phase"));
    RemoveAllObj(Result);
    E.FadeOut(Result, Block, E.GetFrameCount3());
    return Result;
}

// ------------------------------------------------------------------ drops
//
// Each letter plays in a letter clip of its own (EffectParts.h), M + 1 frames
// long:
//
//   [hang] fall   squash  recover  ghost   stop
//   U      L1     L2      L2       L4      1 frame with a stop action
//
// The hang (Drop2 only) shows the letter motionless 4 line heights up; the fall
// brings it down at 80 % size; the squash widens it to 2 and flattens it to 0;
// the recover brings it back to natural size, where it stays; the ghost, a
// second copy drawn over it, rises 2 line heights while it fades away. The
// clips are placed into the result sprite D frames apart, left to right.

struct TDropKind {
    bool Hangs; // Drop2: one unit of motionless hang before the fall
};

constexpr TDropKind kDrop{false};
constexpr TDropKind kDrop2{true};

// Frames of the stagger and of one clip's phases (the recover lasts as long as
// the squash). Integer divisions truncate.
struct TDropBudget {
    std::int32_t Stagger = 0;
    std::int32_t Hang = 0;
    std::int32_t Fall = 0;
    std::int32_t Squash = 0;
    std::int32_t Ghost = 0;
};

TDropBudget MakeDropBudget(const TDropKind& Kind, std::int32_t N1, std::int32_t LetterCount) {
    TDropBudget B;
    // Without letters there is nothing to stagger (and no count to divide by):
    // the stagger is 0 and the whole in time is left to the (absent) clips.
    if (LetterCount > 0)
        B.Stagger = static_cast<std::int32_t>(
            RoundHalfEven(static_cast<long double>(N1) / 4.0L / LetterCount));
    const auto M =
        static_cast<std::int32_t>(N1 - static_cast<std::int64_t>(LetterCount) * B.Stagger);
    if (Kind.Hangs) {
        const std::int32_t U = M / 7;
        B.Hang = U;
        B.Fall = M - 5 * U;
        B.Squash = U;
        B.Ghost = 2 * U;
    } else {
        B.Fall = M - 2 * (M / 6) - M / 3;
        B.Squash = M / 6;
        B.Ghost = M / 3;
    }
    return B;
}

TFlashSprite* RunDrop(TTextEffectObject& E, TGPSizeF& Size, const TDropKind& Kind) {
    E.CheckCharacterLimit(2); // a text and a clip per letter
    const auto [Result, Block] = Start(E, Size);
    E.MakeLetters2(false);
    const std::int32_t N1 = E.GetFrameCount1();
    const std::int32_t Count = E.LetterCount();
    const TDropBudget Budget = MakeDropBudget(Kind, N1, Count);
    const double TH = E.GetTextH();
    const double FourTH = 4 * TH;
    const double TwoTH = 2 * TH;
    const long double RestY = static_cast<long double>(Size.Height) / 2;

    // No letters (a first line without characters): no clips, and the in phase
    // is N1 empty frames, so the timing stays N1 + N2 + N3 as with letters.
    if (Count == 0) {
        ShowFrameEx(Result, FrameCount16(N1, "the in phase"));
        return HoldAndFadeOut(E, Result, Block);
    }
    TLetterClip Plan;
    Plan.Top = static_cast<double>(RestY - FourTH);
    Plan.Rest = static_cast<double>(RestY);
    Plan.GhostTop = static_cast<double>(RestY - TwoTH);
    // The hang shows the letter motionless where its fall starts.
    if (Budget.Hang > 0)
        Plan.Wait = TLetterClip::TWait{Plan.Top, 0.8f};
    Plan.Fall = Budget.Fall;
    Plan.SquashFrom = 0.8;
    Plan.Squash = Budget.Squash;
    Plan.Ghost = Budget.Ghost;
    const TLetterClipMaker Clips(E.GetMovie(), Plan);
    // A placement and at most a frame per clip, the hold's frame, and the
    // hold's removal of every clip.
    Result->Reserve(static_cast<std::size_t>(Count) + 1, 2 * static_cast<std::size_t>(Count));
    for (std::int32_t I = 0; I < Count; ++I) {
        Result->PlaceObject(
            Clips.Make(E.Letters()[I], static_cast<float>(RestX(E, I, Size.Width)), Budget.Hang),
            Low16(I));
        // The last letter pads the in phase to exactly N1 frames (in 16 bits).
        ShowFrameEx(Result, FrameCount16(I + 1 < Count ? Budget.Stagger
                                                       : N1 - std::int64_t{Result->GetFrameCount()},
                                         "the in phase"));
    }
    return HoldAndFadeOut(E, Result, Block);
}

// ------------------------------------------------------------------ relay
//
// The letters come in one at a time, each in its own slice of the in phase;
// during letter i's slice the next letter already leads in, so that it takes
// over without a jump when its own slice begins:
//
//   frames   |-- S[0] --|-- S[1] --|-- S[2] --| ...      (sum N1)
//   depth 0  | own 0    |  rest
//   depth 1  | lead 1   | own 1    |  rest
//   depth 2  |          | lead 2   | own 2    | ...
//
// With t = k / S[i] the own placement runs to the rest position at alpha 255
// and the lead-in to its hand-over pose at alpha 127. The effects differ only
// in the pose of each placement (a move or a scale), given as data below.

struct TRelayFormula {
    // Moving letters: the offset from rest is (u + 0) h for the own placement
    // and (u + 1) h for the lead-in along (DirX, DirY), with u = 1 - t, h = TH/2.
    long double DirX = 0, DirY = 0;
    // Scaling letters: s = Base + Slope t, about the centre of the letter's cell.
    bool Scales = false;
    long double OwnBase = 1, LeadBase = 1, Slope = 0;
    bool LeadInRemoveDepth = false; // the lead-in calls SetRemoveDepth(k > 1)
};

// Float: straight up from h below; the lead-in from 2h below to h below.
constexpr TRelayFormula kFloat{.DirY = 1, .LeadInRemoveDepth = true};
// FloatDown: down and left from h above and right; the lead-in from 2h to h.
constexpr TRelayFormula kFloatDown{.DirX = 1, .DirY = -1};
// Bleb: the lead-in grows from a dot to half size, the own letter on to full size.
constexpr TRelayFormula kBleb{.Scales = true, .OwnBase = 0.5L, .LeadBase = 0, .Slope = 0.5L};
// Shot: the lead-in shrinks from 3 times its size to 2, the own letter on to 1.
constexpr TRelayFormula kShot{.Scales = true, .OwnBase = 2, .LeadBase = 3, .Slope = -1};

struct TRelay {
    TTextEffectObject& E;
    TFlashSprite* Result;
    const TRelayFormula& F;
    float Width;
    double TH;
    double H; // TH / 2

    // Places letter J at depth J, posed for progress T; Lead 0 for the own
    // placement, 1 for the lead-in.
    TFlashPlaceObject* Place(std::int32_t J, long double T, int Lead) {
        Result->RemoveObject(Low16(J));
        TFlashPlaceObject* P = Result->PlaceObject(E.Letters()[J], Low16(J));
        const long double X = RestX(E, J, Width);
        const long double RestY = -static_cast<long double>(TH) / 2;
        if (!F.Scales) {
            const long double U = 1 - T;
            P->SetTranslateEx(static_cast<float>(X + F.DirX * (U * H) + F.DirX * (Lead * H)),
                              static_cast<float>(RestY + F.DirY * (U * H) + F.DirY * (Lead * H)));
            return P;
        }
        // The cell's centre stays in place: the letter hangs below its origin
        // and scales about it.
        const double S = static_cast<double>((Lead ? F.LeadBase : F.OwnBase) + F.Slope * T);
        const auto PX =
            static_cast<float>(X - (S - 1) * static_cast<long double>(E.LetterWidths()[J]) / 2);
        const auto PY = static_cast<float>(RestY - (S - 1) * static_cast<long double>(TH) / 2);
        // A placement composes scale before translation whatever the order of the calls.
        P->SetTranslateEx(PX, PY);
        P->SetScale(static_cast<float>(S), static_cast<float>(S));
        return P;
    }
};

TFlashSprite* RunRelay(TTextEffectObject& E, TGPSizeF& Size, const TRelayFormula& F) {
    E.CheckCharacterLimit(1);
    const auto [Result, Block] = Start(E, Size);
    const double H = F.Scales ? 0 : E.GetTextH() / 2; // the moving letters take h first
    E.MakeLetters(F.Scales);
    const std::int32_t N1 = E.GetFrameCount1();
    const std::int32_t Count = E.LetterCount();
    const std::vector<std::int32_t> S = ShareSchedule(N1, Count);
    TRelay Relay{E, Result, F, Size.Width, E.GetTextH(), H};

    for (std::int32_t I = 0; I < Count; ++I) {
        if (S[I] == 0) {
            // No frame of its own: the letter stands at rest from the next frame shown.
            Result->RemoveObject(Low16(I));
            Result->PlaceObject(E.Letters()[I], Low16(I))
                ->SetTranslateEx(static_cast<float>(RestX(E, I, Size.Width)),
                                 static_cast<float>(-Relay.TH / 2));
            continue;
        }
        for (std::int32_t K = 1; K <= S[I]; ++K) {
            const long double T = Progress(K, S[I]);
            // Alphas from the integer products k 128 and k 127, ties to even.
            SetAlpha(Relay.Place(I, T, 0),
                     static_cast<std::uint8_t>(RoundHalfEven(
                         127 + static_cast<long double>(std::int64_t{K} * 128) / S[I])));
            if (I + 1 < Count) {
                TFlashPlaceObject* Q = Relay.Place(I + 1, T, 1);
                SetAlpha(Q, static_cast<std::uint8_t>(RoundHalfEven(
                                static_cast<long double>(std::int64_t{K} * 127) / S[I])));
                if (F.LeadInRemoveDepth)
                    Q->SetRemoveDepth(K > 1);
            }
            Result->ShowFrame(1);
        }
    }
    return HoldAndFadeOut(E, Result, Block);
}

} // namespace

TFlashSprite* TTextEffectObject::Drop(TGPSizeF& Size) { return RunDrop(*this, Size, kDrop); }
TFlashSprite* TTextEffectObject::Drop2(TGPSizeF& Size) { return RunDrop(*this, Size, kDrop2); }
TFlashSprite* TTextEffectObject::Float(TGPSizeF& Size) { return RunRelay(*this, Size, kFloat); }
TFlashSprite* TTextEffectObject::FloatDown(TGPSizeF& Size) {
    return RunRelay(*this, Size, kFloatDown);
}
TFlashSprite* TTextEffectObject::Bleb(TGPSizeF& Size) { return RunRelay(*this, Size, kBleb); }
TFlashSprite* TTextEffectObject::Shot(TGPSizeF& Size) { return RunRelay(*this, Size, kShot); }

// Every letter jumps on every in-frame to a random point around its place, at a
// radius shrinking evenly from almost 1.5 line heights to 0 on frame N1.
namespace {

// The sine and cosine of each whole degree, in extended precision, worked out
// once: the shaking draws only whole degrees.
struct TDegreeTurn {
    long double Sin, Cos;
};
const std::array<TDegreeTurn, 360>& DegreeTurns() {
    static const std::array<TDegreeTurn, 360> Turns = [] {
        std::array<TDegreeTurn, 360> T{};
        for (std::uint32_t Degrees = 0; Degrees < 360; ++Degrees) {
            const long double Angle = Degrees * (std::numbers::pi_v<long double> / 180);
            T[Degrees] = TDegreeTurn{std::sin(Angle), std::cos(Angle)};
        }
        return T;
    }();
    return Turns;
}

} // namespace

TFlashSprite* TTextEffectObject::Quiver(TGPSizeF& Size) {
    CheckCharacterLimit(1);
    const auto [Result, Block] = Start(*this, Size);
    MakeLetters(false);
    TEffectRandom Random; // seeded once per call: from the clock unless a seed is fixed
    const std::int32_t N1 = GetFrameCount1();
    const long double TH = GetTextH();
    const std::array<TDegreeTurn, 360>& Turns = DegreeTurns();
    for (std::int32_t Frame = 1; Frame <= N1; ++Frame) {
        const long double Radius = (N1 - Frame) * TH / N1 * 1.5L;
        for (std::int32_t I = 0; I < FLetterCount; ++I) {
            // Angle 0 points down, 90 right (y grows downwards).
            const TDegreeTurn& Turn = Turns[Random.Below(360)];
            const auto DX = static_cast<double>(Turn.Sin * Radius);
            const auto DY = static_cast<double>(Turn.Cos * Radius);
            TFlashPlaceObject* P = Result->PlaceObject(FLetters[I], Low16(I));
            P->SetTranslateEx(static_cast<float>(RestX(*this, I, Size.Width) + DX),
                              static_cast<float>(-TH / 2 + DY));
            P->SetRemoveDepth(Frame > 1);
        }
        // Without letters the frames are shown all the same: N1 empty frames.
        Result->ShowFrame(1);
    }
    return HoldAndFadeOut(*this, Result, Block);
}

} // namespace kirotext
