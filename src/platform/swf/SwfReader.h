// A reader for the SWF files this library writes: the header (CWS files are
// inflated), the tag walk, and the records of SwfRecords.h decoded back into
// the same data. It reads only the tags and record forms the writer uses;
// anything else is kept as raw tag bodies. Internal to the platform library.
#pragma once

#include "SwfRecords.h"
#include "kirotext/KiroSwfInfo.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kirotext::swf {

struct TSwfTag {
    std::uint16_t Code = 0;
    TBytes Body;
};

struct TSwfFile {
    std::string Signature; // "FWS" or "CWS"
    std::uint8_t Version = 0;
    std::uint32_t FileLength = 0;
    TSwfRect FrameSize;
    std::uint16_t FrameRate = 0; // 8.8 fixed
    std::uint16_t FrameCount = 0;
    std::vector<TSwfTag> Tags; // End included
};

struct TSwfDefineSprite {
    std::uint16_t SpriteId = 0;
    std::uint16_t FrameCount = 0;
    std::vector<TSwfTag> ControlTags; // End included
};

// A tag where it lies in the data it was read from.
struct TSwfTagView {
    std::uint16_t Code = 0;
    const std::uint8_t* Data = nullptr;
    std::size_t Size = 0;
    TBytes Body() const { return TBytes(Data, Data + Size); }
    TByteReader Reader() const { return TByteReader(Data, Size); }
};

// The header of a file and its body (what follows the 8-byte header),
// inflated for CWS, within the limits.
struct TSwfBody {
    std::string Signature; // "FWS" or "CWS"
    std::uint8_t Version = 0;
    std::uint32_t FileLength = 0;
    TBytes Inflated;                    // CWS: the body; FWS: empty
    const std::uint8_t* Data = nullptr; // the body: into the file or Inflated
    std::size_t Size = 0;

    TSwfBody() = default;
    TSwfBody(const TSwfBody&) = delete;
    TSwfBody& operator=(const TSwfBody&) = delete;
    TSwfBody(TSwfBody&&) = default; // the inflated buffer moves with its pointer
};

// Raises Exception for data that is not such a file, ELimitError past the limits.
TSwfBody ReadSwfBody(const TBytes& Data, const TSwfReadLimits& Limits = {});
TSwfFile ReadSwfFile(const TBytes& Data, const TSwfReadLimits& Limits = {});

// The tag whose header starts at In's position, In left after it; its body
// is not copied. Raises Exception for a tag that does not fit.
inline TSwfTagView ReadTag(TByteReader& In) {
    const std::uint16_t Header = In.UI16();
    std::uint32_t Length = Header & 0x3F;
    if (Length == 0x3F)
        Length = In.UI32();
    const std::size_t At = In.Pos();
    In.Skip(Length);
    return TSwfTagView{static_cast<std::uint16_t>(Header >> 6), In.Data() + At, Length};
}

// Calls Fn(TSwfTagView) for each tag up to and including End (or the end of
// the data), copying none.
template <class F> void ForEachTag(TByteReader& In, F&& Fn) {
    while (In.Pos() < In.Size()) {
        const TSwfTagView Tag = ReadTag(In);
        Fn(Tag);
        if (Tag.Code == tagEnd)
            break;
    }
}
// Tags up to and including End (or the end of the data), copied.
std::vector<TSwfTag> ReadTags(TByteReader& In);

TSwfRect ReadRect(TByteReader& In);
TSwfMatrix ReadMatrix(TByteReader& In);
TSwfColorTransform ReadColorTransformWithAlpha(TByteReader& In);
std::vector<TSwfShapeRecord> ReadShapeRecords(TByteReader& In, int NumFillBits, int NumLineBits);
// A glyph SHAPE as WriteShape writes it.
std::vector<TSwfShapeRecord> ReadShape(const TBytes& Shape);

TSwfPlaceObject2 ReadPlaceObject2(const TBytes& Body);
TSwfDefineSprite ReadDefineSprite(const TBytes& Body);
TSwfDefineShape3 ReadDefineShape3(const TBytes& Body);
TSwfDefineFont3 ReadDefineFont3(const TBytes& Body);
TSwfDefineText2 ReadDefineText2(const TBytes& Body);

// The character id a definition tag defines (0 for other tags).
std::uint16_t DefinedCharacterId(const TSwfTag& Tag);
std::uint16_t DefinedCharacterId(const TSwfTagView& Tag);

} // namespace kirotext::swf
