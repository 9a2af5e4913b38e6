// The effect object: one request, its SWF font, the letter layout of the first
// line and the cached line height, with the services every effect uses, and
// one operation per effect.
#pragma once

#include "kirotext/KiroTextInterface.h"

#include <cstdint>
#include <optional>
#include <vector>

#pragma GCC visibility push(default) // the public API: exported from the shared library
namespace kirotext {

// Seconds in frames of the movie: the product formed in extended precision and
// rounded half to even. Raises Exception, naming What, when the count is not a
// finite 32-bit number.
std::int32_t FrameCountOf(const TBasedSWFStream& Movie, double Seconds, const char* What);

class TBaseTextEffect {
public:
    explicit TBaseTextEffect(const TTextEffectParam& Param);

    TFlashMovie* GetMovie() const { return FParam.Movie; }
    WideString GetText() const { return FParam.Text; }
    // The effect's SWF font, added to the movie on the first call.
    TFlashFont* AddFlashFont();
    // The line height in pixels, measured on first need.
    double GetTextH();
    // InTime, HoldTime and OutTime in frames of the movie, rounded half to even.
    std::int32_t GetFrameCount1() const;
    std::int32_t GetFrameCount2() const;
    std::int32_t GetFrameCount3() const;
    // The size the static text block would have, without building it.
    TGPSizeF CalStaticTextSize();
    // Frames frames in Sprite in which Obj fades to transparent.
    void FadeOut(TFlashSprite* Sprite, TFlashVisualObject* Obj, std::int32_t Frames);
    // The whole text as displayable objects, centred on their origin.
    TFlashVisualObject* MakeStaticText(TGPSizeF& Size);
    // One text object per letter of the first line: origins top-left.
    void MakeLetters(bool WithWidths);
    // The same with origins at the bottom-left of each letter's line box.
    void MakeLetters2(bool WithWidths);
    // Raises ELimitError when no movie could hold the characters an effect
    // makes for this text: PerLetter for each letter of the first line (its
    // text, its clip), one for each line of the static block and a few of the
    // effect's own. Cheap (one pass over the text): effects call it before
    // any work, so a text that cannot be saved costs nothing.
    void CheckCharacterLimit(std::int32_t PerLetter) const;

    // The layout, for the effects and for inspection.
    const TTextEffectParam& Param() const { return FParam; }
    TFlashFont* FlashFont() const { return FFlashFont; }
    const std::vector<TFlashText*>& Letters() const { return FLetters; }
    const std::vector<double>& LetterPos() const { return FLetterPos; }
    const std::vector<double>& LetterWidths() const { return FLetterWidths; }
    std::int32_t LetterCount() const { return FLetterCount; }
    double TextHeight() const { return FTextHeight; }

protected:
    TTextEffectParam FParam;
    TFlashFont* FFlashFont = nullptr;
    std::vector<TFlashText*> FLetters;
    std::vector<double> FLetterPos;
    std::vector<double> FLetterWidths;
    std::int32_t FLetterCount = 0;
    double FTextHeight = 0;

    // The lines of the request's text, split on first need: an effect reads
    // them several times, and the request does not change while it runs.
    const TStringList& TextLines() const;
    // The first of them as UTF-16, converted on first need (raises for a
    // text without lines, as TextLines()[0] does).
    const WideString& FirstLine() const;

private:
    std::int32_t FrameCount(double Seconds, const char* What) const;
    void LayOutLetters(bool WithWidths, bool BottomOrigin);

    mutable std::optional<TStringList> FLines;
    mutable std::optional<WideString> FFirstLine;
};

// The effects, one operation each. Every operation writes the text block size
// into Size and returns a new sprite created in the movie, placed nowhere.
class TTextEffectObject : public TBaseTextEffect {
public:
    using TBaseTextEffect::TBaseTextEffect;

    // Whole-text effects.
    TFlashSprite* None(TGPSizeF& Size);
    TFlashSprite* Fade(TGPSizeF& Size);
    TFlashSprite* ZoomOut(TGPSizeF& Size);
    TFlashSprite* Rotate(TGPSizeF& Size);
    TFlashSprite* FlyFromLeft(TGPSizeF& Size);
    TFlashSprite* FlyFromRight(TGPSizeF& Size);
    TFlashSprite* UniteH(TGPSizeF& Size);
    TFlashSprite* UniteV(TGPSizeF& Size);
    TFlashSprite* WindowBlind(TGPSizeF& Size);
    TFlashSprite* Box(TGPSizeF& Size);
    TFlashSprite* TypeWriter(TGPSizeF& Size);

    // Letter effects.
    TFlashSprite* Drop(TGPSizeF& Size);
    TFlashSprite* Drop2(TGPSizeF& Size);
    TFlashSprite* Float(TGPSizeF& Size);
    TFlashSprite* FloatDown(TGPSizeF& Size);
    TFlashSprite* Bleb(TGPSizeF& Size);
    TFlashSprite* Shot(TGPSizeF& Size);
    TFlashSprite* Quiver(TGPSizeF& Size);

    // Snap effects.
    TFlashSprite* Snap_Rotate(TGPSizeF& Size);
    TFlashSprite* Snap_Wink(TGPSizeF& Size);
    TFlashSprite* Snap_Wave(TGPSizeF& Size);
    TFlashSprite* Snap_Piano2(TGPSizeF& Size);
    TFlashSprite* Snap_Magnifier(TGPSizeF& Size);
    TFlashSprite* Snap_Magnifier2(TGPSizeF& Size);
    TFlashSprite* Snap_Belch(TGPSizeF& Size);
};

} // namespace kirotext
#pragma GCC visibility pop
