#include "SwfRecords.h"

#include "SwfActions.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

namespace kirotext::swf {

void ThrowOutOfRange(std::int64_t V, std::int64_t Min, std::int64_t Max, std::string_view What) {
    throw ELimitError(std::string(What) + " (" + std::to_string(V) + ") is outside " +
                      std::to_string(Min) + ".." + std::to_string(Max) +
                      ", what an SWF file can store");
}

void ThrowUnsignedBits(int N, std::uint64_t V) {
    throw Exception("the value " + std::to_string(V) + " does not fit " + std::to_string(N) +
                    " unsigned bits");
}

void ThrowSignedBits(int N, std::int64_t V) {
    throw Exception("the value " + std::to_string(V) + " does not fit " + std::to_string(N) +
                    " signed bits");
}

namespace {

// MoveTo, RECT and translation values: a 5-bit width, so at most 31 bits.
constexpr std::int64_t kMax31 = (std::int64_t{1} << 30) - 1;
constexpr std::int64_t kMin31 = -(std::int64_t{1} << 30);

// A flag byte from (condition, bit) pairs.
std::uint8_t FlagByte(std::initializer_list<std::pair<bool, std::uint8_t>> Bits) {
    std::uint8_t Flags = 0;
    for (const auto& [On, Bit] : Bits)
        if (On)
            Flags |= Bit;
    return Flags;
}

void PutRGBA(TBytes& Out, const TSwfRGBA& C) {
    for (std::uint8_t V : {C.R, C.G, C.B, C.A})
        PutUI8(Out, V);
}

// SBits of the widest of Values: the widest magnitude (a negative value's is
// its complement) and the sign bit, or 0 when every value is 0.
int MaxBits(std::initializer_list<std::int64_t> Values) {
    std::uint64_t Any = 0, Magnitudes = 0;
    for (std::int64_t V : Values) {
        Any |= static_cast<std::uint64_t>(V);
        Magnitudes |= static_cast<std::uint64_t>(V < 0 ? ~V : V);
    }
    return Any == 0 ? 0 : static_cast<int>(std::bit_width(Magnitudes)) + 1;
}

} // namespace

void ThrowBeyond31Bits(const char* What) {
    throw Exception(std::string(What) + " holds a value beyond 31 bits");
}

// ---------------------------------------------------------------- shape builder

void TShapeBuilder::MoveTo(std::int64_t X, std::int64_t Y) {
    CheckRange(X, kMin31, kMax31, "a shape coordinate");
    CheckRange(Y, kMin31, kMax31, "a shape coordinate");
    // Made in place: a record put together apart and copied in is read back
    // in wider pieces than it was written in.
    TSwfShapeRecord& R = FRecords.emplace_back();
    R.HasMoveTo = true;
    R.MoveX = static_cast<std::int32_t>(X);
    R.MoveY = static_cast<std::int32_t>(Y);
    if (!FStarted) {
        (FFirstFillSide == 0 ? R.FillStyle0 : R.FillStyle1) = 1;
        FStarted = true;
    }
    FX = X;
    FY = Y;
}

void TShapeBuilder::LineToInPieces(std::int64_t X, std::int64_t Y) {
    const std::int64_t DX = X - FX, DY = Y - FY;
    // Split into equal pieces whose deltas fit an edge record; the pieces end
    // on rounded absolute points, so the line still ends exactly at (X, Y).
    const std::int64_t Pieces = std::max<std::int64_t>(
        1, (std::max(std::llabs(DX), std::llabs(DY)) + kMaxEdgeDelta - 1) / kMaxEdgeDelta);
    const std::int64_t X0 = FX, Y0 = FY;
    for (std::int64_t I = 1; I <= Pieces; ++I) {
        const std::int64_t PX = X0 + RoundHalfEven(static_cast<long double>(DX) * I / Pieces);
        const std::int64_t PY = Y0 + RoundHalfEven(static_cast<long double>(DY) * I / Pieces);
        TSwfShapeRecord& R = FRecords.emplace_back();
        R.Kind = TSwfShapeRecord::TKind::StraightEdge;
        R.DX = static_cast<std::int32_t>(PX - FX);
        R.DY = static_cast<std::int32_t>(PY - FY);
        FX = PX;
        FY = PY;
    }
}

void TShapeBuilder::CurveTo(std::int64_t CX, std::int64_t CY, std::int64_t X, std::int64_t Y) {
    const std::int64_t D[4] = {CX - FX, CY - FY, X - CX, Y - CY};
    if (D[0] == 0 && D[1] == 0 && D[2] == 0 && D[3] == 0)
        return;
    for (std::int64_t V : D)
        CheckRange(V, -kMaxEdgeDelta, kMaxEdgeDelta, "a curve delta");
    TSwfShapeRecord& R = FRecords.emplace_back();
    R.Kind = TSwfShapeRecord::TKind::CurvedEdge;
    R.DX = static_cast<std::int32_t>(D[0]);
    R.DY = static_cast<std::int32_t>(D[1]);
    R.AX = static_cast<std::int32_t>(D[2]);
    R.AY = static_cast<std::int32_t>(D[3]);
    FX = X;
    FY = Y;
}

// ---------------------------------------------------------------- basic records

void WriteTag(TBytes& Out, std::uint16_t Code, const TBytes& Body) {
    if (Body.size() > 0xFFFFFFFFu)
        throw Exception("a tag of " + std::to_string(Body.size()) +
                        " bytes is longer than an SWF tag can be");
    if (Body.size() < 0x3F) {
        PutUI16(Out, static_cast<std::uint16_t>((Code << 6) | Body.size()));
    } else {
        PutUI16(Out, static_cast<std::uint16_t>((Code << 6) | 0x3F));
        PutUI32(Out, static_cast<std::uint32_t>(Body.size()));
    }
    PutBytes(Out, Body);
}

namespace {

// Writes a tag whose body Body appends straight to Out, behind a short header
// that becomes a long one when the body turns out 63 bytes or longer: no
// body is built apart and copied.
// A body that raises leaves Out as it was.
template <class F> void WriteTagInPlace(TBytes& Out, std::uint16_t Code, F&& Body) {
    const std::size_t Start = Out.size();
    PutUI16(Out, 0);
    try {
        Body(Out);
    } catch (...) {
        Out.resize(Start);
        throw;
    }
    const std::size_t Length = Out.size() - Start - 2;
    if (Length < 0x3F) {
        const auto Header = static_cast<std::uint16_t>((Code << 6) | Length);
        Out[Start] = static_cast<std::uint8_t>(Header & 0xFF);
        Out[Start + 1] = static_cast<std::uint8_t>(Header >> 8);
        return;
    }
    if (Length > 0xFFFFFFFFu)
        throw Exception("a tag of " + std::to_string(Length) +
                        " bytes is longer than an SWF tag can be");
    // The long form: the escape in the short header, then the 32-bit length
    // moved in ahead of the body.
    const auto Header = static_cast<std::uint16_t>((Code << 6) | 0x3F);
    Out[Start] = static_cast<std::uint8_t>(Header & 0xFF);
    Out[Start + 1] = static_cast<std::uint8_t>(Header >> 8);
    std::uint8_t Long[4];
    for (int I = 0; I < 4; ++I)
        Long[I] = static_cast<std::uint8_t>(Length >> (8 * I));
    Out.insert(Out.begin() + static_cast<std::ptrdiff_t>(Start + 2), Long, Long + 4);
}

} // namespace

namespace {

// The largest MATRIX: two parts of a flag, a 5-bit width and two 31-bit
// values, and a translation of a width and two 31-bit values (203 bits).
constexpr std::size_t kMaxMatrixBytes = 26;
// The largest CXFORMWITHALPHA: two flags, a 4-bit width, eight 15-bit terms.
constexpr std::size_t kMaxColorTransformBytes = 16;
// The largest RECT: a 5-bit width and four 31-bit values.
constexpr std::size_t kMaxRectBytes = 17;

// The fields below are given widths worked out from their values (at most
// 31 bits, Width5 sees to that): they fit as they are.

void PackRect(TBitPacker& Bits, const TSwfRect& Rect) {
    // At least one bit: some readers mishandle zero-width signed fields.
    const int N =
        Width5(std::max(1, MaxBits({Rect.XMin, Rect.XMax, Rect.YMin, Rect.YMax})), "a rectangle");
    Bits.Fit(5, static_cast<std::uint64_t>(N));
    for (std::int32_t V : {Rect.XMin, Rect.XMax, Rect.YMin, Rect.YMax})
        Bits.Fit(N, static_cast<std::uint64_t>(V));
}

[[gnu::always_inline]] inline void PackMatrix(TBitPacker& Bits, const TSwfMatrix& M) {
    // Each part: its flag, and when set the width and the two values. A
    // clear flag waits in Lead, to go out with the next field's bits.
    int Lead = 0;
    if (M.ScaleX != 65536 || M.ScaleY != 65536) {
        const int N = Width5(std::max(1, MaxBits({M.ScaleX, M.ScaleY})), "a matrix scale");
        Bits.Fit(6, 0x20 | static_cast<std::uint64_t>(N));
        Bits.Fit(N, static_cast<std::uint64_t>(M.ScaleX));
        Bits.Fit(N, static_cast<std::uint64_t>(M.ScaleY));
    } else {
        Lead = 1;
    }
    if (M.RotateSkew0 != 0 || M.RotateSkew1 != 0) {
        const int N =
            Width5(std::max(1, MaxBits({M.RotateSkew0, M.RotateSkew1})), "a matrix rotation");
        Bits.Fit(Lead + 6, 0x20 | static_cast<std::uint64_t>(N));
        Bits.Fit(N, static_cast<std::uint64_t>(M.RotateSkew0));
        Bits.Fit(N, static_cast<std::uint64_t>(M.RotateSkew1));
        Lead = 0;
    } else {
        ++Lead;
    }
    // A zero translation takes no bits at all, as authoring tools write it.
    const int N = Width5(MaxBits({M.TranslateX, M.TranslateY}), "a matrix translation");
    Bits.Fit(Lead + 5, static_cast<std::uint64_t>(N));
    Bits.Fit(N, static_cast<std::uint64_t>(M.TranslateX));
    Bits.Fit(N, static_cast<std::uint64_t>(M.TranslateY));
}

void PackColorTransformWithAlpha(TBitPacker& Bits, const TSwfColorTransform& Cx) {
    int N = 0;
    for (const auto* Terms : {&Cx.Mult, &Cx.Add})
        if (*Terms)
            for (std::int32_t V : **Terms)
                N = std::max(N, SBits(V));
    if (N > 15)
        throw Exception("a colour transform term needs more than 15 bits");
    // Flags name add before mult; the values come mult first.
    Bits.Flag(Cx.Add.has_value());
    Bits.Flag(Cx.Mult.has_value());
    Bits.Fit(4, static_cast<std::uint64_t>(N));
    for (const auto* Terms : {&Cx.Mult, &Cx.Add})
        if (*Terms)
            for (std::int32_t V : **Terms)
                Bits.Fit(N, static_cast<std::uint64_t>(V));
}

// One record packed on a stack buffer of its largest size, then appended.
template <std::size_t MaxBytes, class F> void AppendPacked(TBytes& Out, F&& Pack) {
    std::uint8_t Buffer[MaxBytes];
    TBitPacker Bits(Buffer);
    Pack(Bits);
    Out.insert(Out.end(), Buffer, Bits.Align());
}

} // namespace

void WriteRect(TBytes& Out, const TSwfRect& Rect) {
    AppendPacked<kMaxRectBytes>(Out, [&](TBitPacker& Bits) { PackRect(Bits, Rect); });
}

void WriteMatrix(TBytes& Out, const TSwfMatrix& M) {
    AppendPacked<kMaxMatrixBytes>(Out, [&](TBitPacker& Bits) { PackMatrix(Bits, M); });
}

void WriteColorTransformWithAlpha(TBytes& Out, const TSwfColorTransform& Cx) {
    AppendPacked<kMaxColorTransformBytes>(
        Out, [&](TBitPacker& Bits) { PackColorTransformWithAlpha(Bits, Cx); });
}

namespace {

// The most bits a shape record takes: a style change (6 bits) with a move
// (a 5-bit width and two values of at most 31 bits) and two fill style
// indexes of at most 15 bits. Edges take at most 41 bits, curves 74.
constexpr std::size_t kMaxShapeRecordBits = 6 + 5 + 2 * 31 + 2 * 15;
constexpr int kEndShapeRecordBits = 6;

} // namespace

void WriteShapeRecords(TBytes& Out, const std::vector<TSwfShapeRecord>& Records, int NumFillBits) {
    if (NumFillBits < 0 || NumFillBits > 15)
        throw Exception("a shape has more fill styles than its records can index");
    // Room for the largest records, packed straight into it, the rest cut off
    // after; a record that raises leaves Out as it was.
    const std::size_t Start = Out.size();
    Out.resize(Start + (Records.size() * kMaxShapeRecordBits + kEndShapeRecordBits + 7) / 8);
    TBitPacker Bits(Out.data() + Start);
    try {
        for (const TSwfShapeRecord& R : Records) {
            switch (R.Kind) {
            case TSwfShapeRecord::TKind::StyleChange: {
                if (!R.HasMoveTo && !R.FillStyle0 && !R.FillStyle1)
                    throw Exception("a shape style change without any change would end the shape");
                // TypeFlag 0 and the five flags.
                Bits.Fit(6, FlagByte({{R.FillStyle1.has_value(), scFillStyle1},
                                      {R.FillStyle0.has_value(), scFillStyle0},
                                      {R.HasMoveTo, scMoveTo}}));
                if (R.HasMoveTo) {
                    const int N = Width5(std::max(1, MaxBits({R.MoveX, R.MoveY})), "a shape move");
                    Bits.Fit(5, static_cast<std::uint64_t>(N));
                    Bits.Fit(N, static_cast<std::uint64_t>(R.MoveX));
                    Bits.Fit(N, static_cast<std::uint64_t>(R.MoveY));
                }
                // Flags name fill style 1 first; the values come fill style 0 first.
                if (R.FillStyle0)
                    Bits.UB(NumFillBits, *R.FillStyle0);
                if (R.FillStyle1)
                    Bits.UB(NumFillBits, *R.FillStyle1);
                break;
            }
            case TSwfShapeRecord::TKind::StraightEdge: {
                const int N = std::max(2, MaxBits({R.DX, R.DY}));
                if (N > 17)
                    throw Exception("a shape edge is longer than an edge record can hold");
                // TypeFlag 1, StraightFlag 1, NumBits - 2, GeneralLineFlag.
                // The fields go out together where they fit the 32 bits of a Fit.
                const auto Head = static_cast<std::uint64_t>(0x60 | ((N - 2) << 1));
                const std::uint64_t Mask = (std::uint64_t{1} << N) - 1;
                if (R.DX != 0 && R.DY != 0) {
                    Bits.Fit(7 + N, ((Head | 1) << N) | (static_cast<std::uint64_t>(R.DX) & Mask));
                    Bits.Fit(N, static_cast<std::uint64_t>(R.DY));
                } else {
                    // VertLineFlag, and the one delta.
                    const bool Vertical = R.DX == 0;
                    Bits.Fit(8 + N,
                             ((Head << 1 | Vertical) << N) |
                                 (static_cast<std::uint64_t>(Vertical ? R.DY : R.DX) & Mask));
                }
                break;
            }
            case TSwfShapeRecord::TKind::CurvedEdge: {
                const int N = std::max(2, MaxBits({R.DX, R.DY, R.AX, R.AY}));
                if (N > 17)
                    throw Exception("a shape curve is longer than an edge record can hold");
                // TypeFlag 1, StraightFlag 0, NumBits - 2.
                Bits.Fit(6, static_cast<std::uint64_t>(0x20 | (N - 2)));
                for (std::int32_t V : {R.DX, R.DY, R.AX, R.AY})
                    Bits.Fit(N, static_cast<std::uint64_t>(V));
                break;
            }
            }
        }
    } catch (...) {
        Out.resize(Start);
        throw;
    }
    Bits.Fit(kEndShapeRecordBits, 0);
    Out.resize(static_cast<std::size_t>(Bits.Align() - Out.data()));
}

TBytes WriteShape(const std::vector<TSwfShapeRecord>& Records) {
    TBytes Out;
    PutUI8(Out, 0x10); // NumFillBits 1, NumLineBits 0
    WriteShapeRecords(Out, Records, 1);
    return Out;
}

// ---------------------------------------------------------------- control tags

std::optional<std::uint16_t> PlacedCharacter(const TSwfPlacement& Placement) {
    if (const auto* P = std::get_if<TSwfPlace>(&Placement))
        return P->CharacterId;
    if (const auto* R = std::get_if<TSwfReplace>(&Placement))
        return R->CharacterId;
    return std::nullopt;
}

namespace {

// The largest PlaceObject2 body: flags, depth, character id, matrix, colour
// transform and clip depth. Below 63 bytes, so its header is always short.
constexpr std::size_t kMaxPlaceBody = 1 + 2 + 2 + kMaxMatrixBytes + kMaxColorTransformBytes + 2;
static_assert(kMaxPlaceBody < 0x3F);
// A timeline's placement has no clip depth.
static_assert(kMaxTimelinePlacement == 2 + kMaxPlaceBody - 2);
// Behind the largest matrix, the word its last bits go out in fits the room,
// and so do a matrix stored as 16 bytes and the alpha transform stored as 8.
static_assert(2 + 1 + 2 + 2 + kMaxMatrixBytes + 3 <= kMaxTimelinePlacement);
static_assert(2 + 1 + 2 + 2 + 16 <= kMaxTimelinePlacement);
static_assert(2 + 1 + 2 + 2 + kMaxMatrixBytes + 8 <= kMaxTimelinePlacement);

std::uint8_t* Store16(std::uint8_t* At, std::uint16_t V) {
    At[0] = static_cast<std::uint8_t>(V & 0xFF);
    At[1] = static_cast<std::uint8_t>(V >> 8);
    return At + 2;
}

// A short tag header: the code and a length below 63.
std::uint8_t* StoreShortHeader(std::uint8_t* At, std::uint16_t Code, std::size_t Length) {
    return Store16(At, static_cast<std::uint16_t>((Code << 6) | Length));
}

} // namespace

std::optional<std::size_t> WritePlaceObject2(TBytes& Out, const TSwfPlaceObject2& P) {
    const std::optional<std::uint16_t> Character = PlacedCharacter(P.Placement);
    // The tag is put together on the stack, its length known before it is
    // appended.
    std::uint8_t Tag[2 + kMaxPlaceBody];
    std::uint8_t* At = Tag + 2;
    *At++ = FlagByte({{P.ClipDepth.has_value(), pfHasClipDepth},
                      {P.ColorTransform.has_value(), pfHasColorTransform},
                      {P.Matrix.has_value(), pfHasMatrix},
                      {Character.has_value(), pfHasCharacter},
                      {!std::holds_alternative<TSwfPlace>(P.Placement), pfMove}});
    At = Store16(At, P.Depth);
    if (Character)
        At = Store16(At, *Character);
    if (P.Matrix) {
        TBitPacker Bits(At);
        PackMatrix(Bits, *P.Matrix);
        At = Bits.Align();
    }
    if (P.ColorTransform) {
        TBitPacker Bits(At);
        PackColorTransformWithAlpha(Bits, *P.ColorTransform);
        At = Bits.Align();
    }
    if (P.ClipDepth)
        At = Store16(At, *P.ClipDepth);
    StoreShortHeader(Tag, tagPlaceObject2, static_cast<std::size_t>(At - Tag - 2));
    const std::size_t Start = Out.size();
    Out.insert(Out.end(), Tag, At);
    if (!Character)
        return std::nullopt;
    // The id follows the header, the flag byte and the depth.
    return Start + 2 + 3;
}

std::uint8_t* PutMatrixInParts(std::uint8_t* At, TSwfMatrix M) {
    TBitPacker Bits(At);
    PackMatrix(Bits, M);
    return Bits.AlignInWord();
}

std::uint8_t* PutWideAlphaTransform(std::uint8_t* At, std::int32_t AlphaMultiplier) {
    TBitPacker Bits(At);
    PackColorTransformWithAlpha(
        Bits, TSwfColorTransform{std::array<std::int32_t, 4>{256, 256, 256, AlphaMultiplier},
                                 std::nullopt});
    return Bits.Align();
}

std::uint8_t* PutRemoveObject2(std::uint8_t* At, std::uint16_t Depth) {
    return Store16(StoreShortHeader(At, tagRemoveObject2, 2), Depth);
}

void WriteRemoveObject2(TBytes& Out, std::uint16_t Depth) {
    std::uint8_t Tag[4];
    Out.insert(Out.end(), Tag, PutRemoveObject2(Tag, Depth));
}

void WriteShowFrame(TBytes& Out) { WriteShowFrames(Out, 1); }

void WriteShowFrames(TBytes& Out, std::size_t Count) {
    const std::size_t Start = Out.size();
    Out.resize(Start + 2 * Count);
    PutShowFrames(Out.data() + Start, Count);
}

void WriteEnd(TBytes& Out) { WriteTag(Out, tagEnd, {}); }

void WriteDoActionStop(TBytes& Out) { WriteTag(Out, tagDoAction, StopActions()); }

// ---------------------------------------------------------------- definitions

void WriteDefineShape3(TBytes& Out, const TSwfDefineShape3& S) {
    WriteTagInPlace(Out, tagDefineShape3, [&](TBytes& Body) {
        PutUI16(Body, S.ShapeId);
        WriteRect(Body, S.ShapeBounds);
        if (S.FillStyles.size() < 0xFF) {
            PutUI8(Body, static_cast<std::uint8_t>(S.FillStyles.size()));
        } else {
            PutUI8(Body, 0xFF);
            PutUI16(Body, CheckUI16(static_cast<std::int64_t>(S.FillStyles.size()),
                                    "the number of fill styles of a shape"));
        }
        for (const TSwfRGBA& C : S.FillStyles) {
            PutUI8(Body, 0x00); // solid fill
            PutRGBA(Body, C);
        }
        PutUI8(Body, 0x00); // no line styles
        const int NumFillBits = UBits(S.FillStyles.size());
        if (NumFillBits > 15)
            throw Exception("a shape has more fill styles than its records can index");
        PutUI8(Body, static_cast<std::uint8_t>(NumFillBits << 4)); // and no line bits
        WriteShapeRecords(Body, S.Records, NumFillBits);
    });
}

void WriteDefineFont3(TBytes& Out, const TSwfDefineFont3& F) {
    const std::size_t N = F.GlyphShapes.size();
    if (N != F.CodeTable.size() || N != F.AdvanceTable.size())
        throw Exception("a font's glyph, code and advance tables differ in length");
    if (N == 0)
        throw Exception("a font without glyphs cannot be written");
    CheckUI16(static_cast<std::int64_t>(N), "the number of glyphs of a font");
    if (F.FontName.size() > 0xFF)
        throw Exception("the font name \"" + F.FontName + "\" is longer than 255 bytes");
    std::uint64_t ShapeBytes = 0;
    for (const TBytes& G : F.GlyphShapes)
        ShapeBytes += G.size();
    const bool Wide = 2 * (N + 1) + ShapeBytes > 0xFFFF;
    const std::uint64_t TableSize = (Wide ? 4 : 2) * (N + 1);
    if (TableSize + ShapeBytes > 0xFFFFFFFFu)
        throw Exception("a font's glyph outlines are larger than an SWF font can hold");

    TBytes Body;
    // The fixed fields, the name, the offsets and outlines, and per glyph a
    // code, an advance and an empty rectangle.
    Body.reserve(16 + F.FontName.size() + TableSize + ShapeBytes + 6 * N);
    PutUI16(Body, F.FontId);
    PutUI8(Body, FlagByte({{true, ffHasLayout},
                           {true, ffWideCodes},
                           {Wide, ffWideOffsets},
                           {F.Italic, ffItalic},
                           {F.Bold, ffBold}}));
    PutUI8(Body, F.LanguageCode);
    PutUI8(Body, static_cast<std::uint8_t>(F.FontName.size()));
    Body.insert(Body.end(), F.FontName.begin(), F.FontName.end());
    PutUI16(Body, static_cast<std::uint16_t>(N));
    auto PutOffset = [&](std::uint64_t Offset) {
        if (Wide)
            PutUI32(Body, static_cast<std::uint32_t>(Offset));
        else
            PutUI16(Body, static_cast<std::uint16_t>(Offset));
    };
    std::uint64_t Offset = TableSize;
    for (const TBytes& G : F.GlyphShapes) {
        PutOffset(Offset);
        Offset += G.size();
    }
    PutOffset(Offset); // CodeTableOffset
    for (const TBytes& G : F.GlyphShapes)
        PutBytes(Body, G);
    for (std::size_t I = 0; I < N; ++I) {
        if (I > 0 && F.CodeTable[I] <= F.CodeTable[I - 1])
            throw Exception("a font's code table is not strictly ascending");
        PutUI16(Body, F.CodeTable[I]);
    }
    PutSI16(Body, F.Ascent);
    PutSI16(Body, F.Descent);
    PutSI16(Body, F.Leading);
    for (std::int16_t A : F.AdvanceTable)
        PutSI16(Body, A);
    for (std::size_t I = 0; I < N; ++I)
        WriteRect(Body, TSwfRect{}); // bounds are for dynamic text: left empty
    PutUI16(Body, 0);                // no kerning
    WriteTag(Out, tagDefineFont3, Body);
}

void WriteDefineText2(TBytes& Out, const TSwfDefineText2& T) {
    // The widest index is as wide as all of them or-ed together; the widest
    // advance, as the widest magnitude (a negative value's is its complement)
    // and its sign. At least one bit each.
    std::uint32_t Indexes = 0, Magnitudes = 0;
    for (const TSwfTextRecord& R : T.TextRecords)
        for (const TSwfGlyphEntry& G : R.GlyphEntries) {
            Indexes |= G.GlyphIndex;
            Magnitudes |=
                static_cast<std::uint32_t>(G.GlyphAdvance < 0 ? ~G.GlyphAdvance : G.GlyphAdvance);
        }
    const int GlyphBits = std::max(1, UBits(Indexes));
    const int AdvanceBits = std::max(1, UBits(Magnitudes) + 1);
    // The bounds and the matrix packed first, so that the length of the
    // body is known before any of it is written: then it goes straight to
    // its place behind the header.
    std::uint8_t Rect[kMaxRectBytes], Matrix[kMaxMatrixBytes];
    TBitPacker RectBits(Rect), MatrixBits(Matrix);
    PackRect(RectBits, T.TextBounds);
    const auto RectSize = static_cast<std::size_t>(RectBits.Align() - Rect);
    PackMatrix(MatrixBits, T.TextMatrix);
    const auto MatrixSize = static_cast<std::size_t>(MatrixBits.Align() - Matrix);
    // Id, bounds, matrix, the two widths and the end of the records.
    std::size_t Length = 2 + RectSize + MatrixSize + 2 + 1;
    for (const TSwfTextRecord& R : T.TextRecords) {
        if (R.GlyphEntries.size() > 0xFF)
            throw Exception("a text record holds more than 255 glyphs");
        // The style, what it says the record holds, the count and the entries.
        Length += 1 + (R.FontId ? 4 : 0) + (R.TextColor ? 4 : 0) + (R.XOffset ? 2 : 0) +
                  (R.YOffset ? 2 : 0) + 1 +
                  (R.GlyphEntries.size() * (GlyphBits + AdvanceBits) + 7) / 8;
    }
    if (Length > 0xFFFFFFFFu)
        throw Exception("a tag of " + std::to_string(Length) +
                        " bytes is longer than an SWF tag can be");
    const std::size_t Start = Out.size();
    const bool Long = Length >= 0x3F;
    Out.resize(Start + (Long ? 6 : 2) + Length);
    std::uint8_t* At = Out.data() + Start;
    if (Long) {
        At = StoreShortHeader(At, tagDefineText2, 0x3F);
        for (int I = 0; I < 4; ++I)
            *At++ = static_cast<std::uint8_t>(Length >> (8 * I));
    } else {
        At = StoreShortHeader(At, tagDefineText2, Length);
    }
    At = Store16(At, T.CharacterId);
    At = std::copy(Rect, Rect + RectSize, At);
    At = std::copy(Matrix, Matrix + MatrixSize, At);
    *At++ = static_cast<std::uint8_t>(GlyphBits);
    *At++ = static_cast<std::uint8_t>(AdvanceBits);
    for (const TSwfTextRecord& R : T.TextRecords) {
        *At++ = FlagByte({{true, tfStyleRecord},
                          {R.FontId.has_value(), tfHasFont},
                          {R.TextColor.has_value(), tfHasColor},
                          {R.YOffset.has_value(), tfHasYOffset},
                          {R.XOffset.has_value(), tfHasXOffset}});
        if (R.FontId)
            At = Store16(At, *R.FontId);
        if (R.TextColor)
            for (std::uint8_t V : {R.TextColor->R, R.TextColor->G, R.TextColor->B, R.TextColor->A})
                *At++ = V;
        // Flags name Y before X; the values come X first.
        if (R.XOffset)
            At = Store16(At, static_cast<std::uint16_t>(*R.XOffset));
        if (R.YOffset)
            At = Store16(At, static_cast<std::uint16_t>(*R.YOffset));
        if (R.FontId)
            At = Store16(At, R.TextHeight);
        *At++ = static_cast<std::uint8_t>(R.GlyphEntries.size());
        // The widths hold every value (at most 32 bits each); an entry of
        // at most 32 bits goes out in one piece.
        TBitPacker Bits(At);
        if (GlyphBits + AdvanceBits <= 32) {
            const std::uint64_t AdvanceMask = (std::uint64_t{1} << AdvanceBits) - 1;
            for (const TSwfGlyphEntry& G : R.GlyphEntries)
                Bits.Fit(GlyphBits + AdvanceBits,
                         (std::uint64_t{G.GlyphIndex} << AdvanceBits) |
                             (static_cast<std::uint32_t>(G.GlyphAdvance) & AdvanceMask));
        } else {
            for (const TSwfGlyphEntry& G : R.GlyphEntries) {
                Bits.Fit(GlyphBits, G.GlyphIndex);
                Bits.Fit(AdvanceBits, static_cast<std::uint32_t>(G.GlyphAdvance));
            }
        }
        At = Bits.Align();
    }
    *At++ = 0x00; // EndOfRecordsFlag
}

void WriteDefineSprite(TBytes& Out, std::uint16_t SpriteId, std::uint16_t FrameCount,
                       const TBytes& ControlTags) {
    WriteTagInPlace(Out, tagDefineSprite, [&](TBytes& Body) {
        PutUI16(Body, SpriteId);
        PutUI16(Body, FrameCount);
        PutBytes(Body, ControlTags);
        WriteEnd(Body);
    });
}

} // namespace kirotext::swf
