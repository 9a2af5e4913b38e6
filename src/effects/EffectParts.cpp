#include "EffectParts.h"

#include "EffectMath.h"

#include "kirotext/PolFunction.h"

#include <algorithm>

namespace kirotext {

namespace {

// The steps of a phase of Count frames: Values(S, J, N) sets in S what step J
// (1, 2, ...) sets, N being Count. Step j of a phase is placed after j - 1
// frames of it are shown, and a timeline shows at most kMaxTimelineFrames
// frames: no clip reaches a step beyond those worked out here.
template <class TStepList, class TValues>
void AddSteps(TStepList& Steps, std::int32_t Count, TValues Values) {
    const std::int32_t Last = std::min(Count, kMaxTimelineFrames + 1);
    Steps.resize(static_cast<std::size_t>(std::max(Last, 0)));
    for (std::int32_t J = 1; J <= Last; ++J)
        Values(Steps[static_cast<std::size_t>(J - 1)], static_cast<double>(J),
               static_cast<double>(Count));
}

// Count frames of one phase at Depth: step j (1 to Count) places the letter,
// lets Dress set its transform and alpha from the values of Steps[j - 1], and
// replaces the placement of the step before (the first one is new).
template <class TStepList, class TDress>
void PlayPhase(TFlashSprite* Clip, TFlashText* Letter, std::uint16_t Depth, std::int32_t Count,
               const TStepList& Steps, TDress Dress) {
    const auto* Step = Steps.data(); // read through a local: the list does not move
    for (std::int32_t J = 1; J <= Count; ++J) {
        TFlashPlaceObject* P = Clip->PlaceObject(Letter, Depth);
        Dress(P, Step[J - 1]);
        P->SetRemoveDepth(J > 1);
        Clip->ShowFrame(1);
    }
}

} // namespace

TLetterClipMaker::TLetterClipMaker(TFlashMovie* Movie, const TLetterClip& Plan)
    : FMovie(Movie), FPlan(Plan) {
    if (Plan.Fall)
        AddSteps(FFall, *Plan.Fall, [&](auto& S, double J, double N) {
            S.A = static_cast<float>(StepValue(Plan.Top, Plan.Rest, N, J));
        });
    AddSteps(FSquash, Plan.Squash, [&](auto& S, double J, double N) {
        S.A = static_cast<float>(StepValue(Plan.SquashFrom, 2.0, N, J));
        S.B = static_cast<float>(StepValue(Plan.SquashFrom, 0.0, N, J));
    });
    AddSteps(FRecover, Plan.Squash, [&](auto& S, double J, double N) {
        S.A = static_cast<float>(StepValue(2.0, 1.0, N, J));
        S.B = static_cast<float>(StepValue(0.0, 1.0, N, J));
    });
    AddSteps(FGhost, Plan.Ghost, [&](auto& S, double J, double N) {
        S.A = static_cast<float>(StepValue(Plan.Rest, Plan.GhostTop, N, J));
        S.Alpha = AlphaStep(255, 0, N, J);
    });
}

TFlashSprite* TLetterClipMaker::Make(TFlashText* Letter, float X, std::int64_t WaitFrames) const {
    TFlashSprite* Clip = FMovie->AddSprite(nullptr);
    // The clip's frames and records are known: their room is taken at once.
    // Each step is one frame and one placement; the wait is a placement, a
    // frame (when it lasts) and a removal, the fall and the squash end in a
    // removal, the stop is a frame.
    const auto Phase = [](std::int32_t Frames) {
        return static_cast<std::size_t>(std::clamp(Frames, 0, kMaxTimelineFrames));
    };
    const std::size_t Steps =
        Phase(FPlan.Fall.value_or(0)) + 2 * Phase(FPlan.Squash) + Phase(FPlan.Ghost);
    Clip->Reserve(Steps + (FPlan.Wait ? 1 : 0) + 1,
                  Steps + (FPlan.Wait ? 2 : 0) + (FPlan.Fall ? 1 : 0) + 1);
    const auto Rest = static_cast<float>(FPlan.Rest);
    if (FPlan.Wait) {
        TFlashPlaceObject* P = Clip->PlaceObject(Letter, 0);
        P->SetTranslateEx(X, static_cast<float>(FPlan.Wait->Y));
        if (FPlan.Wait->Scale)
            P->SetScale(*FPlan.Wait->Scale, *FPlan.Wait->Scale);
        ShowFrameEx(Clip, FrameCount16(WaitFrames, "a letter's wait"));
        Clip->RemoveObject(0);
    }
    std::uint16_t Depth = 1;
    if (FPlan.Fall) {
        PlayPhase(Clip, Letter, Depth, *FPlan.Fall, FFall,
                  [X](TFlashPlaceObject* P, const TStep& S) {
                      P->SetTranslateEx(X, S.A);
                      P->SetScale(0.8f, 0.8f);
                  });
        Clip->RemoveObject(Depth++);
    }
    PlayPhase(Clip, Letter, Depth, FPlan.Squash, FSquash,
              [X, Rest](TFlashPlaceObject* P, const TStep& S) {
                  P->SetTranslateEx(X, Rest);
                  P->SetScale(S.A, S.B);
              });
    Clip->RemoveObject(Depth++);
    PlayPhase(Clip, Letter, Depth++, FPlan.Squash, FRecover,
              [X, Rest](TFlashPlaceObject* P, const TStep& S) {
                  P->SetTranslateEx(X, Rest);
                  P->SetScale(S.A, S.B);
              });
    PlayPhase(Clip, Letter, Depth, FPlan.Ghost, FGhost, [X](TFlashPlaceObject* P, const TStep& S) {
        P->SetTranslateEx(X, S.A);
        P->SetAlpha(S.Alpha);
    });
    Clip->GetFrameActions()->Stop();
    Clip->ShowFrame(1);
    return Clip;
}

} // namespace kirotext
