/*
 * Holds the table of effects, finds entries by id or name, and runs an entry's Proc to build the
 * effect in the movie named by the request. Lookups return a copy of the entry and throw when
 * nothing matches, so callers need no check for an empty result. MakeSnapEffect can also wrap the
 * effect in a composite sprite that shows the static text before it, after it or both, one after
 * the other on a single timeline.
 */
#include "kirotext/KiroTextManager.h"

#include "../effects/EffectMath.h"
#include "kirotext/KiroTextEffObj.h"

#include <array>

namespace kirotext {

namespace {

using M = TTextEffectMaker;

// The fixed catalogue: the position of an entry is its id. The names are
// created once when the library is loaded and live until it is unloaded.
const std::array<TTextEffectInfo, 26> kEffects = {{
    {0, u"None", 3, 3.0, teNormal, &M::None},
    {1, u"Fade", 3, 3.0, teNormal, &M::Fade},
    {2, u"ZoomOut", 3, 3.0, teNormal, &M::ZoomOut},
    {3, u"Rotate", 3, 3.0, teNormal, &M::Rotate},
    {4, u"Box", 3, 3.0, teNormal, &M::Box},
    {5, u"WindowBlind", 3, 3.0, teNormal, &M::WindowBlind},
    {6, u"TypeWriter", 3, 3.0, teNormal, &M::TypeWriter},
    {7, u"FlyFromLeft", 3, 3.0, teNormal, &M::FlyFromLeft},
    {8, u"FlyFromRight", 3, 3.0, teNormal, &M::FlyFromRight},
    {9, u"Snap_None", 1, 1.0, teSnap, &M::None},
    {10, u"Snap_Rotate", 1, 1.0, teSnap, &M::Snap_Rotate},
    {11, u"Snap_Piano", 1, 1.0, teSnap, &M::Snap_Piano},
    {12, u"Snap_Magnifier", 1, 1.0, teSnap, &M::Snap_Magnifier},
    {13, u"Snap_Magnifier2", 1, 1.0, teSnap, &M::Snap_Magnifier2},
    {14, u"FloatDown", 3, 3.0, teNormal, &M::FloatDown},
    {15, u"Float", 3, 3.0, teNormal, &M::Float},
    {16, u"Shot", 3, 3.0, teNormal, &M::Shot},
    {17, u"Bleb", 3, 3.0, teNormal, &M::Bleb},
    {18, u"Snap_Wave", 1, 1.0, teSnap, &M::Snap_Wave},
    {19, u"Quiver", 3, 3.0, teNormal, &M::Quiver},
    {20, u"Snap_Wink", 1, 3.0, teSnap, &M::Snap_Wink},
    {21, u"UniteH", 3, 3.0, teNormal, &M::UniteH},
    {22, u"UniteV", 3, 3.0, teNormal, &M::UniteV},
    {23, u"Drop", 3, 5.0, teNormal, &M::Drop},
    {24, u"Snap_Belch", 1, 3.0, teSnap, &M::Snap_Belch},
    {25, u"Drop2", 3, 5.5, teNormal, &M::Drop2},
}};

constexpr const char* kInvalidId = "invalid text effect id";
constexpr const char* kInvalidName = "invalid text effect name";

// Seconds at the movie's rate, rounded as the effects' frame counts are, in
// the 16 bits ShowFrame takes (EFrameLimitError above 65535 frames).
std::uint16_t FramesOf(const TFlashMovie& Movie, double Seconds, const char* What) {
    return FrameCount16(FrameCountOf(Movie, Seconds, What), What);
}

} // namespace

std::int32_t TKiroTextManager::EffectCount() { return static_cast<std::int32_t>(kEffects.size()); }

// Index is a position in the table, checked before the cast, since a negative value would become a
// huge one.
TTextEffectInfo TKiroTextManager::Effects(std::int32_t Index) {
    if (Index < 0 || Index >= EffectCount())
        throw Exception(kInvalidId);
    return kEffects[static_cast<std::size_t>(Index)];
}

TTextEffectInfo TKiroTextManager::FindEffect(std::int32_t Id) {
    for (const TTextEffectInfo& Info : kEffects)
        if (Info.Id == Id)
            return Info;
    throw Exception(kInvalidId);
}

TTextEffectInfo TKiroTextManager::FindEffect(const WideString& Name) {
    // Both names go through the same conversion and are compared without regard to case, so "fade"
    // finds id 1.
    const std::string Wanted = WideToAnsi(Name);
    for (const TTextEffectInfo& Info : kEffects)
        if (SameText(Wanted, WideToAnsi(Info.Name)))
            return Info;
    throw Exception(kInvalidName);
}

std::int32_t TKiroTextManager::EffectId(const WideString& Name) { return FindEffect(Name).Id; }

WideString TKiroTextManager::EffectName(std::int32_t Id) { return FindEffect(Id).Name; }

TFlashSprite* TKiroTextManager::MakeEffect(std::int32_t Id, const TTextEffectParam& Param,
                                           TGPSizeF& Size) {
    const TTextEffectParam Copy = Param;
    const TTextEffectInfo Info = FindEffect(Id);
    return Info.Proc(Copy, Size);
}

TFlashSprite* TKiroTextManager::MakeSnapEffect(std::int32_t Id, const TTextEffectParam& Param,
                                               double BeforeTime, double AfterTime,
                                               TGPSizeF& Size) {
    const TTextEffectParam Copy = Param;
    // With no time on either side the effect itself is returned, without a composite around it. A
    // negative time passes this test but shows no block, because the tests below ask for more than
    // 0.
    if (BeforeTime == 0 && AfterTime == 0)
        return FindEffect(Id).Proc(Copy, Size);

    // The composite, its font and the static block exist before the id is
    // looked up; a bad id leaves them in the movie, which owns them.
    TFlashMovie* Movie = Copy.Movie;
    if (!Movie)
        throw Exception("the effect request names no movie");
    TFlashSprite* Composite = Movie->AddSprite(nullptr);
    TFlashVisualObject* Block;
    {
        // The maker is needed only while it builds the block; the block outlives it and may be
        // placed twice, before and after the effect.
        TTextEffectObject BlockMaker(Copy);
        Block = BlockMaker.MakeStaticText(Size);
    }
    // At 12 frames per second, 1 second before, an effect of 36 frames and 2 seconds after give
    // the block frames 1 to 12, the effect 13 to 48 and the block again 49 to 72.
    if (BeforeTime > 0) {
        Composite->PlaceObject(Block, 1);
        Composite->ShowFrame(FramesOf(*Movie, BeforeTime, "the time before the effect"));
        Composite->RemoveObject(1);
    }
    const TTextEffectInfo Info = FindEffect(Id);
    TFlashSprite* Effect = Info.Proc(Copy, Size);
    Composite->PlaceObject(Effect, 2);
    // The composite advances by the effect's own frame count, so the effect plays through once
    // before anything replaces it.
    Composite->ShowFrame(FrameCount16(Effect->GetFrameCount(), "the effect"));
    // The effect is removed only when the block follows; otherwise it stays in place on the
    // composite's last frame.
    if (AfterTime > 0) {
        Composite->RemoveObject(2);
        Composite->PlaceObject(Block, 3);
        Composite->ShowFrame(FramesOf(*Movie, AfterTime, "the time after the effect"));
    }
    return Composite;
}

} // namespace kirotext
