/*
 * Encodes RGBA pictures in memory as a still PNG, an animated WebP or an animated GIF, and hands
 * each file back as bytes; failures are thrown as Exception. Both animation writers are opened
 * with a fixed size, take their frames in time order and yield the file from a closing call that
 * ends their use. WebP frames come with start times, GIF frames with durations. A GIF needs two
 * passes over the same frames: the palette first counts them and is finished, then the animation
 * turns their pixels into palette indices. It holds one frame back, so that equal neighbours merge
 * and later frames store just what changed.
 */
#include "Encoders.h"

#include <gif_lib.h>
#include <webp/encode.h>
#include <webp/mux.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>

namespace kirotext::render {

// ---------------------------------------------------------------- PNG

namespace {

// PNG stores its integers with the high byte first: 0x01020304 goes out as 1, 2, 3, 4.
void PutUI32BE(TBytes& Out, std::uint32_t V) {
    for (int Shift = 24; Shift >= 0; Shift -= 8)
        Out.push_back(static_cast<std::uint8_t>((V >> Shift) & 0xFF));
}

// Type must point to at least four characters, as exactly four are copied. The length field counts
// Data alone, and PNG limits it to 31 bits.
void PutChunk(TBytes& Out, const char* Type, const TBytes& Data) {
    if (Data.size() > 0x7FFFFFFFu)
        throw Exception("a PNG chunk larger than 2 GB cannot be written");
    PutUI32BE(Out, static_cast<std::uint32_t>(Data.size()));
    // The checksum covers the type and the data but not the length, so its start is taken after
    // the length has been written.
    const std::size_t Start = Out.size();
    Out.insert(Out.end(), Type, Type + 4);
    Out.insert(Out.end(), Data.begin(), Data.end());
    const uLong Crc = crc32(0, Out.data() + Start, static_cast<uInt>(Out.size() - Start));
    PutUI32BE(Out, static_cast<std::uint32_t>(Crc));
}

} // namespace

// The picture becomes one zlib stream in a single IDAT chunk. P.Rgba must hold Width * Height * 4
// bytes, rows from the top without padding between them.
TBytes EncodePng(const TPicture& P) {
    const std::size_t Row = std::size_t(P.Width) * 4;
    // Each row filtered by its left neighbour ("Sub"): flat runs become zeros.
    TBytes Raw;
    Raw.reserve((Row + 1) * P.Height);
    for (std::int32_t Y = 0; Y < P.Height; ++Y) {
        const std::uint8_t* Line = P.Rgba.data() + Y * Row;
        // Every PNG row starts with the number of its filter; 1 is "Sub".
        Raw.push_back(1);
        // The difference is taken modulo 256, which the decoder undoes. A 10 to the right of a 200
        // is stored as 66, and 200 + 66 wraps back to 10. The first pixel has no left neighbour
        // and is stored as it is.
        for (std::size_t I = 0; I < Row; ++I)
            Raw.push_back(static_cast<std::uint8_t>(Line[I] - (I >= 4 ? Line[I - 4] : 0)));
    }
    // Size goes into compress2 as the room available and comes back as the bytes used, hence the
    // cut to size afterwards. With the bound as room, incompressible pixels fit too.
    uLongf Size = compressBound(static_cast<uLong>(Raw.size()));
    TBytes Packed(Size);
    if (compress2(Packed.data(), &Size, Raw.data(), static_cast<uLong>(Raw.size()), 6) != Z_OK)
        throw Exception("cannot compress a PNG picture");
    Packed.resize(Size);

    TBytes Out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    TBytes Header;
    PutUI32BE(Header, static_cast<std::uint32_t>(P.Width));
    PutUI32BE(Header, static_cast<std::uint32_t>(P.Height));
    Header.insert(Header.end(), {8, 6, 0, 0, 0}); // 8 bits, RGBA, deflate, no interlace
    PutChunk(Out, "IHDR", Header);
    PutChunk(Out, "IDAT", Packed);
    PutChunk(Out, "IEND", {});
    return Out;
}

// The start of a frame in units of 1/Unit second, worked out from the frame number rather than by
// adding up rounded durations, so rounding errors do not pile up. At 30 FPS and Unit 100, frames
// 1, 2 and 3 start at 3, 7 and 10, which makes durations of 3, 4 and 3.
std::int64_t FrameStart(std::int64_t Frame, double FPS, int Unit) {
    return RoundHalfEven(static_cast<long double>(Frame) * Unit / FPS);
}

// ---------------------------------------------------------------- WebP

struct TWebPAnimation::TState {
    WebPAnimEncoder* Encoder = nullptr;
    WebPConfig Config;
    TPictureSize Size;
    ~TState() {
        if (Encoder)
            WebPAnimEncoderDelete(Encoder);
    }
};

namespace {

// The library takes times as int, so a longer time is refused here instead of being cut off by the
// cast.
int WebPTime(std::int64_t Ms) {
    if (Ms < 0 || Ms > INT_MAX)
        throw Exception("the animation is longer than a WebP file can time (" +
                        std::to_string(INT_MAX) + " ms)");
    return static_cast<int>(Ms);
}

} // namespace

// A negative Quality selects lossless coding, 0 to 100 lossy coding at that quality.
TWebPAnimation::TWebPAnimation(TPictureSize Size, int Quality, bool Loops)
    : F(std::make_unique<TState>()) {
    F->Size = Size;
    WebPAnimEncoderOptions Options;
    if (!WebPAnimEncoderOptionsInit(&Options) || !WebPConfigInit(&F->Config))
        throw Exception("the WebP library does not match its headers");
    Options.anim_params.loop_count = Loops ? 0 : 1; // 0: for ever
    Options.anim_params.bgcolor = 0x00000000;
    if (Quality < 0) {
        F->Config.lossless = 1;
        F->Config.quality = 25; // effort: most of the gain for little time
        F->Config.method = 1;
    } else {
        if (Quality > 100)
            throw Exception("the WebP quality must be 0 to 100, not " + std::to_string(Quality));
        // The preset fills in the whole configuration, so the method has to be set after it or it
        // would be overwritten.
        if (!WebPConfigPreset(&F->Config, WEBP_PRESET_DEFAULT, static_cast<float>(Quality)))
            throw Exception("the WebP library does not match its headers");
        F->Config.method = 2;
        // Keeps the encoder from choosing between lossy and lossless for each frame.
        Options.allow_mixed = 0;
    }
    if (!WebPValidateConfig(&F->Config))
        throw Exception("the WebP settings are not valid");
    F->Encoder = WebPAnimEncoderNew(Size.Width, Size.Height, &Options);
    if (!F->Encoder)
        throw Exception("cannot start a WebP animation of " + std::to_string(Size.Width) + " x " +
                        std::to_string(Size.Height) + " pixels");
}

// Defaulted here, where TState is a complete type, as unique_ptr needs to delete it.
TWebPAnimation::~TWebPAnimation() = default;

// StartMs is when the frame appears. It stays until the start of the next one, so the times must
// not go backwards.
void TWebPAnimation::Add(const TPicture& Frame, std::int64_t StartMs) {
    WebPPicture Pic;
    if (!WebPPictureInit(&Pic))
        throw Exception("the WebP library does not match its headers");
    // Must be set before the import, which otherwise converts the pixels to YUV and loses colour
    // detail even for lossless coding.
    Pic.use_argb = 1;
    Pic.width = Frame.Width;
    Pic.height = Frame.Height;
    if (!WebPPictureImportRGBA(&Pic, Frame.Rgba.data(), Frame.Width * 4)) {
        WebPPictureFree(&Pic);
        throw Exception("out of memory for a WebP frame");
    }
    const int Ok = WebPAnimEncoderAdd(F->Encoder, &Pic, WebPTime(StartMs), &F->Config);
    WebPPictureFree(&Pic);
    if (!Ok)
        throw Exception(std::string("cannot encode a WebP frame: ") +
                        WebPAnimEncoderGetError(F->Encoder));
}

// The null frame carries no picture; its time tells the encoder how long the last real frame
// lasts.
TBytes TWebPAnimation::Finish(std::int64_t EndMs) {
    if (!WebPAnimEncoderAdd(F->Encoder, nullptr, WebPTime(EndMs), nullptr))
        throw Exception(std::string("cannot end the WebP animation: ") +
                        WebPAnimEncoderGetError(F->Encoder));
    WebPData Data;
    WebPDataInit(&Data);
    if (!WebPAnimEncoderAssemble(F->Encoder, &Data))
        throw Exception(std::string("cannot assemble the WebP animation: ") +
                        WebPAnimEncoderGetError(F->Encoder));
    // The assembled data belongs to the library, so it is copied before being released.
    TBytes Out(Data.bytes, Data.bytes + Data.size);
    WebPDataClear(&Data);
    return Out;
}

// ---------------------------------------------------------------- GIF palette

namespace {

// The last of the 256 indices is kept for "unchanged here", which leaves 255 for colours, 0 to
// 254.
constexpr std::uint8_t kTransparentIndex = 255;
constexpr std::size_t kMaxColors = 255;

// Packs a pixel as 0xRRGGBB; its alpha is ignored.
std::uint32_t RgbAt(const std::uint8_t* P) {
    return (std::uint32_t{P[0]} << 16) | (std::uint32_t{P[1]} << 8) | P[2];
}

// The top six bits of each channel as an 18-bit number. 0xFF8040 gives 63, 32 and 16, so bin 63 *
// 4096 + 32 * 64 + 16 = 260112.
std::uint32_t BinOf(std::uint32_t Rgb) {
    return ((Rgb >> 6) & 0x3F000) | ((Rgb >> 4) & 0xFC0) | ((Rgb >> 2) & 0x3F);
}

} // namespace

// Gathers two things at once: the exact colours while there are at most 255, and a histogram in
// case there are more. The histogram has to count from the first pixel on, since it is not known
// yet whether it will be needed.
void TGifPalette::Count(const TPicture& Frame) {
    const std::size_t N = std::size_t(Frame.Width) * Frame.Height;
    // No 24-bit colour has this value, so the first pixel is looked up. After that, a run of one
    // colour costs a single search of the list.
    std::uint32_t Last = 0xFFFFFFFFu;
    for (std::size_t I = 0; I < N; ++I) {
        const std::uint32_t Rgb = RgbAt(&Frame.Rgba[I * 4]);
        ++FHistogram[BinOf(Rgb)];
        if (Rgb == Last || FTooMany)
            continue;
        Last = Rgb;
        if (std::find(FExact.begin(), FExact.end(), Rgb) == FExact.end()) {
            if (FExact.size() == kMaxColors)
                FTooMany = true;
            else
                FExact.push_back(Rgb);
        }
    }
}

// With at most 255 colours the palette is exact, otherwise it is reduced. IndexOf tells the two
// cases apart by FBinIndex, which is filled in the second one alone.
void TGifPalette::Finish() {
    if (!FTooMany) {
        FColors = FExact;
        // IndexOf finds exact colours by binary search, which needs this order.
        std::sort(FColors.begin(), FColors.end());
        if (FColors.empty())
            FColors.push_back(0);
        return;
    }
    // Median cut over the histogram's occupied bins.
    struct TBin {
        std::uint8_t C[3];
        std::uint32_t Count;
    };
    std::vector<TBin> Bins;
    for (std::uint32_t B = 0; B < kBins; ++B)
        if (FHistogram[B])
            Bins.push_back(TBin{{static_cast<std::uint8_t>(B >> 12),
                                 static_cast<std::uint8_t>((B >> 6) & 0x3F),
                                 static_cast<std::uint8_t>(B & 0x3F)},
                                FHistogram[B]});
    // A non-empty run of Bins, End excluded. The boxes cover the array without overlapping, so
    // sorting inside one leaves the others as they are.
    struct TBox {
        std::size_t Begin, End; // bins
    };
    // Returns the widest spread of the box over the three channels and sets Axis to that channel;
    // on a tie the earlier channel wins.
    auto Extent = [&](const TBox& Box, int& Axis) {
        int Best = -1;
        for (int A = 0; A < 3; ++A) {
            std::uint8_t Lo = 255, Hi = 0;
            for (std::size_t I = Box.Begin; I < Box.End; ++I) {
                Lo = std::min(Lo, Bins[I].C[A]);
                Hi = std::max(Hi, Bins[I].C[A]);
            }
            if (Hi - Lo > Best) {
                Best = Hi - Lo;
                Axis = A;
            }
        }
        return Best;
    };
    std::vector<TBox> Boxes{TBox{0, Bins.size()}};
    while (Boxes.size() < kMaxColors) {
        // Split the box with the widest extent weighted by its pixels.
        double BestScore = 0;
        // The number of boxes stands for "none found": then no box can be split and the palette
        // stays below 255 colours.
        std::size_t Pick = Boxes.size();
        int PickAxis = 0;
        for (std::size_t K = 0; K < Boxes.size(); ++K) {
            if (Boxes[K].End - Boxes[K].Begin < 2)
                continue;
            int Axis = 0;
            const int E = Extent(Boxes[K], Axis);
            std::uint64_t Pixels = 0;
            for (std::size_t I = Boxes[K].Begin; I < Boxes[K].End; ++I)
                Pixels += Bins[I].Count;
            // The root keeps large flat areas from taking every split. A spread of 10 over 10000
            // pixels scores 1000, a spread of 40 over 400 pixels scores 800.
            const double Score = E * std::sqrt(static_cast<double>(Pixels));
            if (E > 0 && Score > BestScore) {
                BestScore = Score;
                Pick = K;
                PickAxis = Axis;
            }
        }
        if (Pick == Boxes.size())
            break;
        TBox Box = Boxes[Pick];
        std::sort(
            Bins.begin() + Box.Begin, Bins.begin() + Box.End,
            [PickAxis](const TBin& A, const TBin& B) { return A.C[PickAxis] < B.C[PickAxis]; });
        std::uint64_t Total = 0, Run = 0;
        for (std::size_t I = Box.Begin; I < Box.End; ++I)
            Total += Bins[I].Count;
        // The cut falls after the bin where half of the pixels are reached, but leaves at least
        // one bin on each side. Counts of 5, 1, 1, 1 cut after the first bin, counts of 1, 1, 1, 5
        // after the third.
        std::size_t Cut = Box.Begin + 1;
        for (std::size_t I = Box.Begin; I + 1 < Box.End; ++I) {
            Run += Bins[I].Count;
            Cut = I + 1;
            if (Run * 2 >= Total)
                break;
        }
        Boxes[Pick] = TBox{Box.Begin, Cut};
        Boxes.push_back(TBox{Cut, Box.End});
    }
    for (const TBox& Box : Boxes) {
        double Sum[3] = {0, 0, 0}, Weight = 0;
        for (std::size_t I = Box.Begin; I < Box.End; ++I) {
            // A bin stands for its middle value, C * 4 + 2, weighted by its pixels. Bins 10 and 20
            // with 3 and 1 pixels give (42 * 3 + 82) / 4 = 52.
            for (int A = 0; A < 3; ++A)
                Sum[A] += (Bins[I].C[A] * 4 + 2) * double(Bins[I].Count);
            Weight += Bins[I].Count;
        }
        std::uint32_t Rgb = 0;
        for (int A = 0; A < 3; ++A)
            Rgb = (Rgb << 8) |
                  static_cast<std::uint32_t>(std::clamp(std::lround(Sum[A] / Weight), 0L, 255L));
        FColors.push_back(Rgb);
    }
    // -1 marks a bin whose nearest colour has not been looked up yet; IndexOf fills these in on
    // demand.
    FBinIndex.assign(kBins, -1);
}

std::uint8_t TGifPalette::IndexOf(std::uint32_t Rgb) {
    if (Rgb == FLastRgb)
        return FLastIndex;
    std::uint8_t Index;
    if (FBinIndex.empty()) {
        auto It = std::lower_bound(FColors.begin(), FColors.end(), Rgb);
        if (It == FColors.end() || *It != Rgb)
            throw Exception("a frame shows a colour the GIF palette was not made from");
        Index = static_cast<std::uint8_t>(It - FColors.begin());
    } else {
        // A reference into the table, so the search below stores its result for later pixels of
        // the bin. It measures from the middle of the bin, not from Rgb, so the answer does not
        // depend on which colour of the bin came first.
        std::int16_t& Known = FBinIndex[BinOf(Rgb)];
        if (Known < 0) {
            const int R = (BinOf(Rgb) >> 12) * 4 + 2, G = ((BinOf(Rgb) >> 6) & 0x3F) * 4 + 2,
                      B = (BinOf(Rgb) & 0x3F) * 4 + 2;
            long Best = LONG_MAX;
            for (std::size_t I = 0; I < FColors.size(); ++I) {
                const long DR = R - long(FColors[I] >> 16), DG = G - long((FColors[I] >> 8) & 0xFF),
                           DB = B - long(FColors[I] & 0xFF);
                const long D = DR * DR + DG * DG + DB * DB;
                if (D < Best) {
                    Best = D;
                    Known = static_cast<std::int16_t>(I);
                }
            }
        }
        Index = static_cast<std::uint8_t>(Known);
    }
    FLastRgb = Rgb;
    FLastIndex = Index;
    return Index;
}

// ---------------------------------------------------------------- GIF animation

namespace {

// The library's output callback; UserData is the buffer given to EGifOpen. Returning fewer bytes
// than Length would count as a write error.
int WriteToBytes(GifFileType* Gif, const GifByteType* Data, int Length) {
    auto* Out = static_cast<TBytes*>(Gif->UserData);
    Out->insert(Out->end(), Data, Data + Length);
    return Length;
}

void Check(int Status, const char* What) {
    if (Status != GIF_OK)
        throw Exception(std::string("cannot write the GIF ") + What);
}

} // namespace

// A GIF file open on a byte buffer, closed on every way out.
struct TGifFile {
    GifFileType* Gif = nullptr;
    // Out must outlive this object, since closing the file writes to it as well.
    explicit TGifFile(TBytes& Out) {
        int Error = 0;
        Gif = EGifOpen(&Out, WriteToBytes, &Error);
        if (!Gif)
            throw Exception(std::string("cannot start a GIF file: ") + GifErrorString(Error));
    }
    ~TGifFile() {
        if (Gif) {
            int Error = 0;
            EGifCloseFile(Gif, &Error);
        }
    }
    void Close() {
        int Error = 0;
        const int Status = EGifCloseFile(Gif, &Error);
        // Cleared before Check can throw, so the destructor does not close the file a second time.
        Gif = nullptr;
        Check(Status, "file end");
    }
};

// Palette must be finished by now, because its colours are written here as the file's global
// colour table.
TGifAnimation::TGifAnimation(TPictureSize Size, TGifPalette& Palette, bool Loops)
    : FSize(Size), FPalette(Palette) {
    if (Size.Width > 0xFFFF || Size.Height > 0xFFFF)
        throw Exception("a GIF picture holds at most 65535 pixels a side");
    FFile = std::make_unique<TGifFile>(FOut);
    GifFileType* Gif = FFile->Gif;
    // Must come before the screen descriptor, which writes the file header. Transparency, delays
    // and looping need the 89a version.
    EGifSetGifVersion(Gif, true);
    // A GIF colour table has a power of two of entries, so the unused ones stay black.
    std::vector<GifColorType> Colors(256);
    for (std::size_t I = 0; I < FPalette.Colors().size(); ++I) {
        const std::uint32_t C = FPalette.Colors()[I];
        Colors[I] = GifColorType{static_cast<GifByteType>(C >> 16),
                                 static_cast<GifByteType>((C >> 8) & 0xFF),
                                 static_cast<GifByteType>(C & 0xFF)};
    }
    ColorMapObject* Map = GifMakeMapObject(256, Colors.data());
    if (!Map)
        throw Exception("out of memory for the GIF palette");
    const int Status = EGifPutScreenDesc(Gif, FSize.Width, FSize.Height, 8, 0, Map);
    // The library keeps its own copy of the map. Freeing ours before the check avoids a leak when
    // that throws.
    GifFreeMapObject(Map);
    Check(Status, "screen");
    if (Loops) {
        // The application extension that makes players loop for ever.
        Check(EGifPutExtensionLeader(Gif, APPLICATION_EXT_FUNC_CODE), "loop");
        Check(EGifPutExtensionBlock(Gif, 11, "NETSCAPE2.0"), "loop");
        const GifByteType Loop[3] = {1, 0, 0};
        Check(EGifPutExtensionBlock(Gif, 3, Loop), "loop");
        Check(EGifPutExtensionTrailer(Gif), "loop");
    }
}

TGifAnimation::~TGifAnimation() = default;

// Frame must have the size given to the constructor. DelayCs is how long it shows, in hundredths
// of a second.
void TGifAnimation::Add(const TPicture& Frame, std::int64_t DelayCs) {
    std::vector<std::uint8_t> Indices(std::size_t(FSize.Width) * FSize.Height);
    for (std::size_t I = 0; I < Indices.size(); ++I)
        Indices[I] = FPalette.IndexOf(RgbAt(&Frame.Rgba[I * 4]));
    // Frames are compared after the palette, so those that differ merely in colours sharing an
    // index merge too. Equal frames of 3, 4 and 3 become one of 10.
    if (FHavePending && Indices == FPending) {
        FPendingDelay += DelayCs;
        return;
    }
    if (FHavePending)
        Flush();
    FPending = std::move(Indices);
    FPendingDelay = DelayCs;
    FHavePending = true;
}

// Writes the pending frame: only the rectangle that changed, the unchanged
// pixels in it transparent, drawn over what is shown. A delay longer than the
// field holds goes on in transparent one-pixel frames.
void TGifAnimation::Flush() {
    const std::int32_t W = FSize.Width, H = FSize.Height;
    std::int32_t L = 0, T = 0, R = W, B = H;
    // Starts from an inside-out rectangle that each changed pixel widens; R and B are exclusive.
    // Changes in columns 3 and 7 give L = 3 and R = 8.
    if (!FFirst) {
        L = W;
        T = H;
        R = B = 0;
        for (std::int32_t Y = 0; Y < H; ++Y)
            for (std::int32_t X = 0; X < W; ++X)
                if (FPending[std::size_t(Y) * W + X] != FShown[std::size_t(Y) * W + X]) {
                    L = std::min(L, X);
                    R = std::max(R, X + 1);
                    T = std::min(T, Y);
                    B = std::max(B, Y + 1);
                }
    }
    GifFileType* Gif = FFile->Gif;
    std::int64_t Delay = FPendingDelay;
    bool Image = true;
    // The picture goes out once, even with a delay of 0. A delay of 70000 becomes the picture with
    // 65535 and a one-pixel frame with 4465.
    while (Image || Delay > 0) {
        const std::int64_t Part = std::min<std::int64_t>(Delay, 0xFFFF);
        GraphicsControlBlock Gcb;
        // What is drawn stays on screen, which the transparent pixels of later frames rely on.
        Gcb.DisposalMode = DISPOSE_DO_NOT;
        Gcb.UserInputFlag = false;
        Gcb.DelayTime = static_cast<int>(Part);
        // FFirst holds until the end of this call, so Image is tested as well: the extra frames
        // after a long first one need the transparent index.
        Gcb.TransparentColor = (FFirst && Image) ? NO_TRANSPARENT_COLOR : kTransparentIndex;
        GifByteType Ext[4];
        EGifGCBToExtension(&Gcb, Ext);
        Check(EGifPutExtension(Gif, GRAPHICS_EXT_FUNC_CODE, 4, Ext), "frame delay");
        if (Image && R > L) {
            Check(EGifPutImageDesc(Gif, L, T, R - L, B - T, false, nullptr), "frame");
            std::vector<GifPixelType> Line(std::size_t(R - L));
            for (std::int32_t Y = T; Y < B; ++Y) {
                for (std::int32_t X = L; X < R; ++X) {
                    const std::size_t I = std::size_t(Y) * W + X;
                    Line[X - L] =
                        !FFirst && FPending[I] == FShown[I] ? kTransparentIndex : FPending[I];
                }
                Check(EGifPutLine(Gif, Line.data(), R - L), "frame");
            }
        } else {
            Check(EGifPutImageDesc(Gif, 0, 0, 1, 1, false, nullptr), "frame");
            GifPixelType Clear = kTransparentIndex;
            Check(EGifPutLine(Gif, &Clear, 1), "frame");
        }
        Delay -= Part;
        Image = false;
    }
    FShown = std::move(FPending);
    // A moved-from vector has no promised content, so it is emptied explicitly.
    FPending.clear();
    FFirst = false;
    FHavePending = false;
}

TBytes TGifAnimation::Finish() {
    if (FHavePending)
        Flush();
    // Closing writes the end mark of the file into FOut, so it has to come before the buffer is
    // handed over.
    FFile->Close();
    return std::move(FOut);
}

} // namespace kirotext::render
