// The reader on any bytes: it gives a description or raises our exception,
// nothing else (no crash, no sanitizer report, no other exception). An
// uncompressed input is also compressed, and the two reads must agree. The
// same bytes read back into a movie give a movie or our exception, and a
// movie read has its first and last frames drawn (small).
#include "kirotext/KiroMovieReader.h"
#include "kirotext/KiroRender.h"
#include "kirotext/KiroRtl.h"
#include "kirotext/KiroSwfInfo.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace kirotext;

namespace {

// Everything a description holds, as text, to compare two of them.
std::string Summary(const TSwfInfo& I) {
    std::ostringstream S;
    auto Timeline = [&](const TSwfTimelineInfo& T) {
        S << T.ShownFrames << ' ' << T.Places << ' ' << T.Modifies << ' ' << T.Replaces << ' '
          << T.Removes << ' ' << T.Masks << ' ' << T.Stops << ' ' << T.StopAlls << ' ' << T.Actions
          << ' ' << T.AfterLast << ' ' << T.MaxDepth << " [";
        for (std::uint16_t C : T.Characters)
            S << C << ' ';
        S << "]\n";
    };
    S << int{I.Version} << ' ' << I.FileLength << ' ' << I.Width << ' ' << I.Height << ' '
      << I.FrameRate << ' ' << I.FrameCount << ' ' << I.TagCount << ' ' << I.OtherTags << ' '
      << I.HasFileAttributes << I.ActionScript3 << ' ' << I.Background.value_or(0x1000000) << '\n';
    for (const TSwfCharacterInfo& C : I.Characters) {
        S << C.Id << ' ' << int(C.Kind) << ' ' << C.TagIndex << ' ' << C.FontName << ' ' << C.Glyphs
          << C.Bold << C.Italic << ' ' << C.FontId << ' ' << C.Text.value_or("-") << ' ' << C.Left
          << ' ' << C.Top << ' ' << C.Right << ' ' << C.Bottom << ' ' << C.Holes << ' '
          << C.FrameCount << ' ';
        Timeline(C.Timeline);
    }
    Timeline(I.Root);
    return S.str();
}

// The description, or nothing when the reader raised our exception; any
// other exception passes on, and the fuzzer reports it.
std::optional<TSwfInfo> Read(const std::vector<std::uint8_t>& Data) {
    // A small limit keeps each run fast; the limit's own path is the same.
    TSwfReadLimits Limits;
    Limits.MaxBodyBytes = std::size_t{16} << 20;
    try {
        return ReadSwfInfo(Data, Limits);
    } catch (const Exception&) {
        return std::nullopt;
    }
}

[[noreturn]] void Finding(const char* What) {
    std::fprintf(stderr, "finding: %s\n", What);
    std::abort();
}

} // namespace

// The bytes as a movie: read, then its first and last frames drawn at most
// 64 pixels a side. Our exception is a fine answer anywhere.
void ReadAndDraw(const std::vector<std::uint8_t>& Bytes) {
    try {
        const std::unique_ptr<TFlashMovie> Movie = ReadMovie(Bytes);
        TRenderOptions Options;
        Options.Scale = std::min(1.0, 64.0 / std::max(Movie->GetWidth(), Movie->GetHeight()));
        const TPictureSize Size = RenderSize(*Movie, Options.Scale);
        std::vector<std::uint8_t> Rgba(std::size_t(Size.Width) * Size.Height * 4);
        RenderFrame(*Movie, 0, Options, Rgba.data(), std::size_t(Size.Width) * 4);
        RenderFrame(*Movie, AnimationFrameCount(*Movie) - 1, Options, Rgba.data(),
                    std::size_t(Size.Width) * 4);
    } catch (const Exception&) {
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    const std::vector<std::uint8_t> Bytes(Data, Data + Size);
    const std::optional<TSwfInfo> Plain = Read(Bytes);
    ReadAndDraw(Bytes);
    if (Size < 8 || Data[0] != 'F' || Data[1] != 'W' || Data[2] != 'S')
        return 0;

    // The same file compressed: the body the header names (or what there is
    // of it) deflated behind the same header with the CWS signature.
    const std::uint32_t Length =
        Data[4] | (Data[5] << 8) | (Data[6] << 16) | (static_cast<std::uint32_t>(Data[7]) << 24);
    const std::size_t BodyEnd = Length < 8 ? 8 : std::min<std::size_t>(Size, Length);
    uLongf Packed = compressBound(static_cast<uLong>(BodyEnd - 8));
    std::vector<std::uint8_t> Compressed(8 + Packed);
    std::copy(Data, Data + 8, Compressed.begin());
    Compressed[0] = 'C';
    if (compress2(Compressed.data() + 8, &Packed, Data + 8, static_cast<uLong>(BodyEnd - 8), 6) !=
        Z_OK)
        Finding("zlib cannot compress the body");
    Compressed.resize(8 + Packed);
    const std::optional<TSwfInfo> Packed2 = Read(Compressed);

    if (Plain.has_value() != Packed2.has_value())
        Finding(Plain ? "the compressed copy is refused, the plain file is read"
                      : "the plain file is refused, the compressed copy is read");
    if (Plain) {
        if (Plain->Signature != "FWS" || Packed2->Signature != "CWS")
            Finding("a signature is not the file's");
        if (Summary(*Plain) != Summary(*Packed2))
            Finding("the plain and the compressed reads differ");
    }
    return 0;
}
