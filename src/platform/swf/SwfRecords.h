// The SWF records this library writes, as plain data that mirrors the format
// (twips, 16.16 and 8.8 fixed values, character ids), and one writer per
// record. Flag bytes and bit widths are not part of the data: the writers
// derive them (minimal widths), with the flag bits named below, which the
// reader in SwfReader.h shares as it decodes the same types. Internal to the
// platform library; it knows nothing of the movie model.
#pragma once

#include "SwfBits.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace kirotext::swf {

enum TTagCode : std::uint16_t {
    tagEnd = 0,
    tagShowFrame = 1,
    tagSetBackgroundColor = 9,
    tagDoAction = 12,
    tagPlaceObject2 = 26,
    tagRemoveObject2 = 28,
    tagDefineShape3 = 32,
    tagDefineText2 = 33,
    tagDefineSprite = 39,
    tagFileAttributes = 69,
    tagDefineFont3 = 75,
};

// The flag byte of PlaceObject2.
enum TPlaceFlag : std::uint8_t {
    pfMove = 0x01,
    pfHasCharacter = 0x02,
    pfHasMatrix = 0x04,
    pfHasColorTransform = 0x08,
    pfHasRatio = 0x10,
    pfHasName = 0x20,
    pfHasClipDepth = 0x40,
    pfHasClipActions = 0x80,
};

// The flag byte of DefineFont3.
enum TFontFlag : std::uint8_t {
    ffBold = 0x01,
    ffItalic = 0x02,
    ffWideCodes = 0x04,
    ffWideOffsets = 0x08,
    ffHasLayout = 0x80,
};

// The style byte of a text record (0 ends the records).
enum TTextRecordFlag : std::uint8_t {
    tfHasXOffset = 0x01,
    tfHasYOffset = 0x02,
    tfHasColor = 0x04,
    tfHasFont = 0x08,
    tfStyleRecord = 0x80,
};

// The five flag bits of a style-change shape record (all clear: EndShapeRecord).
enum TStyleChangeFlag : std::uint8_t {
    scMoveTo = 0x01,
    scFillStyle0 = 0x02,
    scFillStyle1 = 0x04,
    scLineStyle = 0x08,
    scNewStyles = 0x10,
};

// A colour with alpha, as the format stores it.
struct TSwfRGBA {
    std::uint8_t R = 0;
    std::uint8_t G = 0;
    std::uint8_t B = 0;
    std::uint8_t A = 255;
    friend bool operator==(const TSwfRGBA&, const TSwfRGBA&) = default;
};

// Twips (1/20 pixel).
struct TSwfRect {
    std::int32_t XMin = 0, XMax = 0, YMin = 0, YMax = 0;
    friend bool operator==(const TSwfRect&, const TSwfRect&) = default;
};

// x' = ScaleX*x + RotateSkew1*y + TranslateX, y' = RotateSkew0*x + ScaleY*y + TranslateY.
// Scale and skew are 16.16 fixed (65536 = 1.0), the translation is twips.
struct TSwfMatrix {
    std::int32_t ScaleX = 65536, ScaleY = 65536;
    std::int32_t RotateSkew0 = 0, RotateSkew1 = 0;
    std::int32_t TranslateX = 0, TranslateY = 0;
    friend bool operator==(const TSwfMatrix&, const TSwfMatrix&) = default;
};

// CXFORMWITHALPHA: R, G, B, A multipliers (8.8 fixed, 256 = 1.0) and add terms.
struct TSwfColorTransform {
    std::optional<std::array<std::int32_t, 4>> Mult;
    std::optional<std::array<std::int32_t, 4>> Add;
    friend bool operator==(const TSwfColorTransform&, const TSwfColorTransform&) = default;
};

// What a PlaceObject2 does at its depth.
struct TSwfPlace { // a new instance of a character on an empty depth
    std::uint16_t CharacterId = 0;
    friend bool operator==(const TSwfPlace&, const TSwfPlace&) = default;
};
struct TSwfModify { // the instance standing there takes what the record carries
    friend bool operator==(const TSwfModify&, const TSwfModify&) = default;
};
struct TSwfReplace { // another character for the instance standing there
    std::uint16_t CharacterId = 0;
    friend bool operator==(const TSwfReplace&, const TSwfReplace&) = default;
};
using TSwfPlacement = std::variant<TSwfPlace, TSwfModify, TSwfReplace>;

