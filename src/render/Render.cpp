// The picture outputs of a movie: frames into a caller's buffer, animated WebP
// and GIF, the PNG contact sheet and one PNG per frame.
#include "Encoders.h"
#include "Raster.h"
#include "TimelinePlayer.h"
#include "kirotext/KiroRender.h"
#include "kirotext/KiroSave.h"

#include <cairo.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ostream>

namespace kirotext {

using namespace render;

namespace {

// Progress may be unset. Callers pass Done counted from 1 after a step is finished, so the last
// call has Done equal to Total.
void Report(const TAnimationOptions& Options, std::int32_t Done, std::int32_t Total) {
    if (Options.Progress)
        Options.Progress(Done, Total);
}

// ---------------------------------------------------------------- contact sheet

// Frame numbers on the sheet: digits of 5 x 7 cells, drawn as squares, so the
// labels need no font.
constexpr const char* kDigits[10][7] = {
    {"01110", "10001", "10011", "10101", "11001", "10001", "01110"},
    {"00100", "01100", "00100", "00100", "00100", "00100", "01110"},
    {"01110", "10001", "00001", "00010", "00100", "01000", "11111"},
    {"11111", "00010", "00100", "00010", "00001", "10001", "01110"},
    {"00010", "00110", "01010", "10010", "11111", "00010", "00010"},
    {"11111", "10000", "11110", "00001", "00001", "10001", "01110"},
    {"00110", "01000", "10000", "11110", "10001", "10001", "01110"},
    {"11111", "00001", "00010", "00100", "01000", "01000", "01000"},
    {"01110", "10001", "10001", "01110", "10001", "10001", "01110"},
    {"01110", "10001", "10001", "01111", "00001", "00010", "01100"},
};

// Collects the squares of all digits in one path and fills them with whatever source the caller
// has set. Number must not be negative, because a minus sign would index outside the digit table.
void DrawNumber(cairo_t* Cr, std::int32_t Number, double X, double Y, double Cell) {
    const std::string Text = std::to_string(Number);
    for (char C : Text) {
        for (int Row = 0; Row < 7; ++Row)
            for (int Col = 0; Col < 5; ++Col)
                if (kDigits[C - '0'][Row][Col] == '1')
                    cairo_rectangle(Cr, X + Col * Cell, Y + Row * Cell, Cell, Cell);
        // Five cells of digit and one of space: the second digit of 12 starts six cells to the
        // right.
        X += 6 * Cell;
    }
    cairo_fill(Cr);
}

// Sizes in picture pixels. CellH includes the label strip under the frame, and Digit is the side
// of one square of a digit.
struct TSheetLayout {
    std::int32_t Columns, Rows, Gap, Label, Digit, CellW, CellH;
    TPictureSize Size;
};

TSheetLayout SheetLayout(TPictureSize Frame, std::size_t Cells, double Scale) {
    TSheetLayout L;
    // The grid is as near to square as whole columns allow: 48 cells have a root of about 6.93, so
    // 7 columns and (48 + 6) / 7 = 7 rows.
    L.Columns = static_cast<std::int32_t>(std::ceil(std::sqrt(static_cast<double>(Cells))));
    // Keeps the divisions by the column count valid when there are no cells.
    L.Columns = std::max(1, L.Columns);
    L.Rows = static_cast<std::int32_t>((Cells + L.Columns - 1) / L.Columns);
    // Gap and labels grow with the scale up to 4 and then stay. At scale 1 the gap is 4, the label
    // strip 20 and a digit 7 x 2 = 14 pixels high.
    L.Gap = static_cast<std::int32_t>(std::ceil(4 * std::min(Scale, 4.0)));
    L.Label = static_cast<std::int32_t>(std::ceil(20 * std::min(Scale, 4.0)));
    L.Digit = std::max(1, static_cast<std::int32_t>(std::lround(2 * std::min(Scale, 4.0))));
    L.CellW = Frame.Width;
    L.CellH = Frame.Height + L.Label;
    // There is a gap before each column and one after the last: 7 columns of 100 pixels with gaps
    // of 4 take 7 x 104 + 4 = 732. The 64-bit sum lets the check see the real size before it is
    // narrowed.
    const std::int64_t W = std::int64_t{L.Columns} * (L.CellW + L.Gap) + L.Gap;
    const std::int64_t H = std::int64_t{L.Rows} * (L.CellH + L.Gap) + L.Gap;
    CheckPictureSize(W, H, "the contact sheet");
    L.Size = TPictureSize{static_cast<std::int32_t>(W), static_cast<std::int32_t>(H)};
    return L;
}

TBytes EncodeSheet(const TFlashMovie& Movie, const TAnimationOptions& Options) {
    // Comes first, so a chosen frame that does not exist is refused before anything is allocated
    // or drawn.
    const std::vector<std::int32_t> Frames = SheetFrames(Movie, Options);
    TRasterizer Raster(Movie, Options.Scale, Options.Transparent);
    const TSheetLayout L = SheetLayout(Raster.Size(), Frames.size(), Options.Scale);

    cairo_surface_t* Sheet =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, L.Size.Width, L.Size.Height);
    cairo_surface_t* Cell =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, L.CellW, L.CellH - L.Label);
    cairo_t* Cr = cairo_create(Sheet);
    // Releases the context and both surfaces on return and on an exception. It is set up before
    // the status test, so that throw frees them too.
    struct TFree {
        cairo_t* Cr;
        cairo_surface_t *A, *B;
        ~TFree() {
            cairo_destroy(Cr);
            cairo_surface_destroy(A);
            cairo_surface_destroy(B);
        }
    } Free{Cr, Sheet, Cell};
    if (cairo_surface_status(Sheet) || cairo_surface_status(Cell))
        throw Exception("cannot allocate the contact sheet");
    // A new surface starts out fully transparent, so a transparent sheet needs no ground.
    if (!Options.Transparent) {
        cairo_set_source_rgb(Cr, 0.85, 0.85, 0.85);
        cairo_paint(Cr);
    }

