// Snap effects: short flourishes timed by the in time alone.
#include "kirotext/KiroTextEffObj.h"

namespace kirotext {

namespace {

[[noreturn]] void NotYet(const char* Name) {
    throw Exception(std::string("the effect \"") + Name + "\" is not available yet");
}

} // namespace

TFlashSprite* TTextEffectObject::Snap_Rotate(TGPSizeF&) { NotYet("Snap_Rotate"); }
TFlashSprite* TTextEffectObject::Snap_Wink(TGPSizeF&) { NotYet("Snap_Wink"); }
TFlashSprite* TTextEffectObject::Snap_Wave(TGPSizeF&) { NotYet("Snap_Wave"); }
TFlashSprite* TTextEffectObject::Snap_Piano2(TGPSizeF&) { NotYet("Snap_Piano"); }
TFlashSprite* TTextEffectObject::Snap_Magnifier(TGPSizeF&) { NotYet("Snap_Magnifier"); }
TFlashSprite* TTextEffectObject::Snap_Magnifier2(TGPSizeF&) { NotYet("Snap_Magnifier2"); }
TFlashSprite* TTextEffectObject::Snap_Belch(TGPSizeF&) { NotYet("Snap_Belch"); }

} // namespace kirotext
