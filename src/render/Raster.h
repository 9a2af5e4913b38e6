// The raster renderer: draws a movie's frames, as the timeline player flattens
// them, into RGBA pictures of the stage size times a scale factor. Glyphs are
// filled from exactly the records the file embeds, with the non-zero rule
// players use for glyphs; rectangles and their holes even-odd, as the fill
// styles of a shape give them. Internal to the library.
#pragma once

#include "TimelinePlayer.h"
#include "kirotext/KiroFlash.h"
#include "kirotext/KiroRender.h"
#include "swf/SwfRecords.h"

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

struct _cairo;
struct _cairo_surface;

namespace kirotext::render {

// A picture in straight (not premultiplied) RGBA, 8 bits a channel, rows top
// to bottom with no gap between them.
struct TPicture {
    std::int32_t Width = 0, Height = 0;
    std::vector<std::uint8_t> Rgba;
};

// The size of a picture of the stage at Scale. Raises Exception for a scale
// that is not a positive finite number, or a picture larger than the limits.
TPictureSize PictureSize(std::int64_t StageWidth, std::int64_t StageHeight, double Scale);
// Raises Exception when a picture of Width x Height pixels exceeds the limits
// (What names it in the message).
void CheckPictureSize(std::int64_t Width, std::int64_t Height, const char* What);

// Copies a premultiplied cairo ARGB32 surface of Size into straight RGBA, and back.
void ToStraightRgba(_cairo_surface* Surface, TPictureSize Size, std::uint8_t* Rgba,
                    std::size_t Stride);
void FromStraightRgba(const TPicture& Picture, _cairo_surface* Surface);

class TRasterizer {
public:
    // Transparent: no background, only what the frame draws.
    TRasterizer(const TFlashMovie& Movie, double Scale, bool Transparent);
    ~TRasterizer();
    TRasterizer(const TRasterizer&) = delete;
    TRasterizer& operator=(const TRasterizer&) = delete;

    TPictureSize Size() const { return FSize; }
    // Draws a flattened frame into Rgba (straight RGBA, Stride bytes a row,
    // at least Size().Width * 4).
    void Draw(const TFlatFrame& Frame, std::uint8_t* Rgba, std::size_t Stride);
    // Draws frame Frame (0-based) of the movie; frames asked in order cost
    // only the records between them.
    void DrawFrame(std::int32_t Frame, std::uint8_t* Rgba, std::size_t Stride);
    TPicture Frame(std::int32_t Frame);

private:
    using TRecords = std::vector<swf::TSwfShapeRecord>;
    // Fills the item's outline with the source set; a text glyph by glyph.
    void FillPath(_cairo* Cr, const TFlatItem& Item);
    void FillItem(_cairo* Cr, const TFlatItem& Item, bool ForMask);
    _cairo_surface* MaskSurface(const TFlatFrame& Frame, const std::vector<std::uint32_t>& Masks);
    // The glyph the file embeds, with the font's bars or (a padding blank) without.
    const TRecords& Glyph(const TFlashFont& Font, char16_t Code, bool Bars);

    const TFlashMovie& FMovie;
    double FScale;
    bool FTransparent;
    TPictureSize FSize;
    _cairo_surface* FSurface = nullptr;
    _cairo* FCr = nullptr;
    TMoviePlayer FPlayer;
    double FOffsetX = 0, FOffsetY = 0; // the sample being drawn, picture pixels
    std::vector<std::uint16_t> FSum;   // the samples summed, premultiplied ARGB
    std::map<std::tuple<const TFlashFont*, char16_t, bool>, TRecords> FGlyphs;
    std::map<std::vector<std::uint32_t>, _cairo_surface*> FMaskCache; // one frame's masks
};

} // namespace kirotext::render