// The character a placement puts at its depth (none for a modify).
std::optional<std::uint16_t> PlacedCharacter(const TSwfPlacement& Placement);

// PlaceObject2: what happens at Depth, and the matrix, colour transform and
// clip depth it carries (a modify keeps what it leaves out).
struct TSwfPlaceObject2 {
    std::uint16_t Depth = 0;
    TSwfPlacement Placement;
    std::optional<TSwfMatrix> Matrix;
    std::optional<TSwfColorTransform> ColorTransform;
    std::optional<std::uint16_t> ClipDepth;
    friend bool operator==(const TSwfPlaceObject2&, const TSwfPlaceObject2&) = default;
};

// One shape record. StyleChange: MoveTo (absolute) and fill style changes.
// StraightEdge: (DX, DY). CurvedEdge: control delta (DX, DY), anchor delta (AX, AY).
struct TSwfShapeRecord {
    enum class TKind : std::uint8_t { StyleChange, StraightEdge, CurvedEdge };
    TKind Kind = TKind::StyleChange;
    bool HasMoveTo = false;
    std::int32_t MoveX = 0, MoveY = 0;
    std::optional<std::uint32_t> FillStyle0, FillStyle1;
    std::int32_t DX = 0, DY = 0, AX = 0, AY = 0;
    friend bool operator==(const TSwfShapeRecord&, const TSwfShapeRecord&) = default;
};

// Shape records read back as absolute points, the inverse of TShapeBuilder:
// Move(X, Y) starts an outline, Line(X, Y) and Curve(CX, CY, X, Y) (a quadratic
// with its control point) go on from the pen. An edge before any move starts
// an outline where the pen stands, at (0, 0).
template <class FMove, class FLine, class FCurve>
void WalkShapeRecords(const std::vector<TSwfShapeRecord>& Records, FMove&& Move, FLine&& Line,
                      FCurve&& Curve) {
    std::int64_t X = 0, Y = 0;
    bool Started = false;
    for (const TSwfShapeRecord& R : Records) {
        if (R.Kind == TSwfShapeRecord::TKind::StyleChange) {
            if (R.HasMoveTo) {
                X = R.MoveX;
                Y = R.MoveY;
                Move(X, Y);
                Started = true;
            }
            continue;
        }
        if (!Started) {
            Move(X, Y);
            Started = true;
        }
        if (R.Kind == TSwfShapeRecord::TKind::StraightEdge) {
            X += R.DX;
            Y += R.DY;
            Line(X, Y);
        } else {
            const std::int64_t CX = X + R.DX, CY = Y + R.DY;
            X = CX + R.AX;
            Y = CY + R.AY;
            Curve(CX, CY, X, Y);
        }
    }
}

// Shape records from absolute twip (or glyph unit) coordinates: deltas between
// consecutive rounded points, zero-length edges skipped, straight edges longer
// than an edge record can hold split into pieces.
class TShapeBuilder {
public:
    // The first MoveTo also selects fill style 1 on the given side (0: left,
    // 1: right). The records go into Storage, emptied first: a writer of many
    // shapes hands the room of one shape's records on to the next.
    explicit TShapeBuilder(int FirstFillSide, std::vector<TSwfShapeRecord> Storage = {})
        : FFirstFillSide(FirstFillSide), FRecords(std::move(Storage)) {
        FRecords.clear();
    }
    void MoveTo(std::int64_t X, std::int64_t Y);
    void LineTo(std::int64_t X, std::int64_t Y) {
        const std::int64_t DX = X - FX, DY = Y - FY;
        if (DX < -kMaxEdgeDelta || DX > kMaxEdgeDelta || DY < -kMaxEdgeDelta ||
            DY > kMaxEdgeDelta) {
            LineToInPieces(X, Y);
            return;
        }
        // One piece, the line itself (what the pieces below come to for it), or none.
        if (DX == 0 && DY == 0)
            return;
        TSwfShapeRecord& R = FRecords.emplace_back();
        R.Kind = TSwfShapeRecord::TKind::StraightEdge;
        R.DX = static_cast<std::int32_t>(DX);
        R.DY = static_cast<std::int32_t>(DY);
        FX = X;
        FY = Y;
    }
    void CurveTo(std::int64_t CX, std::int64_t CY, std::int64_t X, std::int64_t Y);
    const std::vector<TSwfShapeRecord>& Records() const { return FRecords; }
    std::vector<TSwfShapeRecord> TakeRecords() { return std::move(FRecords); }

private:
    // Edge records store NumBits - 2 in four bits: deltas of at most 17 bits.
    static constexpr std::int64_t kMaxEdgeDelta = 65535;
    // A line longer than an edge record holds, in pieces that do.
    void LineToInPieces(std::int64_t X, std::int64_t Y);

