#include "SwfFile.h"

#include <zlib.h>

namespace kirotext::swf {

TBytes WriteSwfFile(const TSwfHeader& Header, const TBytes& Tags) {
    TBytes Body;
    WriteRect(Body, Header.FrameSize);
    PutUI16(Body, Header.FrameRate);
    PutUI16(Body, Header.FrameCount);
    Body.reserve(Body.size() + Tags.size());
    PutBytes(Body, Tags);

    const std::uint64_t FileLength = 8 + static_cast<std::uint64_t>(Body.size());
    if (FileLength > 0xFFFFFFFFu)
        throw Exception("the movie is larger than the 4 GB an SWF file can hold");
    TBytes File = {static_cast<std::uint8_t>(Header.Compressed ? 'C' : 'F'), 'W', 'S',
                   Header.Version};
    PutUI32(File, static_cast<std::uint32_t>(FileLength));
    if (!Header.Compressed) {
        PutBytes(File, Body);
        return File;
    }
    uLongf Size = compressBound(static_cast<uLong>(Body.size()));
    File.resize(8 + Size);
    if (compress2(File.data() + 8, &Size, Body.data(), static_cast<uLong>(Body.size()), 9) != Z_OK)
        throw Exception("cannot compress the movie");
    File.resize(8 + Size);
    return File;
}

} // namespace kirotext::swf
