/*
 * Turns a request for a text effect into a Flash sprite, with one forwarding method per effect.
 * Each method names its effect as the template argument of Run, which builds a new effect object
 * for the call, so the font, lines and letters cached during one call are not carried into the
 * next. Size goes through to the effect by reference.
 */
#include "kirotext/KiroTextEffObj.h"
#include "kirotext/KiroTextManager.h"

namespace kirotext {

namespace {

// Copies the request, runs one effect operation on a fresh effect object and
// releases the object whether the effect returned or raised.
template <TFlashSprite* (TTextEffectObject::*Effect)(TGPSizeF&)>
TFlashSprite* Run(const TTextEffectParam& Param, TGPSizeF& Size) {
    // Declared before Object, so it is destroyed after it and outlives any use the effect makes of
    // it.
    const TTextEffectParam Copy = Param;
    // Raises when the request has no movie, before any effect code runs.
    TTextEffectObject Object(Copy);
    return (Object.*Effect)(Size);
}

} // namespace

using O = TTextEffectObject;
using P = const TTextEffectParam;
using S = TGPSizeF;

TFlashSprite* TTextEffectMaker::None(P& Param, S& Size) { return Run<&O::None>(Param, Size); }
TFlashSprite* TTextEffectMaker::Fade(P& Param, S& Size) { return Run<&O::Fade>(Param, Size); }
TFlashSprite* TTextEffectMaker::ZoomOut(P& Param, S& Size) { return Run<&O::ZoomOut>(Param, Size); }
TFlashSprite* TTextEffectMaker::Rotate(P& Param, S& Size) { return Run<&O::Rotate>(Param, Size); }
TFlashSprite* TTextEffectMaker::Box(P& Param, S& Size) { return Run<&O::Box>(Param, Size); }
TFlashSprite* TTextEffectMaker::WindowBlind(P& Param, S& Size) {
    return Run<&O::WindowBlind>(Param, Size);
}
TFlashSprite* TTextEffectMaker::TypeWriter(P& Param, S& Size) {
    return Run<&O::TypeWriter>(Param, Size);
}
TFlashSprite* TTextEffectMaker::FlyFromLeft(P& Param, S& Size) {
    return Run<&O::FlyFromLeft>(Param, Size);
}
TFlashSprite* TTextEffectMaker::FlyFromRight(P& Param, S& Size) {
    return Run<&O::FlyFromRight>(Param, Size);
}
TFlashSprite* TTextEffectMaker::Snap_Rotate(P& Param, S& Size) {
    return Run<&O::Snap_Rotate>(Param, Size);
}
// The catalogue's "Snap_Piano" runs the second piano profile.
TFlashSprite* TTextEffectMaker::Snap_Piano(P& Param, S& Size) {
    return Run<&O::Snap_Piano2>(Param, Size);
}
TFlashSprite* TTextEffectMaker::Snap_Magnifier(P& Param, S& Size) {
    return Run<&O::Snap_Magnifier>(Param, Size);
}
TFlashSprite* TTextEffectMaker::Snap_Magnifier2(P& Param, S& Size) {
    return Run<&O::Snap_Magnifier2>(Param, Size);
}
TFlashSprite* TTextEffectMaker::FloatDown(P& Param, S& Size) {
    return Run<&O::FloatDown>(Param, Size);
}
// The in frames are shared out by rounded running totals: 10 frames for 3 letters give 3, 4 and 3.
TFlashSprite* TTextEffectMaker::Float(P& Param, S& Size) { return Run<&O::Float>(Param, Size); }
TFlashSprite* TTextEffectMaker::Shot(P& Param, S& Size) { return Run<&O::Shot>(Param, Size); }
TFlashSprite* TTextEffectMaker::Bleb(P& Param, S& Size) { return Run<&O::Bleb>(Param, Size); }
TFlashSprite* TTextEffectMaker::Snap_Wave(P& Param, S& Size) {
    return Run<&O::Snap_Wave>(Param, Size);
}
// Repeats exactly only while a random seed is fixed; otherwise each call seeds from the clock.
TFlashSprite* TTextEffectMaker::Quiver(P& Param, S& Size) { return Run<&O::Quiver>(Param, Size); }
TFlashSprite* TTextEffectMaker::Snap_Wink(P& Param, S& Size) {
    return Run<&O::Snap_Wink>(Param, Size);
}
TFlashSprite* TTextEffectMaker::UniteH(P& Param, S& Size) { return Run<&O::UniteH>(Param, Size); }
TFlashSprite* TTextEffectMaker::UniteV(P& Param, S& Size) { return Run<&O::UniteV>(Param, Size); }
// With 25 in frames and 5 letters the clips start 1 frame apart, leaving 20: fall 8, squash 3,
// recover 3, ghost 6.
TFlashSprite* TTextEffectMaker::Drop(P& Param, S& Size) { return Run<&O::Drop>(Param, Size); }
TFlashSprite* TTextEffectMaker::Snap_Belch(P& Param, S& Size) {
    return Run<&O::Snap_Belch>(Param, Size);
}
// The same 20 frames split here into hang 2, fall 10, squash 2, recover 2, ghost 4.
TFlashSprite* TTextEffectMaker::Drop2(P& Param, S& Size) { return Run<&O::Drop2>(Param, Size); }

} // namespace kirotext