    int FFirstFillSide;
    bool FStarted = false;
    std::int64_t FX = 0, FY = 0;
    std::vector<TSwfShapeRecord> FRecords;
};

struct TSwfDefineShape3 {
    std::uint16_t ShapeId = 0;
    TSwfRect ShapeBounds;
    std::vector<TSwfRGBA> FillStyles; // solid fills
    std::vector<TSwfShapeRecord> Records;
};

struct TSwfDefineFont3 {
    std::uint16_t FontId = 0;
    bool Bold = false, Italic = false;
    std::uint8_t LanguageCode = 1;        // Latin, as authoring tools write it
    std::string FontName;                 // UTF-8, at most 255 bytes
    std::vector<TBytes> GlyphShapes;      // each a SHAPE (see WriteShape)
    std::vector<std::uint16_t> CodeTable; // strictly ascending
    std::int16_t Ascent = 0, Descent = 0, Leading = 0;
    std::vector<std::int16_t> AdvanceTable;
};

struct TSwfGlyphEntry {
    std::uint32_t GlyphIndex = 0;
    std::int32_t GlyphAdvance = 0;
    friend bool operator==(const TSwfGlyphEntry&, const TSwfGlyphEntry&) = default;
};

struct TSwfTextRecord {
    std::optional<std::uint16_t> FontId; // with TextHeight
    std::optional<TSwfRGBA> TextColor;
    std::optional<std::int16_t> XOffset, YOffset;
    std::uint16_t TextHeight = 0;
    std::vector<TSwfGlyphEntry> GlyphEntries; // at most 255
};

struct TSwfDefineText2 {
    std::uint16_t CharacterId = 0;
    TSwfRect TextBounds;
    TSwfMatrix TextMatrix;
    std::vector<TSwfTextRecord> TextRecords;
};

// RECORDHEADER (short form below 63 bytes) and the body.
void WriteTag(TBytes& Out, std::uint16_t Code, const TBytes& Body);
void WriteRect(TBytes& Out, const TSwfRect& Rect);
void WriteMatrix(TBytes& Out, const TSwfMatrix& Matrix);
void WriteColorTransformWithAlpha(TBytes& Out, const TSwfColorTransform& Cx);
// Shape records followed by EndShapeRecord, appended to Out as a bit run of
// their own (from a byte boundary, padded to the next one). No record here
// changes the line style, so the line style bits do not matter.
void WriteShapeRecords(TBytes& Out, const std::vector<TSwfShapeRecord>& Records, int NumFillBits);
// A glyph SHAPE: one fill bit, no line bits, the records, padding.
TBytes WriteShape(const std::vector<TSwfShapeRecord>& Records);

// Returns where in Out the character id went (a place or a replace), so a
// writer that numbers its characters later can fill it in there.
std::optional<std::size_t> WritePlaceObject2(TBytes& Out, const TSwfPlaceObject2& Place);
// The control tags a timeline writes by the thousand, put at At, which has
// room for them; each returns where it ends.
//
// A PlaceObject2 without building the record: at Depth a new instance (New;
// its character id written as 0, to be filled in 5 bytes after At) or a
// modify of the one standing there, with *Matrix when Matrix is not null,
// and with a colour transform that multiplies alpha alone by
// *AlphaMultiplier (8.8 fixed) when that is not null (256: the identity,
// which has no terms). The same bytes as WritePlaceObject2 of that record, at
// most kMaxTimelinePlacement of them. (Both are given by pointer, not as
// optionals: one passed by value is built in two stores and read back in
// one, which stalls the loop that writes thousands of these.)
inline constexpr std::size_t kMaxTimelinePlacement = 49;
inline std::uint8_t* PutTimelinePlacement(std::uint8_t* At, std::uint16_t Depth, bool New,
                                          const TSwfMatrix* Matrix,
                                          const std::int32_t* AlphaMultiplier);
// The same with Matrix when WithMatrix and AlphaMultiplier when WithAlpha.
// Inline, for the loop that has just worked the values out: they reach the
// packing in registers, not through memory.
inline std::uint8_t* PutTimelinePlacement(std::uint8_t* At, std::uint16_t Depth, bool New,
                                          bool WithMatrix, const TSwfMatrix& Matrix, bool WithAlpha,
                                          std::int32_t AlphaMultiplier);