    // One buffer serves all frames; each is drawn over the last and then copied to the Cell
    // surface.
    TPicture Picture{
        Raster.Size().Width, Raster.Size().Height,
        std::vector<std::uint8_t>(std::size_t(Raster.Size().Width) * Raster.Size().Height * 4)};
    for (std::size_t I = 0; I < Frames.size(); ++I) {
        Raster.DrawFrame(Frames[I], Picture.Rgba.data(), std::size_t(Picture.Width) * 4);
        FromStraightRgba(Picture, Cell);
        // Cells fill row by row: with 7 columns, cell 9 goes to column 2 of row 1, both counted
        // from 0.
        const double X = L.Gap + static_cast<double>(I % L.Columns) * (L.CellW + L.Gap);
        const double Y = L.Gap + static_cast<double>(I / L.Columns) * (L.CellH + L.Gap);
        cairo_set_source_surface(Cr, Cell, X, Y);
        // The source surface has no extent beyond its edges, so only this cell's picture area
        // changes.
        cairo_paint(Cr);
        // The frame number, counted from 1, under the picture.
        cairo_set_source_rgb(Cr, 0.15, 0.15, 0.15);
        // The digits start two squares in and are centred in the label strip: a strip of 20 with
        // digits 14 high leaves 3 pixels above them.
        DrawNumber(Cr, Frames[I] + 1, X + L.Digit * 2,
                   Y + L.CellH - L.Label + (L.Label - 7 * L.Digit) / 2.0, L.Digit);
        Report(Options, static_cast<std::int32_t>(I + 1), static_cast<std::int32_t>(Frames.size()));
    }
    if (cairo_status(Cr) != CAIRO_STATUS_SUCCESS)
        throw Exception(std::string("drawing the contact sheet failed: ") +
                        cairo_status_to_string(cairo_status(Cr)));
    TPicture Out{L.Size.Width, L.Size.Height,
                 std::vector<std::uint8_t>(std::size_t(L.Size.Width) * L.Size.Height * 4)};
    // The sheet was composed premultiplied, while the PNG encoder takes straight RGBA.
    ToStraightRgba(Sheet, L.Size, Out.Rgba.data(), std::size_t(L.Size.Width) * 4);
    return EncodePng(Out);
}

// ---------------------------------------------------------------- animations

TBytes EncodeWebP(const TFlashMovie& Movie, const TAnimationOptions& Options) {
    const std::int32_t Frames = AnimationFrameCount(Movie);
    TRasterizer Raster(Movie, Options.Scale, Options.Transparent);
    TWebPAnimation Anim(Raster.Size(), Options.Quality, AnimationLoops(Movie));
    for (std::int32_t K = 0; K < Frames; ++K) {
        // Start times are worked out from the frame number rather than by adding rounded delays,
        // so errors do not pile up: at 30 fps frames start at 0, 33, 67 and 100 ms.
        Anim.Add(Raster.Frame(K), FrameStart(K, Movie.GetFPS(), 1000));
        Report(Options, K + 1, Frames);
    }
    // The start of the frame after the last one is the end of the animation, which gives the last
    // frame its full time.
    return Anim.Finish(FrameStart(Frames, Movie.GetFPS(), 1000));
}

