// The catalogue of the 26 effects, the composition of an effect with static
// text before and after it, and one maker per effect.
#pragma once

#include "kirotext/KiroTextInterface.h"

#pragma GCC visibility push(default) // the public API: exported from the shared library
namespace kirotext {

class TKiroTextManager {
public:
    TKiroTextManager() = delete;

    static std::int32_t EffectCount();
    // The entry at a position (0..25); raises "invalid text effect id" outside.
    static TTextEffectInfo Effects(std::int32_t Index);
    // The first entry with this id; raises "invalid text effect id".
    static TTextEffectInfo FindEffect(std::int32_t Id);
    // The first entry whose name matches (8-bit, ASCII case folding, no
    // trimming); raises "invalid text effect name".
    static TTextEffectInfo FindEffect(const WideString& Name);
    static std::int32_t EffectId(const WideString& Name);
    static WideString EffectName(std::int32_t Id);

    // Builds effect Id; returns its sprite and the text block size.
    static TFlashSprite* MakeEffect(std::int32_t Id, const TTextEffectParam& Param, TGPSizeF& Size);
    // As MakeEffect, framed in a composite sprite by the static text block shown
    // for BeforeTime seconds before and AfterTime seconds after the effect.
    static TFlashSprite* MakeSnapEffect(std::int32_t Id, const TTextEffectParam& Param,
                                        double BeforeTime, double AfterTime, TGPSizeF& Size);
};

// One maker per effect operation: copies the request, creates the effect
// object, runs the effect and releases the object on every path.
class TTextEffectMaker {
public:
    TTextEffectMaker() = delete;

    static TFlashSprite* None(const TTextEffectParam& Param, TGPSizeF& Size);
    static TFlashSprite* Fade(const TTextEffectParam& Param, TGPSizeF& Size);
    static TFlashSprite* ZoomOut(const TTextEffectParam& Param, TGPSizeF& Size);
    static TFlashSprite* Rotate(const TTextEffectParam& Param, TGPSizeF& Size);
    static TFlashSprite* Box(const TTextEffectParam& Param, TGPSizeF& Size);
    static TFlashSprite* WindowBlind(const TTextEffectParam& Param, TGPSizeF& Size);
    static TFlashSprite* TypeWriter(const TTextEffectParam& Param, TGPSizeF& Size);
    static TFlashSprite* FlyFromLeft(const TTextEffectParam& Param, TGPSizeF& Size);
    static TFlashSprite* FlyFromRight(const TTextEffectParam& Param, TGPSizeF& Size);
    static TFlashSprite* Snap_Rotate(const TTextEffectParam& Param, TGPSizeF& Size);
    static TFlashSprite* Snap_Piano(const TTextEffectParam& Param, TGPSizeF& Size);
    static TFlashSprite* Snap_Magnifier(const TTextEffectParam& Param, TGPSizeF& Size);
    static TFlashSprite* Snap_Magnifier2(const TTextEffectParam& Param, TGPSizeF& Size);
    static TFlashSprite* FloatDown(const TTextEffectParam& Param, TGPSizeF& Size);
    static TFlashSprite* Float(const TTextEffectParam& Param, TGPSizeF& Size);
    static TFlashSprite* Shot(const TTextEffectParam& Param, TGPSizeF& Size);
    static TFlashSprite* Bleb(const TTextEffectParam& Param, TGPSizeF& Size);
    static TFlashSprite* Snap_Wave(const TTextEffectParam& Param, TGPSizeF& Size);
    static TFlashSprite* Quiver(const TTextEffectParam& Param, TGPSizeF& Size);
    static TFlashSprite* Snap_Wink(const TTextEffectParam& Param, TGPSizeF& Size);
    static TFlashSprite* UniteH(const TTextEffectParam& Param, TGPSizeF& Size);
    static TFlashSprite* UniteV(const TTextEffectParam& Param, TGPSizeF& Size);
    static TFlashSprite* Drop(const TTextEffectParam& Param, TGPSizeF& Size);
    static TFlashSprite* Snap_Belch(const TTextEffectParam& Param, TGPSizeF& Size);
    static TFlashSprite* Drop2(const TTextEffectParam& Param, TGPSizeF& Size);
};

} // namespace kirotext
#pragma GCC visibility pop
