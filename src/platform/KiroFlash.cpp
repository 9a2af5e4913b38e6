#include "kirotext/KiroFlash.h"

#include "FontFace.h"
#include "TimelinePlayer.h"
#include "kirotext/PolFunction.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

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

// The widest twips value an SWF record field holds (31 bits, signed): a text
// measuring more could never be saved, so its measurement already refuses it.
constexpr std::int64_t kMaxTwips = (std::int64_t{1} << 30) - 1;

// Font units to twips at the given em size, rounded once on the absolute value.
std::int32_t UnitsToTwips(long double Units, std::int64_t EmTwips, int UnitsPerEm) {
    const long double Twips = Units * static_cast<long double>(EmTwips) / UnitsPerEm;
    if (!(std::fabs(Twips) <= static_cast<long double>(kMaxTwips)))
        throw ELimitError("a text measures " + std::to_string(std::llround(Twips / 20)) +
                          " px, more than the " + std::to_string(kMaxTwips / 20) +
                          " px an SWF file holds");
    return static_cast<std::int32_t>(RoundHalfEven(Twips));
}

// The same for a whole number of font units, in integers: the product is
// exact in both, and a quotient of integers is either a tie or at least
// 1 / UnitsPerEm away from one (and from the limit), far more than the
// extended division's rounding, so both round alike.
std::int32_t UnitsToTwips(std::int64_t Units, std::int64_t EmTwips, int UnitsPerEm) {
    constexpr std::int64_t kSmall = std::int64_t{1} << 31;
    if (UnitsPerEm > 0 && Units > -kSmall && Units < kSmall && EmTwips >= 0 && EmTwips < kSmall) {
        const std::int64_t N = Units * EmTwips;
        const std::int64_t A = N < 0 ? -N : N;
        if (A <= kMaxTwips * UnitsPerEm) {
            std::int64_t Q = A / UnitsPerEm;
            const std::int64_t R2 = 2 * (A % UnitsPerEm);
            if (R2 > UnitsPerEm || (R2 == UnitsPerEm && (Q & 1)))
                ++Q;
            return static_cast<std::int32_t>(N < 0 ? -Q : Q);
        }
    }
    return UnitsToTwips(static_cast<long double>(Units), EmTwips, UnitsPerEm);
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
    std::int64_t Units = 0;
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

std::vector<std::int32_t> TFlashFont::PrefixWidths(const std::u16string& Text) const {
    // Measuring a string sums its advances in font units and rounds once, so
    // each prefix is the running sum rounded.
    std::vector<std::int32_t> Widths;
    Widths.reserve(Text.size() + 1);
    std::int64_t Units = 0;
    Widths.push_back(UnitsToTwips(Units, TextHeightTwips(), FFace->UnitsPerEm()));
    ForEachChar(Text, [&](char32_t C, int CodeUnits) {
        if (CodeUnits == 2) {
            const char16_t High = Text[Widths.size() - 1];
            Widths.push_back(UnitsToTwips(Units + std::int64_t{FFace->Advance(High)},
                                          TextHeightTwips(), FFace->UnitsPerEm()));
        }
        Units += FFace->Advance(C);
        Widths.push_back(UnitsToTwips(Units, TextHeightTwips(), FFace->UnitsPerEm()));
    });
    return Widths;
}

std::int32_t TFlashFont::AscentTwips() const {
    return UnitsToTwips(std::int64_t{FFace->Ascender()}, TextHeightTwips(), FFace->UnitsPerEm());
}

std::int32_t TFlashFont::DescentTwips() const {
    return UnitsToTwips(std::int64_t{FFace->Descender()}, TextHeightTwips(), FFace->UnitsPerEm());
}

TPoint TFlashFont::GetTextExtentPointW(const std::u16string& Text) const {
    std::u32string Chars;
    ForEachChar(Text, [&](char32_t C, int) { Chars += C; });
    return TPoint{UnitsToTwips(FFace->TextAdvance(Chars), TextHeightTwips(), FFace->UnitsPerEm()),
                  UnitsToTwips(std::int64_t{FFace->Ascender()} + FFace->Descender(),
                               TextHeightTwips(), FFace->UnitsPerEm())};
}

TPoint TFlashFont::GetTextExtentPoint(const std::string& Text) const {
    return GetTextExtentPointW(AnsiToWide(Text));
}

std::vector<TFlashFont::TBar> TFlashFont::BarsOf(const FontFace& Face, bool Underline,
                                                 bool StrikeOut) {
    std::vector<TBar> Bars;
    if (Underline)
        Bars.push_back(TBar{Face.UnderlinePosition(), Face.UnderlineThickness()});
    if (StrikeOut)
        Bars.push_back(TBar{Face.StrikeoutPosition(), Face.StrikeoutThickness()});
    return Bars;
}

void TFlashFont::UseChars(const std::u16string& Text) {
    for (char16_t C : Text) {
        if (C < 128) {
            // Most texts use a few of these over and over: the bits spare
            // looking them up in the set again.
            std::uint64_t& Bits = FUsedAscii[C >> 6];
            const std::uint64_t Bit = std::uint64_t{1} << (C & 63);
            if (Bits & Bit)
                continue;
            Bits |= Bit;
        }
        FUsedChars.insert(C);
    }
}

// ---------------------------------------------------------------- texts, shapes

TFlashText::TFlashText(TFlashMovie& Movie, std::size_t Index, std::u16string Text, recRGBA Color,
                       TFlashFont* Font, double X, double Y, int Align)
    : TFlashVisualObject(Movie, Index), FText(std::move(Text)), FColor(Color), FFont(Font), FX(X),
      FY(Y), FAlign(Align) {}

TPoint TFlashText::GetTextExtentPoint() const { return FFont->GetTextExtentPointW(FText); }

void TFlashText::SetPadding(std::size_t Leading, std::size_t Trailing) {
    if (Leading > FText.size() || Trailing > FText.size() - Leading)
        throw Exception("a text of " + std::to_string(FText.size()) +
                        " code units cannot be padded by " + std::to_string(Leading) +
                        " before and " + std::to_string(Trailing) + " after");
    FLeadingPadding = Leading;
    FTrailingPadding = Trailing;
}

void TFlashEdges::MoveTo(std::int32_t X, std::int32_t Y) { FPen = TPoint{X, Y}; }

void TFlashEdges::MakeRectangle(std::int32_t Width, std::int32_t Height) {
    FHoles.push_back(TRectI{FPen.X, FPen.Y, FPen.X + Width, FPen.Y + Height});
}

TFlashShape::TFlashShape(TFlashMovie& Movie, std::size_t Index, TRectI Bounds)
    : TFlashVisualObject(Movie, Index), FBounds(Bounds) {}

void TFlashShape::SetSolidColor(std::uint8_t R, std::uint8_t G, std::uint8_t B, std::uint8_t A) {
    FColor = recRGBA{R, G, B, A};
}

// ---------------------------------------------------------------- storage

// Room given out in order from blocks that grow with the movie: the movie
// frees a few blocks instead of every object, placement, record and action
// one by one. Make and AllocateArray serve what needs no destructor; the
// objects are ended by their owners (TFlashObjectEnd) before the room goes.
class TFlashMovie::TStorage {
public:
    void* Allocate(std::size_t Size, std::size_t Align) {
        std::size_t Pad = (0 - reinterpret_cast<std::uintptr_t>(FNext)) & (Align - 1);
        if (Pad + Size > FLeft) {
            Grow(Size + Align);
            Pad = (0 - reinterpret_cast<std::uintptr_t>(FNext)) & (Align - 1);
        }
        std::byte* Room = FNext + Pad;
        FNext = Room + Size;
        FLeft -= Pad + Size;
        return Room;
    }

    template <class T> T* AllocateArray(std::size_t Count) {
        static_assert(std::is_trivially_destructible_v<T>);
        return static_cast<T*>(Allocate(sizeof(T) * Count, alignof(T)));
    }

    template <class T, class... A> T* Make(A&&... Args) {
        static_assert(std::is_trivially_destructible_v<T>);
        return new (Allocate(sizeof(T), alignof(T))) T(std::forward<A>(Args)...);
    }

private:
    [[gnu::noinline]] void Grow(std::size_t AtLeast) {
        const std::size_t Size = std::max(FBlockSize, AtLeast);
        FBlocks.emplace_back(new std::byte[Size]);
        FNext = FBlocks.back().get();
        FLeft = Size;
        FBlockSize = std::min(FBlockSize * 2, kLargestBlock);
    }

    static constexpr std::size_t kLargestBlock = std::size_t{1} << 20;
    std::vector<std::unique_ptr<std::byte[]>> FBlocks;
    std::byte* FNext = nullptr;
    std::size_t FLeft = 0;
    std::size_t FBlockSize = 4096;
};

// ---------------------------------------------------------------- sprites

void TFlashSprite::RaiseEmptyPlacement() { throw Exception("cannot place an empty object"); }

void TFlashSprite::RaiseFrameLimit(std::int64_t Frames) {
    throw EFrameLimitError("a timeline would have " + std::to_string(Frames) +
                           " frames, more than the " + std::to_string(kMaxTimelineFrames) +
                           " an SWF timeline holds");
}

void TFlashSprite::SettleOnEmptyDepth(const TFlashPlaceObject*& Standing,
                                      const TFlashPlaceObject* Place) {
    const TFlashPlaceObject* Removed = std::exchange(FRemoved, nullptr);
    // Placed again right after its removal, as it stood: the old instance of
    // a text or shape shows exactly what the new one would (a sprite would
    // start again, so it is kept).
    const std::size_t Count = FOpen.Records.size();
    if (Removed && Count >= 2 && FOpenRecords[Count - 2].Kind == TTimelineRecord::TKind::Remove &&
        Removed->Object() == Place->Object() && !Removed->Mask() && !Place->Mask() &&
        Removed->SameDepthAndLook(*Place) && !Place->Object()->IsSprite()) {
        Standing = Removed;
        FOpen.Records = std::span<const TTimelineRecord>(FOpenRecords, Count - 2);
        ++FOpen.UnkeptReplacements;
        // Its room is taken by the next placement.
        FSpare = const_cast<TFlashPlaceObject*>(Place);
        return;
    }
    Standing = Place;
}

void TFlashSprite::MoveOpenRecords() {
    // Each room is larger than the last, so a timeline takes few of them.
    constexpr std::size_t kFirstRoom = 8, kLargestRoom = 4096;
    MoveOpenRecords(
        std::max(2 * FOpen.Records.size(), std::clamp(2 * FLastRoom, kFirstRoom, kLargestRoom)));
}

void TFlashSprite::MoveOpenRecords(std::size_t Room) {
    // The open block moves to the new room; the closed ones stay.
    const std::size_t Count = FOpen.Records.size();
    TTimelineRecord* Moved = Movie().FStorage->AllocateArray<TTimelineRecord>(Room);
    std::copy(FOpenRecords, FOpenRecords + Count, Moved);
    FOpenRecords = Moved;
    FRoomEnd = Moved + Room;
    FLastRoom = std::max(FLastRoom, Room);
    FOpen.Records = std::span<const TTimelineRecord>(FOpenRecords, Count);
}

void TFlashSprite::Reserve(std::size_t Frames, std::size_t Records) {
    // Room whose size in bytes would not even fit in a size_t is refused
    // before anything changes.
    const std::size_t Count = FOpen.Records.size();
    constexpr std::size_t kMostRecords = SIZE_MAX / sizeof(TTimelineRecord) / 2;
    if (Records > kMostRecords - Count)
        throw ELimitError("a timeline cannot take room for " + std::to_string(Records) +
                          " more records");
    // Each block adds a frame at least.
    const auto Showable = static_cast<std::size_t>(kMaxTimelineFrames - FFrameCount);
    FBlocks.reserve(FBlocks.size() + std::min(Frames, Showable));
    if (Records > static_cast<std::size_t>(FRoomEnd - (FOpenRecords + Count)))
        MoveOpenRecords(Count + Records);
}

void TFlashSprite::GrowBlocks() {
    FBlocks.reserve(std::max<std::size_t>(16, 2 * FBlocks.capacity()));
}

const TFlashPlaceObject*& TFlashSprite::GrowStanding(std::uint16_t Depth) {
    // Depths mostly come one after the other: room for a few more at once.
    const std::size_t Room = std::max<std::size_t>({std::size_t{Depth} + 1, 2 * FStandingRoom, 16});
    const TFlashPlaceObject** Moved =
        Movie().FStorage->AllocateArray<const TFlashPlaceObject*>(Room);
    std::fill(std::copy(FStanding, FStanding + FStandingRoom, Moved), Moved + Room, nullptr);
    FStanding = Moved;
    FStandingRoom = Room;
    return FStanding[Depth];
}

TFlashActionScript* TFlashSprite::GetFrameActions() {
    if (!FOpen.Actions)
        FOpen.Actions = Movie().FStorage->Make<TFlashActionScript>();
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
    : TBasedSWFStream(Width, Height, FPS), FStorage(std::make_unique<TStorage>()),
      FRoot(new (FStorage->Allocate(sizeof(TFlashSprite), alignof(TFlashSprite)))
                TFlashSprite(*this, static_cast<std::size_t>(-1))),
      FFontSource(std::make_shared<TSystemFontSource>()), FBackground(Background) {}

TFlashMovie::~TFlashMovie() = default;

TFlashPlaceObject* TFlashMovie::NewPlaceRoom() {
    // Each room is larger than the last, so the movie takes few of them and
    // one with few placements leaves little room unused; all timelines
    // share them.
    static_assert(std::is_trivially_destructible_v<TFlashPlaceObject>);
    constexpr std::size_t kFirstRoom = 16, kLargestRoom = 1024;
    FLastPlaceRoom = std::clamp(2 * FLastPlaceRoom, kFirstRoom, kLargestRoom);
    FPlaceRoom = FStorage->AllocateArray<TFlashPlaceObject>(FLastPlaceRoom);
    FPlaceEnd = FPlaceRoom + FLastPlaceRoom;
    return FPlaceRoom++;
}

template <class T, class... A> T* TFlashMovie::Add(A&&... Args) {
    // Made in the storage and held before it is listed, so a list that cannot
    // grow ends it again.
    TOwnedFlashObject<T> Obj(new (FStorage->Allocate(sizeof(T), alignof(T)))
                                 T(*this, FObjects.size(), std::forward<A>(Args)...));
    if (FObjects.empty())
        FObjects.reserve(32); // an effect makes a few dozen objects at least
    T* Made = Obj.get();
    FObjects.push_back(std::move(Obj));
    return Made;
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
    // What stands after every record, as a player has it, in depth order.
    Sprite->Settle();
    const std::size_t Depths = Sprite->FStandingRoom;
    for (std::size_t Depth = 0; Depth < Depths; ++Depth)
        if (Sprite->FStanding[Depth])
            Sprite->RemoveObject(static_cast<std::uint16_t>(Depth));
}

void SetAlpha(TFlashPlaceObject* Place, std::uint8_t Alpha) { Place->SetAlpha(Alpha); }

std::uint8_t AlphaStep(double FromAlpha, double ToAlpha, double Count, double Index) {
    const std::int64_t A = RoundHalfEven(StepValue(FromAlpha, ToAlpha, Count, Index));
    return static_cast<std::uint8_t>(std::clamp<std::int64_t>(A, 0, 255));
}

void SetAlphaStep(TFlashPlaceObject* Place, double FromAlpha, double ToAlpha, double Count,
                  double Index) {
    Place->SetAlpha(AlphaStep(FromAlpha, ToAlpha, Count, Index));
}

} // namespace kirotext