// RemoveObject2: 4 bytes.
std::uint8_t* PutRemoveObject2(std::uint8_t* At, std::uint16_t Depth);
// Count ShowFrame tags: 2 bytes each (the short header of an empty tag).
inline std::uint8_t* PutShowFrames(std::uint8_t* At, std::size_t Count) {
    if (Count == 1) { // most often
        At[0] = static_cast<std::uint8_t>(tagShowFrame << 6);
        At[1] = static_cast<std::uint8_t>(tagShowFrame >> 2);
        return At + 2;
    }
    for (std::size_t I = 0; I < Count; ++I) {
        *At++ = static_cast<std::uint8_t>(tagShowFrame << 6);
        *At++ = static_cast<std::uint8_t>(tagShowFrame >> 2);
    }
    return At;
}

// ---------------------------------------------------------------- the lean writers' parts

// SBits of the wider of A and B (0 when both are 0): the wider magnitude
// (a negative value's is its complement) and the sign bit.
inline int MaxBits(std::int32_t A, std::int32_t B) {
    const auto Magnitudes = static_cast<std::uint32_t>((A ^ (A >> 31)) | (B ^ (B >> 31)));
    return static_cast<int>(std::bit_width((std::uint64_t{Magnitudes} << 1) | ((A | B) != 0)));
}

// MaxBits(A, B), but at least one bit: some readers mishandle zero-width
// signed fields.
inline int MaxBitsOfOne(std::int32_t A, std::int32_t B) {
    const auto Magnitudes = static_cast<std::uint32_t>((A ^ (A >> 31)) | (B ^ (B >> 31)));
    return static_cast<int>(std::bit_width((std::uint64_t{Magnitudes} << 1) | 1));
}

[[noreturn]] void ThrowBeyond31Bits(const char* What);

// The 5-bit count of a RECT, MATRIX part or MoveTo; Exception above 31 bits.
inline int Width5(int N, const char* What) {
    if (N > 31) [[unlikely]]
        ThrowBeyond31Bits(What);
    return N;
}

// The MATRIX fields of M packed at At as WriteMatrix packs them, where At
// has room for the largest matrix and 3 bytes more; returns where they end.
std::uint8_t* PutMatrixInParts(std::uint8_t* At, TSwfMatrix M);

// A MATRIX part at the top of a word: its Lead bits (flag and width) over
// the N bits of X and those of Y (Lead + 2N <= 64). The values are shifted
// into place whole, their sign bits above the part cut off by one mask.
template <int Lead>
inline std::uint64_t TopPart(std::uint64_t Head, int N, std::int32_t X, std::int32_t Y) {
    const std::uint64_t Values = (static_cast<std::uint64_t>(X) << N) |
                                 (static_cast<std::uint64_t>(Y) & ((std::uint64_t{1} << N) - 1));
    return (Head << (64 - Lead)) | ((Values << (64 - Lead - 2 * N)) & (~std::uint64_t{0} >> Lead));
}

// The fields of a MATRIX at At, as PutMatrixInParts puts them, where At has
// room for 16 bytes and the largest matrix. An unturned matrix whose values
// take at most 28 bits of scale and 26 of translation (all but huge ones) is
// two words: the scale part and the clear rotation flag at the top of the
// first, the translation part behind them in the second, each stored at
// once (the second over the first's last byte, which it repeats).
[[gnu::always_inline]] inline std::uint8_t* PutMatrix(std::uint8_t* At, const TSwfMatrix& M) {
    const std::int32_t SX = M.ScaleX, SY = M.ScaleY, TX = M.TranslateX, TY = M.TranslateY;
    if (M.RotateSkew0 == 0 && M.RotateSkew1 == 0) {
        std::uint64_t Head = 0; // a scale left out is its clear flag alone
        int HeadBits = 2;
        bool Fits = true;
        if (SX != 65536 || SY != 65536) {
            const int N = MaxBitsOfOne(SX, SY);
            Fits = N <= 28;
            if (Fits)
                Head = TopPart<6>(0x20u | static_cast<unsigned>(N), N, SX, SY);
            HeadBits = 7 + 2 * N;
        }
        // A zero translation takes no bits at all, as authoring tools write it.
        const int N = MaxBits(TX, TY);
        if (Fits && N <= 26) [[likely]] {
            const std::uint64_t Tail = TopPart<5>(static_cast<unsigned>(N), N, TX, TY);
            const int Byte = HeadBits / 8;
            std::uint64_t Words[2] = {Head, (Head << (8 * Byte)) | (Tail >> (HeadBits % 8))};
            if constexpr (std::endian::native == std::endian::little) {
                Words[0] = __builtin_bswap64(Words[0]);
                Words[1] = __builtin_bswap64(Words[1]);
            }
            std::memcpy(At, &Words[0], 8);
            std::memcpy(At + Byte, &Words[1], 8);
            return At + (HeadBits + 5 + 2 * N + 7) / 8;
        }
    }
    return PutMatrixInParts(At, M);
}