// The frames a GIF shows and when each starts (hundredths of a second). GIF
// players hold a frame for at least 2/100 s, so at rates above 50 fps a frame
// that would start less than that after the one before is left out; the last
// frame always stays, so the picture the animation ends on is right.
std::vector<std::pair<std::int32_t, std::int64_t>> GifFrames(const TFlashMovie& Movie) {
    const std::int32_t Frames = AnimationFrameCount(Movie);
    std::vector<std::pair<std::int32_t, std::int64_t>> Shown;
    for (std::int32_t K = 0; K < Frames; ++K) {
        const std::int64_t Start = FrameStart(K, Movie.GetFPS(), 100);
        // At 60 fps frames would start at 0, 2, 3, 5, 7, 8 and 10 hundredths. Those at 3 and 8
        // come only 1 after the one shown before and are left out.
        if (!Shown.empty() && Start - Shown.back().second < 2) {
            if (K + 1 == Frames)
                Shown.back().first = K;
            // A frame left out does not move the reference time; the next one is still compared
            // with the last frame shown.
            continue;
        }
        Shown.emplace_back(K, Start);
    }
    return Shown;
}

// What changed in a frame since the one before: the rectangle and its pixels.
struct TChange {
    std::int32_t X = 0, Y = 0;
    TPicture Part;
};

// Finds the smallest rectangle that holds every differing pixel. Both pictures must have the same
// size, as one index is used for both.
TChange ChangeOf(const TPicture& Before, const TPicture& Now) {
    // The bounds start inside out, and R and B lie one past the last change: changes at X 3 and 7
    // give L = 3, R = 8 and a width of 5.
    std::int32_t L = Now.Width, T = Now.Height, R = 0, B = 0;
    const auto* P = reinterpret_cast<const std::uint32_t*>(Before.Rgba.data());
    const auto* Q = reinterpret_cast<const std::uint32_t*>(Now.Rgba.data());
    for (std::int32_t Y = 0; Y < Now.Height; ++Y)
        for (std::int32_t X = 0; X < Now.Width; ++X)
            if (P[std::size_t(Y) * Now.Width + X] != Q[std::size_t(Y) * Now.Width + X]) {
                L = std::min(L, X);
                R = std::max(R, X + 1);
                T = std::min(T, Y);
                B = std::max(B, Y + 1);
            }
    TChange C;
    // Nothing differed, so the change has an empty part, which Apply copies nothing from.
    if (R <= L)
        return C;
    C.X = L;
    C.Y = T;
    C.Part = TPicture{R - L, B - T, std::vector<std::uint8_t>(std::size_t(R - L) * (B - T) * 4)};
    for (std::int32_t Y = T; Y < B; ++Y)
        std::copy_n(Now.Rgba.data() + (std::size_t(Y) * Now.Width + L) * 4, std::size_t(R - L) * 4,
                    C.Part.Rgba.data() + std::size_t(Y - T) * (R - L) * 4);
    return C;
}

// Writes the rectangle back over the picture. Changes have to be applied in the order they were
// found, each to the picture the one before produced.
void Apply(const TChange& C, TPicture& Picture) {
    for (std::int32_t Y = 0; Y < C.Part.Height; ++Y)
        std::copy_n(C.Part.Rgba.data() + std::size_t(Y) * C.Part.Width * 4,
                    std::size_t(C.Part.Width) * 4,
                    Picture.Rgba.data() + (std::size_t(C.Y + Y) * Picture.Width + C.X) * 4);
}

