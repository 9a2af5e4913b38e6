// The frame of an .swf file around its tags: signature, version, file length,
// stage rectangle, frame rate and frame count, and the tags compressed with
// zlib (CWS) or left plain (FWS). Internal to the platform library.
#pragma once

#include "SwfRecords.h"

#include <cstdint>

namespace kirotext::swf {

struct TSwfHeader {
    bool Compressed = true;
    std::uint8_t Version = 8;
    TSwfRect FrameSize;          // twips
    std::uint16_t FrameRate = 0; // 8.8 fixed
    std::uint16_t FrameCount = 0;
};

// The whole file: Tags are every tag of the file, End included. Raises
// Exception when the file would be longer than its 32-bit length can say, or
// zlib fails.
TBytes WriteSwfFile(const TSwfHeader& Header, const TBytes& Tags);

} // namespace kirotext::swf