// The colour transform of PutTimelinePlacement for a multiplier outside
// -512..511, at At; returns where it ends.
std::uint8_t* PutWideAlphaTransform(std::uint8_t* At, std::int32_t AlphaMultiplier);

[[gnu::always_inline]] inline std::uint8_t*
PutTimelinePlacement(std::uint8_t* At, std::uint16_t Depth, bool New, bool WithMatrix,
                     const TSwfMatrix& Matrix, bool WithAlpha, std::int32_t AlphaMultiplier) {
    std::uint8_t* const Tag = At;
    At[2] =
        static_cast<std::uint8_t>((WithAlpha ? pfHasColorTransform : 0) |
                                  (WithMatrix ? pfHasMatrix : 0) | (New ? pfHasCharacter : pfMove));
    At[3] = static_cast<std::uint8_t>(Depth & 0xFF);
    At[4] = static_cast<std::uint8_t>(Depth >> 8);
    At += 5;
    if (New) {
        At[0] = 0;
        At[1] = 0;
        At += 2;
    }
    if (WithMatrix)
        At = PutMatrix(At, Matrix);
    if (WithAlpha) {
        const std::int32_t A = AlphaMultiplier;
        if (A == 256) {
            *At++ = 0; // the identity: neither add nor mult terms
        } else if (A >= -512 && A <= 511) {
            // No add terms; mult terms of the 10 bits the three 256s take
            // anyway: 46 bits in 6 bytes, stored as 8 (the room holds them).
            std::uint64_t Bits = ((std::uint64_t{0b01'1010} << 40) | (std::uint64_t{256} << 30) |
                                  (std::uint64_t{256} << 20) | (std::uint64_t{256} << 10) |
                                  (static_cast<std::uint64_t>(A) & 0x3FF))
                                 << 18;
            if constexpr (std::endian::native == std::endian::little)
                Bits = __builtin_bswap64(Bits);
            std::memcpy(At, &Bits, 8);
            At += 6;
        } else {
            At = PutWideAlphaTransform(At, A);
        }
    }
    // The short header: the code and the body's length (below 63).
    const auto Header = static_cast<std::uint16_t>((tagPlaceObject2 << 6) | (At - Tag - 2));
    Tag[0] = static_cast<std::uint8_t>(Header & 0xFF);
    Tag[1] = static_cast<std::uint8_t>(Header >> 8);
    return At;
}

inline std::uint8_t* PutTimelinePlacement(std::uint8_t* At, std::uint16_t Depth, bool New,
                                          const TSwfMatrix* Matrix,
                                          const std::int32_t* AlphaMultiplier) {
    return PutTimelinePlacement(At, Depth, New, Matrix != nullptr, Matrix ? *Matrix : TSwfMatrix{},
                                AlphaMultiplier != nullptr,
                                AlphaMultiplier ? *AlphaMultiplier : 256);
}

void WriteRemoveObject2(TBytes& Out, std::uint16_t Depth);
void WriteShowFrame(TBytes& Out);
// Count ShowFrame tags in a row.
void WriteShowFrames(TBytes& Out, std::size_t Count);
void WriteEnd(TBytes& Out);
void WriteDoActionStop(TBytes& Out);
void WriteDefineShape3(TBytes& Out, const TSwfDefineShape3& Shape);
void WriteDefineFont3(TBytes& Out, const TSwfDefineFont3& Font);
void WriteDefineText2(TBytes& Out, const TSwfDefineText2& Text);
// ControlTags: the sprite's tags without the closing End, which is added.
void WriteDefineSprite(TBytes& Out, std::uint16_t SpriteId, std::uint16_t FrameCount,
                       const TBytes& ControlTags);

} // namespace kirotext::swf
