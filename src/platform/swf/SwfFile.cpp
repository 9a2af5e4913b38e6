#include "SwfFile.h"

#include <zlib.h>

#include <algorithm>
#include <memory>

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

    // Where deflate writes before its bytes are appended to the file: the
    // file grows by what is written, and is never zeroed first.
    static constexpr std::size_t kOutSize = std::size_t{1} << 16;
    std::uint8_t* Out() { return FOut.get(); }

private:
    z_stream FZ{};
    std::unique_ptr<std::uint8_t[]> FOut{new std::uint8_t[kOutSize]};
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
    // or setting aside room for the worst case of a large file. A small file
    // gets all its room at once; a large one grows as it is written.
    thread_local TDeflater Deflater;
    z_stream* Z = Header.Compressed ? &Deflater.Fresh() : nullptr;
    TBytes File;
    File.reserve(
        8 + (Z ? std::min<std::size_t>(deflateBound(Z, static_cast<uLong>(kMaxHead + Tags.size())),
                                       std::max<std::size_t>(1 << 16, (kMaxHead + Tags.size()) / 4))
               : kMaxHead + Tags.size()));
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
            Z->next_out = Deflater.Out();
            Z->avail_out = static_cast<uInt>(TDeflater::kOutSize);
            Result = deflate(Z, Flush);
            if (Result == Z_STREAM_ERROR)
                throw Exception("cannot compress the movie");
            File.insert(File.end(), Deflater.Out(), Z->next_out);
        } while (Flush == Z_FINISH ? Result != Z_STREAM_END : Z->avail_in > 0);
    };
    Feed(Head, HeadSize, Z_NO_FLUSH);
    Feed(Tags.data(), Tags.size(), Z_FINISH);
    return File;
}

} // namespace kirotext::swf