TBytes EncodeGif(const TFlashMovie& Movie, const TAnimationOptions& Options) {
    if (Options.Transparent)
        throw Exception("a GIF animation cannot be transparent (only WebP and PNG can)");
    // What the first pass may keep of the frames for the second (beyond it,
    // the frames are drawn again).
    constexpr std::size_t kKeepBytes = std::size_t{256} << 20;
    const auto Shown = GifFrames(Movie);
    const std::int64_t End = FrameStart(AnimationFrameCount(Movie), Movie.GetFPS(), 100);
    TRasterizer Raster(Movie, Options.Scale, false);
    // Each shown frame is reported twice, once in each pass.
    const std::int32_t Total = static_cast<std::int32_t>(Shown.size()) * 2;
    // Two passes: the colours of every frame make the palette, then the frames
    // are written with it. The first keeps what changed from frame to frame,
    // which the second puts together again.
    TGifPalette Palette;
    std::vector<TChange> Changes;
    std::size_t Kept = 0;
    bool Keep = true;
    TPicture Before;
    std::int32_t Done = 0;
    for (const auto& [Frame, Start] : Shown) {
        TPicture Now = Raster.Frame(Frame);
        TChange C;
        // The first frame has nothing to be compared with and is kept whole, so Changes[0] can
        // start the second pass.
        if (Before.Rgba.empty())
            C.Part = Now;
        else
            C = ChangeOf(Before, Now);
        // Counting only the changed part misses no colour, because an unchanged pixel was counted
        // when it first appeared. A still area thus weighs once, not once for each frame.
        Palette.Count(C.Part);
        // The sum only grows, so once over the limit Keep stays false. Whole frames of 1000 x 1000
        // pixels take 4,000,000 bytes each, and 67 of them still fit.
        Kept += C.Part.Rgba.size();
        Keep = Keep && Kept <= kKeepBytes;
        if (Keep)
            Changes.push_back(std::move(C));
        else
            Changes.clear();
        // Moved only after the change was taken, since ChangeOf needs both pictures.
        Before = std::move(Now);
        Report(Options, ++Done, Total);
    }
    // The palette needs the colours of both early and late frames, so it is closed after the whole
    // first pass and before a frame is added. The animation refers to it and does not own it.
    Palette.Finish();
    TGifAnimation Anim(Raster.Size(), Palette, AnimationLoops(Movie));
    TPicture Picture;
    for (std::size_t I = 0; I < Shown.size(); ++I) {
        if (Keep) {
            if (I == 0)
                Picture = Changes[0].Part;
            else
                Apply(Changes[I], Picture);
        } else {
            Picture = Raster.Frame(Shown[I].first);
        }
        // The delay runs to the start of the next shown frame, so the time of left-out frames goes
        // to the one before them. Together the delays reach exactly to End.
        const std::int64_t Next = I + 1 < Shown.size() ? Shown[I + 1].second : End;
        Anim.Add(Picture, Next - Shown[I].second);
        Report(Options, ++Done, Total);
    }
    return Anim.Finish();
}

TBytes Encode(const TFlashMovie& Movie, TAnimationFormat Format, const TAnimationOptions& Options) {
    switch (Format) {
    case TAnimationFormat::WebP:
        return EncodeWebP(Movie, Options);
    case TAnimationFormat::Gif:
        return EncodeGif(Movie, Options);
    case TAnimationFormat::Sheet:
        return EncodeSheet(Movie, Options);
    }
    // Reached only for a value that is none of the formats above.
    throw Exception("unknown picture format");
}

} // namespace

namespace render {

std::vector<std::int32_t> SheetFrames(const TFlashMovie& Movie, const TAnimationOptions& Options) {
    constexpr std::int32_t kMostCells = 48;
    const std::int32_t Frames = AnimationFrameCount(Movie);
    std::vector<std::int32_t> Chosen;
    if (!Options.SheetFrames.empty()) {
        // Chosen frames keep the order given, and one named twice is shown twice.
        for (std::int32_t F : Options.SheetFrames) {
            if (F < 1 || F > Frames)
                throw Exception("the contact sheet cannot show frame " + std::to_string(F) +
                                ": the animation has frames 1 to " + std::to_string(Frames));
            Chosen.push_back(F - 1);
        }
        return Chosen;
    }
    if (Frames <= kMostCells) {
        for (std::int32_t F = 0; F < Frames; ++F)
            Chosen.push_back(F);
        return Chosen;
    }
    // Steps of (Frames - 1) / 47 start on the first frame and end on the last: with 95 frames the
    // step is 2, giving 0, 2, 4 up to 94. More than 48 frames make the step larger than 1, so no
    // frame repeats.
    for (std::int32_t I = 0; I < kMostCells; ++I)
        Chosen.push_back(static_cast<std::int32_t>(
            RoundHalfEven(static_cast<long double>(I) * (Frames - 1) / (kMostCells - 1))));
    return Chosen;
}

// The surface must be ARGB32 and at least as large as the picture, whose size sets the loops.
void FromStraightRgba(const TPicture& Picture, cairo_surface_t* Surface) {
    cairo_surface_flush(Surface);
    unsigned char* Data = cairo_image_surface_get_data(Surface);
    const int Stride = cairo_image_surface_get_stride(Surface);
    for (std::int32_t Y = 0; Y < Picture.Height; ++Y) {
        auto* Dst = reinterpret_cast<std::uint32_t*>(Data + std::size_t(Y) * Stride);
        const std::uint8_t* Src = Picture.Rgba.data() + std::size_t(Y) * Picture.Width * 4;
        for (std::int32_t X = 0; X < Picture.Width; ++X, Src += 4) {
            const unsigned A = Src[3];
            // Rounded to nearest: 200 at alpha 128 becomes (25600 + 127) / 255 = 100. Alpha 255
            // leaves a channel as it is, and alpha 0 makes it 0.
            auto Pre = [A](unsigned C) { return (C * A + 127) / 255; };
            Dst[X] = (A << 24) | (Pre(Src[0]) << 16) | (Pre(Src[1]) << 8) | Pre(Src[2]);
        }
    }
    // The pixels were written directly, so cairo must be told before it uses the surface as a
    // source.
    cairo_surface_mark_dirty(Surface);
}

} // namespace render

