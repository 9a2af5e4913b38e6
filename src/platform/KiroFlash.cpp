#include "kirotext/KiroFlash.h"

#include "FontFace.h"
#include "TimelinePlayer.h"
#include "kirotext/PolFunction.h"

#include <algorithm>
#include <cmath>

namespace kirotext {

recRGBA SWFRGBA(TColor Color, std::uint8_t Alpha) {
    return recRGBA{static_cast<std::uint8_t>(Color & 0xFF),
                   static_cast<std::uint8_t>((Color >> 8) & 0xFF),
                   static_cast<std::uint8_t>((Color >> 16) & 0xFF), Alpha};
}

// ---------------------------------------------------------------- fonts

TFlashFont::TFlashFont(TFlashMovie& Movie, std::size_t Index, std::shared_ptr<const FontFace> Face,
                       const TFont& Font)
    : TFlashObject(Movie, Index), FFace(std::move(Face)), FFamilyName(FFace->Family()),
      FSize(Font.Size), FBold(Font.Style.Contains(TFontStyle::fsBold)),
      FItalic(Font.Style.Contains(TFontStyle::fsItalic)),
      FUnderline(Font.Style.Contains(TFontStyle::fsUnderline)),
      FStrikeOut(Font.Style.Contains(TFontStyle::fsStrikeOut)) {}

namespace {

// Font units to twips at the given em size, rounded once on the absolute value.
std::int32_t UnitsToTwips(long double Units, std::int64_t EmTwips, int UnitsPerEm) {
    return static_cast<std::int32_t>(
        RoundHalfEven(Units * static_cast<long double>(EmTwips) / UnitsPerEm));
}

// Iterates the characters of UTF-16 text, pairing surrogates.
template <class F> void ForEachChar(const std::u16string& Text, F&& Fn) {
    for (std::size_t I = 0; I < Text.size(); ++I) {
        char32_t C = Text[I];
        if (C >= 0xD800 && C <= 0xDBFF && I + 1 < Text.size() && Text[I + 1] >= 0xDC00 &&
            Text[I + 1] <= 0xDFFF) {
            C = 0x10000 + ((C - 0xD800) << 10) + (Text[I + 1] - 0xDC00);
            Fn(C, 2);
            ++I;
        } else {
            Fn(C, 1);
        }
    }
}

} // namespace

std::vector<std::int32_t> TFlashFont::PenPositions(const std::u16string& Text) const {
    std::vector<std::int32_t> Pens;
    Pens.reserve(Text.size() + 1);
    long double Units = 0;
    Pens.push_back(0);
    ForEachChar(Text, [&](char32_t C, int CodeUnits) {
        Units += FFace->Advance(C);
        // A surrogate pair is one glyph: its second code unit adds no width.
        if (CodeUnits == 2)
            Pens.push_back(Pens.back());
        Pens.push_back(UnitsToTwips(Units, TextHeightTwips(), FFace->UnitsPerEm()));
    });
    return Pens;
}

std::int32_t TFlashFont::AscentTwips() const {
    return UnitsToTwips(FFace->Ascender(), TextHeightTwips(), FFace->UnitsPerEm());
}

std::int32_t TFlashFont::DescentTwips() const {
    return UnitsToTwips(FFace->Descender(), TextHeightTwips(), FFace->UnitsPerEm());
}

TPoint TFlashFont::GetTextExtentPointW(const std::u16string& Text) const {
    std::u32string Chars;
    ForEachChar(Text, [&](char32_t C, int) { Chars += C; });
    return TPoint{UnitsToTwips(FFace->TextAdvance(Chars), TextHeightTwips(), FFace->UnitsPerEm()),
                  UnitsToTwips(FFace->Ascender() + FFace->Descender(), TextHeightTwips(),
                               FFace->UnitsPerEm())};
}

TPoint TFlashFont::GetTextExtentPoint(const std::string& Text) const {
    return GetTextExtentPointW(AnsiToWide(Text));
}

void TFlashFont::UseChars(const std::u16string& Text) {
    for (char16_t C : Text)
        FUsedChars.insert(C);
}

// ---------------------------------------------------------------- texts, shapes

TFlashText::TFlashText(TFlashMovie& Movie, std::size_t Index, std::u16string Text, recRGBA Color,
                       TFlashFont* Font, double X, double Y, int Align)
    : TFlashVisualObject(Movie, Index), FText(std::move(Text)), FColor(Color), FFont(Font), FX(X),
      FY(Y), FAlign(Align) {}

TPoint TFlashText::GetTextExtentPoint() const { return FFont->GetTextExtentPointW(FText); }

void TFlashEdges::MoveTo(std::int32_t X, std::int32_t Y) { FPen = TPoint{X, Y}; }

void TFlashEdges::MakeRectangle(std::int32_t Width, std::int32_t Height) {
    FHoles.push_back(TRectI{FPen.X, FPen.Y, FPen.X + Width, FPen.Y + Height});
}

TFlashShape::TFlashShape(TFlashMovie& Movie, std::size_t Index, TRectI Bounds)
    : TFlashVisualObject(Movie, Index), FBounds(Bounds) {}

void TFlashShape::SetSolidColor(std::uint8_t R, std::uint8_t G, std::uint8_t B, std::uint8_t A) {
    FColor = recRGBA{R, G, B, A};
}

// ---------------------------------------------------------------- placements

void TFlashPlaceObject::SetTranslateEx(float X, float Y) {
    FHasTranslate = true;
    FX = X;
    FY = Y;
}

void TFlashPlaceObject::SetScale(float SX, float SY) {
    FHasScale = true;
    FSX = SX;
    FSY = SY;
}

void TFlashPlaceObject::SetRotate(float Degrees) {
    FHasRotate = true;
    FRotate = Degrees;
}

// ---------------------------------------------------------------- sprites

TFlashPlaceObject* TFlashSprite::AddPlace(TFlashVisualObject* Obj, TFlashVisualObject* Mask,
                                          std::uint16_t Depth) {
    if (!Obj)
        throw Exception("cannot place an empty object");
    FPlaces.push_back(std::make_unique<TFlashPlaceObject>(Obj, Mask, Depth));
    TFlashPlaceObject* Place = FPlaces.back().get();
    FOpen.Records.push_back(TTimelineRecord{TTimelineRecord::TKind::Place, Depth, Place});
    FMaxDepth = FAnyDepth ? std::max(FMaxDepth, Depth) : Depth;
    FAnyDepth = true;
    return Place;
}

TFlashPlaceObject* TFlashSprite::PlaceObject(TFlashVisualObject* Obj, std::uint16_t Depth) {
    return AddPlace(Obj, nullptr, Depth);
}

TFlashPlaceObject* TFlashSprite::PlaceObject(TFlashVisualObject* Obj, TFlashVisualObject* Mask,
                                             std::uint16_t Depth) {
    return AddPlace(Obj, Mask, Depth);
}

void TFlashSprite::RemoveObject(std::uint16_t Depth, TFlashVisualObject*) {
    FOpen.Records.push_back(TTimelineRecord{TTimelineRecord::TKind::Remove, Depth, nullptr});
}

void TFlashSprite::ShowFrame(std::uint16_t Count) {
    if (Count == 0)
        return;
    if (std::int64_t{FFrameCount} + Count > kMaxTimelineFrames)
        throw EFrameLimitError("a timeline would have " +
                               std::to_string(std::int64_t{FFrameCount} + Count) +
                               " frames, more than the " + std::to_string(kMaxTimelineFrames) +
                               " an SWF timeline holds");
    FOpen.Count = Count;
    FBlocks.push_back(std::move(FOpen));
    FOpen = TFrameBlock{};
    FFrameCount += Count;
}

TFlashActionScript* TFlashSprite::GetFrameActions() {
    if (!FOpen.Actions) {
        FActions.push_back(std::make_unique<TFlashActionScript>());
        FOpen.Actions = FActions.back().get();
    }
    return const_cast<TFlashActionScript*>(FOpen.Actions);
}

TDisplayList TFlashSprite::DisplayListAt(std::int32_t Frame) const {
    if (Frame < 0)
        return {};
    return TTimelinePlayer(*this).Seek(std::min(Frame, GetFrameCount()));
}

// ---------------------------------------------------------------- movie

TBasedSWFStream::TBasedSWFStream(std::int32_t Width, std::int32_t Height, double FPS) {
    // The stage RECT holds twips in at most 31 signed bits.
    constexpr std::int32_t kMaxPixels = (1 << 30) / 20;
    if (Width <= 0 || Height <= 0 || Width > kMaxPixels || Height > kMaxPixels)
        throw Exception("stage size " + std::to_string(Width) + "x" + std::to_string(Height) +
                        " is outside 1.." + std::to_string(kMaxPixels) + " pixels");
    // The file stores the rate as 8.8 fixed point; keep the rate it will play at.
    if (!std::isfinite(FPS) || FPS * 256.0 < 0.5 || FPS * 256.0 >= 65535.5)
        throw Exception("frame rate " + std::to_string(FPS) +
                        " is outside what an SWF file can hold (1/256 to 255.99)");
    FWidth = Width;
    FHeight = Height;
    FFPS = static_cast<double>(RoundHalfEven(FPS * 256.0L)) / 256.0;
}

TFlashMovie::TFlashMovie(std::int32_t Width, std::int32_t Height, double FPS, recRGBA Background)
    : TBasedSWFStream(Width, Height, FPS),
      FRoot(new TFlashSprite(*this, static_cast<std::size_t>(-1))),
      FFontSource(std::make_shared<TSystemFontSource>()), FBackground(Background) {}

TFlashMovie::~TFlashMovie() = default;

template <class T, class... A> T* TFlashMovie::Add(A&&... Args) {
    T* Obj = new T(*this, FObjects.size(), std::forward<A>(Args)...);
    FObjects.emplace_back(Obj);
    return Obj;
}

TFlashSprite* TFlashMovie::AddSprite(TFlashVisualObject* Obj) {
    TFlashSprite* Sprite = Add<TFlashSprite>();
    if (Obj)
        Sprite->PlaceObject(Obj, 1);
    return Sprite;
}

TFlashFont* TFlashMovie::AddFont(const TFont& Font, bool) {
    return Add<TFlashFont>(FFontSource->Open(Font), Font);
}

TFlashText* TFlashMovie::AddTextW(const std::u16string& Text, recRGBA Color, TFlashFont* Font,
                                  TPoint Origin, int Align) {
    return AddTextW(Text, Color, Font, static_cast<double>(Origin.X), static_cast<double>(Origin.Y),
                    Align);
}

TFlashText* TFlashMovie::AddTextW(const std::u16string& Text, recRGBA Color, TFlashFont* Font,
                                  double X, double Y, int Align) {
    if (!Font)
        throw Exception("a text needs a font");
    Font->UseChars(Text);
    return Add<TFlashText>(Text, Color, Font, X, Y, Align);
}

TFlashShape* TFlashMovie::AddRectangle(std::int32_t Left, std::int32_t Top, std::int32_t Right,
                                       std::int32_t Bottom) {
    return Add<TFlashShape>(TRectI{Left, Top, Right, Bottom});
}

void TFlashMovie::SetBackgroundColor(std::uint8_t R, std::uint8_t G, std::uint8_t B) {
    FBackground = recRGBA{R, G, B, 255};
}

std::size_t TFlashMovie::FontCount() const {
    return static_cast<std::size_t>(
        std::count_if(FObjects.begin(), FObjects.end(), [](const auto& Obj) {
            return dynamic_cast<const TFlashFont*>(Obj.get()) != nullptr;
        }));
}

// ---------------------------------------------------------------- sprite utilities

void ShowFrameEx(TFlashSprite* Sprite, std::uint16_t Count) {
    if (Count > 0)
        Sprite->ShowFrame(Count);
}

void RemoveAllObj(TFlashSprite* Sprite) {
    for (const auto& [Depth, Item] : Sprite->DisplayListAt(Sprite->GetFrameCount()))
        Sprite->RemoveObject(Depth);
}

void SetAlpha(TFlashPlaceObject* Place, std::uint8_t Alpha) { Place->SetAlpha(Alpha); }

void SetAlphaStep(TFlashPlaceObject* Place, double FromAlpha, double ToAlpha, double Count,
                  double Index) {
    std::int64_t A = RoundHalfEven(StepValue(FromAlpha, ToAlpha, Count, Index));
    Place->SetAlpha(static_cast<std::uint8_t>(std::clamp<std::int64_t>(A, 0, 255)));
}

} // namespace kirotext
