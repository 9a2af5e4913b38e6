#include "EffectParts.h"

#include "EffectMath.h"

#include "kirotext/PolFunction.h"

namespace kirotext {

namespace {

// Count frames of one phase at Depth: step j (1 to Count) places the letter,
// lets Dress set its transform and alpha, and replaces the placement of the
// step before (the first one is new).
template <class TDress>
void PlayPhase(TFlashSprite* Clip, TFlashText* Letter, std::uint16_t Depth, std::int32_t Count,
               TDress Dress) {
    for (std::int32_t J = 1; J <= Count; ++J) {
        TFlashPlaceObject* P = Clip->PlaceObject(Letter, Depth);
        Dress(P, static_cast<double>(J), static_cast<double>(Count));
        P->SetRemoveDepth(J > 1);
        Clip->ShowFrame(1);
    }
}

} // namespace

TFlashSprite* MakeLetterClip(TFlashMovie* Movie, TFlashText* Letter, const TLetterClip& Plan) {
    TFlashSprite* Clip = Movie->AddSprite(nullptr);
    const float X = Plan.X;
    const auto Rest = static_cast<float>(Plan.Rest);
    if (Plan.Wait) {
        TFlashPlaceObject* P = Clip->PlaceObject(Letter, 0);
        P->SetTranslateEx(X, static_cast<float>(Plan.Wait->Y));
        if (Plan.Wait->Scale)
            P->SetScale(*Plan.Wait->Scale, *Plan.Wait->Scale);
        ShowFrameEx(Clip, FrameCount16(Plan.Wait->Frames, "a letter's wait"));
        Clip->RemoveObject(0);
    }
    std::uint16_t Depth = 1;
    if (Plan.Fall) {
        PlayPhase(Clip, Letter, Depth, *Plan.Fall, [&](TFlashPlaceObject* P, double J, double N) {
            P->SetTranslateEx(X, static_cast<float>(StepValue(Plan.Top, Plan.Rest, N, J)));
            P->SetScale(0.8f, 0.8f);
        });
        Clip->RemoveObject(Depth++);
    }
    PlayPhase(Clip, Letter, Depth, Plan.Squash, [&](TFlashPlaceObject* P, double J, double N) {
        P->SetTranslateEx(X, Rest);
        P->SetScale(static_cast<float>(StepValue(Plan.SquashFrom, 2.0, N, J)),
                    static_cast<float>(StepValue(Plan.SquashFrom, 0.0, N, J)));
    });
    Clip->RemoveObject(Depth++);
    PlayPhase(Clip, Letter, Depth++, Plan.Squash, [&](TFlashPlaceObject* P, double J, double N) {
        P->SetTranslateEx(X, Rest);
        P->SetScale(static_cast<float>(StepValue(2.0, 1.0, N, J)),
                    static_cast<float>(StepValue(0.0, 1.0, N, J)));
    });
    PlayPhase(Clip, Letter, Depth, Plan.Ghost, [&](TFlashPlaceObject* P, double J, double N) {
        P->SetTranslateEx(X, static_cast<float>(StepValue(Plan.Rest, Plan.GhostTop, N, J)));
        SetAlphaStep(P, 255, 0, N, J);
    });
    Clip->GetFrameActions()->Stop();
    Clip->ShowFrame(1);
    return Clip;
}

} // namespace kirotext
