// Whole-text effects: the static text block animated as one object, through a
// mask, or by typing its first line.
#include "kirotext/KiroTextEffObj.h"

namespace kirotext {

namespace {

[[noreturn]] void NotYet(const char* Name) {
    throw Exception(std::string("the effect \"") + Name + "\" is not available yet");
}

// Alpha of frame I of an in phase of N frames: rnd(I / N * 255).
std::uint8_t FadeInAlpha(std::int32_t I, std::int32_t N) {
    return static_cast<std::uint8_t>(
        RoundHalfEven(static_cast<long double>(I) / N * 255.0L));
}

} // namespace

TFlashSprite* TTextEffectObject::None(TGPSizeF& Size) {
    TFlashSprite* Result = GetMovie()->AddSprite(nullptr);
    TFlashVisualObject* Block = MakeStaticText(Size);
    Result->PlaceObject(Block, 1);
    // The sum of the low 16 bits of each count, modulo 65536.
    const auto Frames = static_cast<std::uint16_t>(
        static_cast<std::uint16_t>(GetFrameCount1()) + static_cast<std::uint16_t>(GetFrameCount2()) +
        static_cast<std::uint16_t>(GetFrameCount3()));
    Result->ShowFrame(Frames);
    return Result;
}

TFlashSprite* TTextEffectObject::Fade(TGPSizeF& Size) {
    TFlashSprite* Result = GetMovie()->AddSprite(nullptr);
    TFlashVisualObject* Block = MakeStaticText(Size);
    const std::int32_t N1 = GetFrameCount1();
    for (std::int32_t I = 1; I <= N1; ++I) {
        TFlashPlaceObject* Place = Result->PlaceObject(Block, 1);
        SetAlpha(Place, FadeInAlpha(I, N1));
        Place->SetRemoveDepth(I > 1);
        Result->ShowFrame(1);
    }
    ShowFrameEx(Result, static_cast<std::uint16_t>(GetFrameCount2()));
    Result->RemoveObject(1);
    FadeOut(Result, Block, GetFrameCount3());
    return Result;
}

TFlashSprite* TTextEffectObject::ZoomOut(TGPSizeF&) { NotYet("ZoomOut"); }
TFlashSprite* TTextEffectObject::Rotate(TGPSizeF&) { NotYet("Rotate"); }
TFlashSprite* TTextEffectObject::FlyFromLeft(TGPSizeF&) { NotYet("FlyFromLeft"); }
TFlashSprite* TTextEffectObject::FlyFromRight(TGPSizeF&) { NotYet("FlyFromRight"); }
TFlashSprite* TTextEffectObject::UniteH(TGPSizeF&) { NotYet("UniteH"); }
TFlashSprite* TTextEffectObject::UniteV(TGPSizeF&) { NotYet("UniteV"); }
TFlashSprite* TTextEffectObject::WindowBlind(TGPSizeF&) { NotYet("WindowBlind"); }
TFlashSprite* TTextEffectObject::Box(TGPSizeF&) { NotYet("Box"); }
TFlashSprite* TTextEffectObject::TypeWriter(TGPSizeF&) { NotYet("TypeWriter"); }

} // namespace kirotext
