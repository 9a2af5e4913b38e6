// A reader for the SWF files this library writes: the header (CWS files are
// inflated), the tag walk, and the records of SwfRecords.h decoded back into
// the same data. It reads only the tags and record forms the writer uses;
// anything else is kept as raw tag bodies. Internal to the platform library.
#pragma once

#include "SwfRecords.h"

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

// Raises Exception for data that is not such a file.
TSwfFile ReadSwfFile(const TBytes& Data);
// Tags up to and including End (or the end of the data).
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

} // namespace kirotext::swf