TPictureSize RenderSize(const TFlashMovie& Movie, double Scale) {
    return PictureSize(Movie.GetWidth(), Movie.GetHeight(), Scale);
}

TPictureSize RenderSize(std::int32_t StageWidth, std::int32_t StageHeight, double Scale) {
    return PictureSize(StageWidth, StageHeight, Scale);
}

// Uses the same frame list and layout as EncodeSheet, so the size agrees with the finished sheet
// and the same errors are raised, without drawing.
TPictureSize SheetSize(const TFlashMovie& Movie, const TAnimationOptions& Options) {
    return SheetLayout(RenderSize(Movie, Options.Scale), SheetFrames(Movie, Options).size(),
                       Options.Scale)
        .Size;
}

// Sets up a new rasterizer, and with it a new player, on each call. For a run of frames one
// TRasterizer kept by the caller saves that work.
void RenderFrame(const TFlashMovie& Movie, std::int32_t Frame, const TRenderOptions& Options,
                 std::uint8_t* Rgba, std::size_t Stride) {
    TRasterizer Raster(Movie, Options.Scale, Options.Transparent);
    Raster.DrawFrame(Frame, Rgba, Stride);
}

std::int32_t AnimationFrameCount(const TFlashMovie& Movie) {
    // Only the root timeline decides the length. FirstStopFrame is 0-based and negative when there
    // is none, so a stop on frame 9 gives 10 frames.
    const TTimelinePlayer Root(*Movie.Root());
    return Root.FirstStopFrame() >= 0 ? Root.FirstStopFrame() + 1 : Root.FrameCount();
}

bool AnimationLoops(const TFlashMovie& Movie) {
    return TTimelinePlayer(*Movie.Root()).FirstStopFrame() < 0;
}

std::uintmax_t WriteAnimation(const TFlashMovie& Movie, TAnimationFormat Format, std::ostream& Out,
                              const TAnimationOptions& Options) {
    const TBytes Bytes = Encode(Movie, Format, Options);
    Out.write(reinterpret_cast<const char*>(Bytes.data()),
              static_cast<std::streamsize>(Bytes.size()));
    Out.flush();
    // Tested after the flush, because a buffered stream may report a failed write only then.
    if (!Out)
        throw Exception("cannot write the animation to its stream");
    return Bytes.size();
}

std::uintmax_t SaveAnimation(const TFlashMovie& Movie, TAnimationFormat Format,
                             const std::string& Path, const TAnimationOptions& Options) {
    // Done before the encoding, so a target it refuses costs no drawing.
    CheckSaveTarget(Path);
    // Encoded whole before anything is written: a failure leaves no file.
    return SaveFileAtomically(Path, Encode(Movie, Format, Options));
}

std::int32_t SaveFramePictures(const TFlashMovie& Movie, const std::string& Dir,
                               const TAnimationOptions& Options) {
    const std::int32_t Frames = AnimationFrameCount(Movie);
    // Built before the directory is touched, so a bad scale or size raises without leaving a new
    // directory.
    TRasterizer Raster(Movie, Options.Scale, Options.Transparent);
    struct stat St;
    if (stat(Dir.c_str(), &St) != 0) {
        // Makes only the last level of the path; a missing parent ends in the exception.
        if (mkdir(Dir.c_str(), 0777) != 0)
            throw Exception("cannot create the directory \"" + Dir + "\": " + std::strerror(errno));
    } else if (!S_ISDIR(St.st_mode)) {
        throw Exception("\"" + Dir + "\" is not a directory");
    }
    for (std::int32_t K = 0; K < Frames; ++K) {
        char Name[32];
        // Four digits are a minimum: frame 12 is frame-0012.png, frame 12345 gets all five digits,
        // and both fit the buffer.
        std::snprintf(Name, sizeof Name, "frame-%04d.png", K + 1);
        // Pictures are saved one by one, so a failure part-way leaves the earlier ones in place.
        // Files already there from a longer animation are not removed.
        SaveFileAtomically(Dir + "/" + Name, EncodePng(Raster.Frame(K)));
        Report(Options, K + 1, Frames);
    }
    return Frames;
}

} // namespace kirotext
