/*
 * Works out an effect's default phase times and puts a finished effect on its movie's root
 * timeline. Both refusals, a null effect and too many frames, come before the first change to the
 * root.
 */
#include "kirotext/KiroTextStage.h"

#include <algorithm>
#include <string>

namespace kirotext {

TEffectTimes DefaultTimes(const TTextEffectInfo& Info) {
    if (Info.EffectType == teSnap)
        return {Info.DefaultTime, 0, 0};
    const double Third = Info.DefaultTime / 3.0;
    return {Third, Third, Third};
}

std::int32_t ShowEffectOnStage(TFlashMovie& Movie, TFlashSprite* Effect, bool Loop) {
    if (!Effect)
        throw Exception("no effect to show");
    const std::int32_t Frames = std::max<std::int32_t>(1, Effect->GetFrameCount());
    if (Frames > kMaxTimelineFrames)
        throw EFrameLimitError("the effect has " + std::to_string(Frames) +
                               " frames; a movie holds at most 65535");
    TFlashSprite* Root = Movie.Root();
    TFlashPlaceObject* Place = Root->PlaceObject(Effect, 1);
    Place->SetTranslateEx(static_cast<float>(Movie.GetWidth() / 2.0),
                          static_cast<float>(Movie.GetHeight() / 2.0));
    // The stop must land in the last frame, so that frame is shown separately: 36 frames are shown
    // as 35, then the stop, then 1.
    if (Frames > 1)
        Root->ShowFrame(static_cast<std::uint16_t>(Frames - 1));
    if (!Loop)
        Root->GetFrameActions()->StopAll();
    Root->ShowFrame(1);
    return Frames;
}

} // namespace kirotext
