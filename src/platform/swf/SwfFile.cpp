#include "SwfFile.h"

#include <zlib.h>

#include <algorithm>

namespace kirotext::swf {

namespace {

// A deflate stream at level 9 kept by each thread for all of its saves:
// deflateReset gives the same bytes a fresh deflateInit would, without
// allocating zlib's few hundred KB of working state again for each file.
class TDeflater {
public:
    TDeflater() {
        if (deflateInit(&FZ, 9) != Z_OK)
            throw Exception("cannot compress the movie");
    }
    ~TDeflater() { deflateEnd(&FZ); }
    TDeflater(const TDeflater&) = delete;
    TDeflater& operator=(const TDeflater&) = delete;

    // The stream, ready for a new file (a save that failed half-way left
    // it in the middle of one).
    z_stream& Fresh() {
        if (deflateReset(&FZ) != Z_OK)
            throw Exception("cannot compress the movie");
        return FZ;
    }

private:
    z_stream FZ{};
};

} // namespace

TBytes WriteSwfFile(const TSwfHeader& Header, const TBytes& Tags) {
    TBytes Head; // the body's start: frame size, rate and count
    WriteRect(Head, Header.FrameSize);
    PutUI16(Head, Header.FrameRate);
    PutUI16(Head, Header.FrameCount);

    const std::uint64_t FileLength = 8 + static_cast<std::uint64_t>(Head.size()) + Tags.size();
    if (FileLength > 0xFFFFFFFFu)
        throw Exception("the movie is larger than the 4 GB an SWF file can hold");
    TBytes File = {static_cast<std::uint8_t>(Header.Compressed ? 'C' : 'F'), 'W', 'S',
                   Header.Version};
    PutUI32(File, static_cast<std::uint32_t>(FileLength));
    if (!Header.Compressed) {
        File.reserve(static_cast<std::size_t>(FileLength));
        PutBytes(File, Head);
        PutBytes(File, Tags);
        return File;
    }
    // zlib at its best level over the head and then the tags, as one stream:
    // the same bytes as compressing them joined, without joining them first
    // or setting aside room for the worst case of a large file. The output
    // grows by what the rest of the input can take at worst, at most a
    // quarter of the input or 64 KB at a time: a small file is not padded out
    // (and zeroed) to 64 KB first.
    thread_local TDeflater Deflater;
    z_stream& Z = Deflater.Fresh();
    auto Feed = [&](const TBytes& In, int Flush) {
        Z.next_in = const_cast<Bytef*>(In.data());
        Z.avail_in = static_cast<uInt>(In.size());
        int Result = Z_OK;
        do {
            const std::size_t Done = File.size();
            const std::size_t Worst = deflateBound(&Z, Z.avail_in);
            File.resize(
                Done + std::min<std::size_t>(Worst, std::max<std::size_t>(1 << 16, In.size() / 4)));
            Z.next_out = File.data() + Done;
            Z.avail_out = static_cast<uInt>(File.size() - Done);
            Result = deflate(&Z, Flush);
            File.resize(File.size() - Z.avail_out);
            if (Result == Z_STREAM_ERROR)
                throw Exception("cannot compress the movie");
        } while (Flush == Z_FINISH ? Result != Z_STREAM_END : Z.avail_in > 0);
    };
    Feed(Head, Z_NO_FLUSH);
    Feed(Tags, Z_FINISH);
    return File;
}

} // namespace kirotext::swf
