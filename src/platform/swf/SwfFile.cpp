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
    // The body's start: frame size (a RECT of at most 17 bytes), rate and count.
    constexpr std::size_t kMaxHead = 17 + 2 + 2;
    const char* const kTooLarge = "the movie is larger than the 4 GB an SWF file can hold";
    if (Tags.size() > 0xFFFFFFFFu - 8) // refused before room is set aside for it
        throw Exception(kTooLarge);
    // zlib at its best level over the head and then the tags, as one stream:
    // the same bytes as compressing them joined, without joining them first
    // or setting aside room for the worst case of a large file. The output
    // grows by what the rest of the input can take at worst, at most a
    // quarter of the input or 64 KB at a time: a small file is not padded out
    // (and zeroed) to 64 KB first, and gets all its room at once.
    thread_local TDeflater Deflater;
    z_stream* Z = Header.Compressed ? &Deflater.Fresh() : nullptr;
    auto Room = [&](std::size_t Rest, std::size_t Input) {
        return std::min<std::size_t>(deflateBound(Z, static_cast<uLong>(Rest)),
                                     std::max<std::size_t>(1 << 16, Input / 4));
    };
    TBytes File;
    File.reserve(
        8 + (Z ? Room(kMaxHead + Tags.size(), kMaxHead + Tags.size()) : kMaxHead + Tags.size()));
    // The signature and the file length, then the head itself, which a
    // compressed file takes out again to compress it.
    for (std::uint8_t B : {static_cast<std::uint8_t>(Header.Compressed ? 'C' : 'F'),
                           std::uint8_t{'W'}, std::uint8_t{'S'}, Header.Version})
        PutUI8(File, B);
    PutUI32(File, 0);
    WriteRect(File, Header.FrameSize);
    PutUI16(File, Header.FrameRate);
    PutUI16(File, Header.FrameCount);
    const std::uint64_t FileLength = static_cast<std::uint64_t>(File.size()) + Tags.size();
    if (FileLength > 0xFFFFFFFFu)
        throw Exception(kTooLarge);
    for (int I = 0; I < 4; ++I)
        File[4 + I] = static_cast<std::uint8_t>(FileLength >> (8 * I));
    if (!Z) {
        PutBytes(File, Tags);
        return File;
    }
    std::uint8_t Head[kMaxHead];
    const std::size_t HeadSize = File.size() - 8;
    std::copy(File.begin() + 8, File.end(), Head);
    File.resize(8);
    auto Feed = [&](const std::uint8_t* In, std::size_t Size, int Flush) {
        Z->next_in = const_cast<Bytef*>(In);
        Z->avail_in = static_cast<uInt>(Size);
        int Result = Z_OK;
        do {
            const std::size_t Done = File.size();
            File.resize(Done + Room(Z->avail_in, Size));
            Z->next_out = File.data() + Done;
            Z->avail_out = static_cast<uInt>(File.size() - Done);
            Result = deflate(Z, Flush);
            File.resize(File.size() - Z->avail_out);
            if (Result == Z_STREAM_ERROR)
                throw Exception("cannot compress the movie");
        } while (Flush == Z_FINISH ? Result != Z_STREAM_END : Z->avail_in > 0);
    };
    Feed(Head, HeadSize, Z_NO_FLUSH);
    Feed(Tags.data(), Tags.size(), Z_FINISH);
    return File;
}

} // namespace kirotext::swf
