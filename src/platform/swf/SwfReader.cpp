/*
 * Decodes an SWF file from its outer frame inwards. The 8-byte header is checked first and the
 * body is inflated or pointed at in place; the stage rectangle, rate and count are then read, and
 * the tags after them. The functions for single tags take a tag's body and read its fields in file
 * order through one bit reader, so a field that is not wanted must still be read to reach the
 * next. Constructs that are not decoded raise an exception, because the fields behind them could
 * not be found.
 */
#include "SwfReader.h"

#include <zlib.h>

#include <algorithm>

namespace kirotext::swf {

namespace {

TSwfRGBA ReadRGBA(TByteReader& In) {
    TSwfRGBA C;
    C.R = In.UI8();
    C.G = In.UI8();
    C.B = In.UI8();
    C.A = In.UI8();
    return C;
}

// Two signed values of N bits, N read first from a 5-bit field.
void ReadPair(TByteReader& In, std::int32_t& A, std::int32_t& B) {
    const int N = static_cast<int>(In.UB(5));
    A = static_cast<std::int32_t>(In.SB(N));
    B = static_cast<std::int32_t>(In.SB(N));
}

// Inflates a zlib stream that must give exactly Expected bytes. The output
// grows with what the stream really yields, so a header that claims a huge
// length over a few bytes of data costs no more memory than the data gives.
TBytes Inflate(const std::uint8_t* Data, std::size_t Size, std::size_t Expected) {
    // Frees zlib's state on each way out, the throws included. If inflateInit fails, inflateEnd on
    // the zeroed stream merely returns an error.
    struct TStream {
        z_stream Z{};
        ~TStream() { inflateEnd(&Z); }
    } S;
    if (inflateInit(&S.Z) != Z_OK)
        throw Exception("zlib cannot start inflating");
    const Exception Mismatch(
        "the compressed SWF data does not inflate to the length its header says");
    TBytes Out;
    S.Z.next_in = const_cast<Bytef*>(Data);
    std::size_t Left = Size;
    for (;;) {
        // avail_in is narrower than size_t on common 64-bit platforms, so the input is handed over
        // in portions of at most 1 GiB. next_in is set once, and inflate moves it on.
        if (S.Z.avail_in == 0 && Left > 0) {
            S.Z.avail_in = static_cast<uInt>(std::min<std::size_t>(Left, 1u << 30));
            Left -= S.Z.avail_in;
        }
        // Once Expected bytes are out, room for one more shows a stream that goes on.
        std::uint8_t Extra;
        const std::size_t Old = Out.size();
        if (Old < Expected) {
            // Doubles the output from a 64 KB start and stops at Expected: for 200000 bytes the
            // chunks are 65536, 65536 and 68928.
            const std::size_t Chunk =
                std::min(Expected - Old, std::max<std::size_t>(Old, 1u << 16));
            Out.resize(Old + Chunk);
            S.Z.next_out = Out.data() + Old;
            S.Z.avail_out = static_cast<uInt>(Chunk);
        } else {
            // Reached with the output complete, or at once when Expected is 0. The stream may
            // still have its end marker and checksum to read, so inflate must be called again with
            // some room; if it fills the byte, the stream is too long.
            S.Z.next_out = &Extra;
            S.Z.avail_out = 1;
        }
        const int Status = inflate(&S.Z, Z_NO_FLUSH);
        // The part of the chunk that was not written is cut off, so Out.size() is the true count
        // when the next round and the final check use it.
        if (Old < Expected)
            Out.resize(Out.size() - S.Z.avail_out);
        else if (S.Z.avail_out == 0)
            throw Mismatch;
        if (Status == Z_STREAM_END)
            break;
        // No progress with all the data given: the stream is cut short.
        if (Status != Z_OK && !(Status == Z_BUF_ERROR && (S.Z.avail_in > 0 || Left > 0)))
            throw Mismatch;
    }
    // A stream that ends properly but early is caught here.
    if (Out.size() != Expected)
        throw Mismatch;
    return Out;
}

} // namespace

// The header is 3 signature bytes, a version byte and the file length as 32 bits. That length
// counts the 8 header bytes and the body uncompressed, in both kinds of file.
TSwfBody ReadSwfBody(const TBytes& Data, const TSwfReadLimits& Limits) {
    if (Data.size() < 8)
        throw Exception("the data is too short for an SWF file");
    TSwfBody Body;
    Body.Signature.assign(Data.begin(), Data.begin() + 3);
    Body.Version = Data[3];
    TByteReader Head(Data.data() + 4, 4);
    Body.FileLength = Head.UI32();
    if (Body.FileLength < 8)
        throw Exception("the SWF file length is smaller than its header");
    if (Body.Signature != "FWS" && Body.Signature != "CWS")
        throw Exception("the data does not start with an SWF signature this reader knows");
    // Cannot wrap, since lengths under 8 were refused above. The limit is then applied to the body
    // alone and before anything is inflated, with an exception type of its own so that a caller
    // can tell it apart.
    const std::size_t Length = Body.FileLength - 8;
    if (Length > Limits.MaxBodyBytes)
        throw ELimitError("the SWF file says it holds " + std::to_string(Body.FileLength) +
                          " bytes, more than the " + std::to_string(Limits.MaxBodyBytes) +
                          " bytes this reader reads");
    if (Body.Signature == "FWS") {
        if (Data.size() < Body.FileLength)
            throw Exception("the SWF file is shorter than its header says");
        // Points into the caller's bytes, which must outlive the result. Bytes beyond the stated
        // length are left out by Size.
        Body.Data = Data.data() + 8;
    } else {
        Body.Inflated = Inflate(Data.data() + 8, Data.size() - 8, Length);
        // The pointer refers to the result's own vector. Moving the vector keeps its buffer and
        // the pointer good; a member-wise copy would still point at the source's bytes.
        Body.Data = Body.Inflated.data();
    }
    Body.Size = Length;
    return Body;
}

// Unlike the body it is read from, the result does not depend on Data staying alive, as the tags
// are collected with bodies of their own. FrameRate stays in its raw 8.8 form.
TSwfFile ReadSwfFile(const TBytes& Data, const TSwfReadLimits& Limits) {
    const TSwfBody Body = ReadSwfBody(Data, Limits);
    TSwfFile File;
    File.Signature = Body.Signature;
    File.Version = Body.Version;
    File.FileLength = Body.FileLength;
    TByteReader In(Body.Data, Body.Size);
    File.FrameSize = ReadRect(In);
    File.FrameRate = In.UI16();
    File.FrameCount = In.UI16();
    File.Tags = ReadTags(In);
    return File;
}

std::vector<TSwfTag> ReadTags(TByteReader& In) {
    std::vector<TSwfTag> Tags;
    ForEachTag(In, [&](const TSwfTagView& Tag) { Tags.push_back(TSwfTag{Tag.Code, Tag.Body()}); });
    return Tags;
}

// A 5-bit width and then four signed fields of that width, both X values before the Y values. With
// 15 bits that is 65 bits, which the closing Align pads to 9 bytes.
TSwfRect ReadRect(TByteReader& In) {
    In.Align();
    const int N = static_cast<int>(In.UB(5));
    TSwfRect R;
    for (std::int32_t* V : {&R.XMin, &R.XMax, &R.YMin, &R.YMax})
        *V = static_cast<std::int32_t>(In.SB(N));
    In.Align();
    return R;
}

TSwfMatrix ReadMatrix(TByteReader& In) {
    In.Align();
    TSwfMatrix M;
    // Scale and rotation are each present only if their flag is set, and otherwise keep the
    // defaults of TSwfMatrix. The translation has no flag and must be read each time.
    if (In.Flag())
        ReadPair(In, M.ScaleX, M.ScaleY);
    if (In.Flag())
        ReadPair(In, M.RotateSkew0, M.RotateSkew1);
    ReadPair(In, M.TranslateX, M.TranslateY);
    In.Align();
    return M;
}

TSwfColorTransform ReadColorTransformWithAlpha(TByteReader& In) {
    In.Align();
    TSwfColorTransform Cx;
    // The flag for the add terms comes first, but the multiply terms are stored first. Swapping
    // the two reads below would exchange the values without an error.
    const bool HasAdd = In.Flag();
    const bool HasMult = In.Flag();
    const int N = static_cast<int>(In.UB(4));
    auto Terms = [&] {
        std::array<std::int32_t, 4> T{};
        for (std::int32_t& V : T)
            V = static_cast<std::int32_t>(In.SB(N));
        return T;
    };
    if (HasMult)
        Cx.Mult = Terms();
    if (HasAdd)
        Cx.Add = Terms();
    In.Align();
    return Cx;
}

// Reads records until the end record, which is not added to the result. The bit widths come from
// the caller, because they stand before the records, outside this loop.
std::vector<TSwfShapeRecord> ReadShapeRecords(TByteReader& In, int NumFillBits, int NumLineBits) {
    std::vector<TSwfShapeRecord> Records;
    for (;;) {
        TSwfShapeRecord R;
        if (In.Flag()) {
            const bool Straight = In.Flag();
            // The stored width is two less than the real one, so edges use 2 to 17 bits.
            const int N = static_cast<int>(In.UB(4)) + 2;
            if (Straight) {
                R.Kind = TSwfShapeRecord::TKind::StraightEdge;
                // A set flag means both deltas are stored. Otherwise a second flag picks the
                // single one: 1 for vertical, 0 for horizontal. The delta that is not stored keeps
                // its default.
                if (In.Flag()) {
                    R.DX = static_cast<std::int32_t>(In.SB(N));
                    R.DY = static_cast<std::int32_t>(In.SB(N));
                } else if (In.Flag()) {
                    R.DY = static_cast<std::int32_t>(In.SB(N));
                } else {
                    R.DX = static_cast<std::int32_t>(In.SB(N));
                }
            } else {
                R.Kind = TSwfShapeRecord::TKind::CurvedEdge;
                R.DX = static_cast<std::int32_t>(In.SB(N));
                R.DY = static_cast<std::int32_t>(In.SB(N));
                R.AX = static_cast<std::int32_t>(In.SB(N));
                R.AY = static_cast<std::int32_t>(In.SB(N));
            }
        } else {
            const auto Flags = static_cast<std::uint8_t>(In.UB(5));
            // Five clear flags are the end mark, so a style change record has at least one set.
            if (Flags == 0)
                break; // EndShapeRecord
            // New styles would bring arrays and new bit widths into the middle of the records, and
            // the rest could not be read with the old widths.
            if (Flags & scNewStyles)
                throw Exception("the reader does not decode new style arrays in shapes");
            if (Flags & scMoveTo) {
                R.HasMoveTo = true;
                ReadPair(In, R.MoveX, R.MoveY);
            }
            if (Flags & scFillStyle0)
                R.FillStyle0 = static_cast<std::uint32_t>(In.UB(NumFillBits));
            if (Flags & scFillStyle1)
                R.FillStyle1 = static_cast<std::uint32_t>(In.UB(NumFillBits));
            // The value is dropped, but its bits must be consumed or the next record would start
            // in the wrong place.
            if (Flags & scLineStyle)
                In.UB(NumLineBits);
        }
        Records.push_back(R);
    }
    In.Align();
    return Records;
}

// For a shape without style arrays, such as a font's glyph: the two widths share the first byte.
// 0x10 means 1 fill bit and no line bits.
std::vector<TSwfShapeRecord> ReadShape(const TBytes& Shape) {
    TByteReader In(Shape);
    const int NumFillBits = static_cast<int>(In.UB(4));
    const int NumLineBits = static_cast<int>(In.UB(4));
    return ReadShapeRecords(In, NumFillBits, NumLineBits);
}

TSwfPlaceObject2 ReadPlaceObject2(const TBytes& Body) {
    TByteReader In(Body);
    const std::uint8_t Flags = In.UI8();
    // A ratio or a name would stand before the clip depth, so passing over the flag would misread
    // that field.
    if (Flags & (pfHasClipActions | pfHasName | pfHasRatio))
        throw Exception("the reader does not decode clip actions, names or ratios");
    TSwfPlaceObject2 P;
    P.Depth = In.UI16();
    // The character and move flags together choose the placement: both replace, character alone
    // places, move alone modifies what is at the depth, and neither is an error.
    if (Flags & pfHasCharacter) {
        const std::uint16_t Id = In.UI16();
        if (Flags & pfMove)
            P.Placement = TSwfReplace{Id};
        else
            P.Placement = TSwfPlace{Id};
    } else if (Flags & pfMove) {
        P.Placement = TSwfModify{};
    } else {
        throw Exception("a PlaceObject2 at depth " + std::to_string(P.Depth) +
                        " neither places a character nor modifies one");
    }
    if (Flags & pfHasMatrix)
        P.Matrix = ReadMatrix(In);
    if (Flags & pfHasColorTransform)
        P.ColorTransform = ReadColorTransformWithAlpha(In);
    if (Flags & pfHasClipDepth)
        P.ClipDepth = In.UI16();
    return P;
}

TSwfDefineSprite ReadDefineSprite(const TBytes& Body) {
    TByteReader In(Body);
    TSwfDefineSprite S;
    S.SpriteId = In.UI16();
    S.FrameCount = In.UI16();
    S.ControlTags = ReadTags(In);
    return S;
}

TSwfDefineShape3 ReadDefineShape3(const TBytes& Body) {
    TByteReader In(Body);
    TSwfDefineShape3 S;
    S.ShapeId = In.UI16();
    S.ShapeBounds = ReadRect(In);
    // One byte holds up to 254 fills; 0xFF says that a 16-bit count follows, so 300 fills are
    // stored as 0xFF and then 300.
    std::size_t Fills = In.UI8();
    if (Fills == 0xFF)
        Fills = In.UI16();
    for (std::size_t I = 0; I < Fills; ++I) {
        if (In.UI8() != 0x00)
            throw Exception("the reader decodes solid fills only");
        S.FillStyles.push_back(ReadRGBA(In));
    }
    if (In.UI8() != 0)
        throw Exception("the reader does not decode line styles");
    // The line width field is there even with no line styles, and has to be read for the records
    // to line up.
    const int NumFillBits = static_cast<int>(In.UB(4));
    const int NumLineBits = static_cast<int>(In.UB(4));
    S.Records = ReadShapeRecords(In, NumFillBits, NumLineBits);
    return S;
}

TSwfDefineFont3 ReadDefineFont3(const TBytes& Body) {
    TByteReader In(Body);
    TSwfDefineFont3 F;
    F.FontId = In.UI16();
    const std::uint8_t Flags = In.UI8();
    // With wide codes each code takes 16 bits, which the code table and the 6-byte kerning records
    // below rely on; without layout the metrics would be absent.
    if (!(Flags & ffHasLayout) || !(Flags & ffWideCodes))
        throw Exception("the reader decodes fonts with layout and wide codes only");
    const bool Wide = Flags & ffWideOffsets;
    F.Italic = Flags & ffItalic;
    F.Bold = Flags & ffBold;
    F.LanguageCode = In.UI8();
    const TBytes Name = In.Bytes(In.UI8());
    F.FontName.assign(Name.begin(), Name.end());
    const std::size_t N = In.UI16();
    const std::size_t TableStart = In.Pos();
    // One offset for each glyph and a last one for the code table, counted from the start of the
    // table itself. Two glyphs of 10 and 12 bytes with 16-bit offsets give 6, 16 and 28.
    std::vector<std::uint32_t> Offsets(N + 1);
    for (std::uint32_t& O : Offsets)
        O = Wide ? In.UI32() : In.UI16();
    for (std::size_t I = 0; I < N; ++I) {
        // Shapes must follow one another without gaps. The order test comes first, because the
        // unsigned difference below would wrap if an offset were smaller than the one before.
        if (Offsets[I + 1] < Offsets[I] || TableStart + Offsets[I] != In.Pos())
            throw Exception("a font's offset table does not match its glyph shapes");
        F.GlyphShapes.push_back(In.Bytes(Offsets[I + 1] - Offsets[I]));
    }
    if (TableStart + Offsets[N] != In.Pos())
        throw Exception("a font's code table offset does not follow its glyph shapes");
    for (std::size_t I = 0; I < N; ++I)
        F.CodeTable.push_back(In.UI16());
    F.Ascent = In.SI16();
    F.Descent = In.SI16();
    F.Leading = In.SI16();
    for (std::size_t I = 0; I < N; ++I)
        F.AdvanceTable.push_back(In.SI16());
    // The glyph bounds are not kept, only passed over to reach the kerning count; the kerning
    // records are skipped likewise.
    for (std::size_t I = 0; I < N; ++I)
        ReadRect(In);
    const std::size_t Kerning = In.UI16();
    In.Skip(Kerning * 6);
    return F;
}

TSwfDefineText2 ReadDefineText2(const TBytes& Body) {
    TByteReader In(Body);
    TSwfDefineText2 T;
    T.CharacterId = In.UI16();
    T.TextBounds = ReadRect(In);
    T.TextMatrix = ReadMatrix(In);
    const int GlyphBits = In.UI8();
    const int AdvanceBits = In.UI8();
    // Wider fields than these cannot come from a written text (and would not fit the values).
    if (GlyphBits > 32 || AdvanceBits > 32)
        throw Exception("a text's glyph or advance bits are wider than 32");
    for (;;) {
        // A zero byte in place of the style flags ends the records.
        const std::uint8_t Style = In.UI8();
        if (Style == 0)
            break;
        TSwfTextRecord R;
        if (Style & tfHasFont)
            R.FontId = In.UI16();
        if (Style & tfHasColor)
            R.TextColor = ReadRGBA(In);
        if (Style & tfHasXOffset)
            R.XOffset = In.SI16();
        if (Style & tfHasYOffset)
            R.YOffset = In.SI16();
        // The height belongs to the font flag but is stored after the offsets, so it cannot be
        // read together with the font id.
        if (Style & tfHasFont)
            R.TextHeight = In.UI16();
        const std::size_t Count = In.UI8();
        for (std::size_t I = 0; I < Count; ++I) {
            TSwfGlyphEntry G;
            G.GlyphIndex = static_cast<std::uint32_t>(In.UB(GlyphBits));
            G.GlyphAdvance = static_cast<std::int32_t>(In.SB(AdvanceBits));
            R.GlyphEntries.push_back(G);
        }
        // Glyph entries are packed in bits, while the next record's style flags start on a byte
        // boundary.
        In.Align();
        T.TextRecords.push_back(std::move(R));
    }
    return T;
}

std::uint16_t DefinedCharacterId(const TSwfTag& Tag) {
    return DefinedCharacterId(TSwfTagView{Tag.Code, Tag.Body.data(), Tag.Body.size()});
}

// Returns 0 for tags that define none of the four character kinds. The id is the first two bytes
// of the body, low byte first: 0x05, 0x01 gives 261.
std::uint16_t DefinedCharacterId(const TSwfTagView& Tag) {
    switch (Tag.Code) {
    case tagDefineShape3:
    case tagDefineText2:
    case tagDefineSprite:
    case tagDefineFont3:
        if (Tag.Size < 2)
            throw Exception("a definition tag ends before its character id");
        return static_cast<std::uint16_t>(Tag.Data[0] | (Tag.Data[1] << 8));
    default:
        return 0;
    }
}

} // namespace kirotext::swf
