// Letter effects: each letter of the first line animated on its own, then
// handed over to the static text block.
#include "kirotext/KiroTextEffObj.h"

namespace kirotext {

namespace {

[[noreturn]] void NotYet(const char* Name) {
    throw Exception(std::string("the effect \"") + Name + "\" is not available yet");
}

} // namespace

TFlashSprite* TTextEffectObject::Drop(TGPSizeF&) { NotYet("Drop"); }
TFlashSprite* TTextEffectObject::Drop2(TGPSizeF&) { NotYet("Drop2"); }
TFlashSprite* TTextEffectObject::Float(TGPSizeF&) { NotYet("Float"); }
TFlashSprite* TTextEffectObject::FloatDown(TGPSizeF&) { NotYet("FloatDown"); }
TFlashSprite* TTextEffectObject::Bleb(TGPSizeF&) { NotYet("Bleb"); }
TFlashSprite* TTextEffectObject::Shot(TGPSizeF&) { NotYet("Shot"); }
TFlashSprite* TTextEffectObject::Quiver(TGPSizeF&) { NotYet("Quiver"); }

} // namespace kirotext
