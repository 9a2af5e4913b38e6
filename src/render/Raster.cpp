/*
 * Draws flattened frames with cairo and hands them out as straight RGBA. DrawFrame takes a frame
 * from the timeline player to Draw, which paints background and items four times, shifted to
 * another sample position each time, sums the premultiplied pixels in FSum and averages them.
 * FillItem picks colour and fill rule, FillPath traces the outline, and MaskSurface supplies the
 * coverage a masked item is painted through. FOffsetX and FOffsetY carry the shift into FillPath,
 * so they must be set before drawing, and cached masks hold for one sample only. Glyph outlines do
 * not depend on the shift and stay cached.
 */
#include "Raster.h"

#include "EmbeddedGlyphs.h"

#include <cairo.h>

#include <cmath>
#include <string>

namespace kirotext::render {

namespace {

// Glyph layouts count in twips while item matrices take pixels, so FillPath divides by this before
// it applies the matrix.
constexpr double kTwipsPerPixel = 20;
constexpr double kGlyphEm = 20480; // DefineFont3 em square

// Object pixels to picture pixels.
struct TMap {
    double A, B, C, D, TX, TY;
    void Apply(double X, double Y, double& OX, double& OY) const {
        OX = A * X + C * Y + TX;
        OY = B * X + D * Y + TY;
    }
};

// The translation is scaled along with the rest, because the result is in picture pixels: at scale
// 2 an item placed at 10 lands at 20.
TMap MapOf(const TAffine& W, double Scale) {
    return TMap{W.A * Scale, W.B * Scale, W.C * Scale, W.D * Scale, W.TX * Scale, W.TY * Scale};
}

// Appends shape records to the path; points go through Place (record units
// to picture pixels). Quadratic curves become the cubic cairo draws.
template <class F>
void AppendRecords(cairo_t* Cr, const std::vector<swf::TSwfShapeRecord>& Records, F&& Place) {
    // Kept because a quadratic curve record gives only its control and end points, while the cubic
    // needs the start as well.
    double X0 = 0, Y0 = 0; // the pen, picture pixels
    auto At = [&](std::int64_t PX, std::int64_t PY, double& X, double& Y) {
        Place(static_cast<double>(PX), static_cast<double>(PY), X, Y);
    };
    swf::WalkShapeRecords(
        Records,
        [&](std::int64_t PX, std::int64_t PY) {
            At(PX, PY, X0, Y0);
            cairo_move_to(Cr, X0, Y0);
        },
        [&](std::int64_t PX, std::int64_t PY) {
            At(PX, PY, X0, Y0);
            cairo_line_to(Cr, X0, Y0);
        },
        [&](std::int64_t QX, std::int64_t QY, std::int64_t PX, std::int64_t PY) {
            double CX, CY, X, Y;
            At(QX, QY, CX, CY);
            At(PX, PY, X, Y);
            // Each cubic control point lies two thirds of the way from an end to the quadratic's
            // control: from 0 over 3 to 6 gives 2 and 4. Doing this after Place is exact, since an
            // affine map keeps such ratios.
            cairo_curve_to(Cr, X0 + 2.0 / 3 * (CX - X0), Y0 + 2.0 / 3 * (CY - Y0),
                           X + 2.0 / 3 * (CX - X), Y + 2.0 / 3 * (CY - Y), X, Y);
            // The pen moves only now, as the curve above still needed the old start point.
            X0 = X;
            Y0 = Y;
        });
}

} // namespace

void ToStraightRgba(cairo_surface_t* Surface, TPictureSize Size, std::uint8_t* Rgba,
                    std::size_t Stride) {
    // Pending drawing must reach the memory before the pixels are read directly.
    cairo_surface_flush(Surface);
    const unsigned char* Data = cairo_image_surface_get_data(Surface);
    const int SrcStride = cairo_image_surface_get_stride(Surface);
    for (std::int32_t Y = 0; Y < Size.Height; ++Y) {
        // Cairo keeps a pixel as one 32-bit word in native byte order with alpha on top, so
        // channels are taken by shifts, not by byte position. Its rows have their own stride,
        // unrelated to the caller's.
        const auto* Src = reinterpret_cast<const std::uint32_t*>(Data + std::size_t(Y) * SrcStride);
        std::uint8_t* Dst = Rgba + std::size_t(Y) * Stride;
        for (std::int32_t X = 0; X < Size.Width; ++X, Dst += 4) {
            const std::uint32_t P = Src[X];
            const unsigned A = P >> 24;
            if (A == 255) {
                Dst[0] = (P >> 16) & 0xFF;
                Dst[1] = (P >> 8) & 0xFF;
                Dst[2] = P & 0xFF;
                Dst[3] = 255;
            } else if (A == 0) {
                // Without alpha there is no colour to recover, and the division below would be by
                // zero.
                Dst[0] = Dst[1] = Dst[2] = Dst[3] = 0;
            } else {
                // Premultiplied to straight, rounded to nearest.
                auto Un = [A](unsigned C) {
                    // With A = 128 and C = 64 this is (16320 + 64) / 128 = 128. Premultiplied
                    // channels do not exceed A, and C = A gives 255, so the result fits a byte.
                    return static_cast<std::uint8_t>((C * 255 + A / 2) / A);
                };
                Dst[0] = Un((P >> 16) & 0xFF);
                Dst[1] = Un((P >> 8) & 0xFF);
                Dst[2] = Un(P & 0xFF);
                Dst[3] = static_cast<std::uint8_t>(A);
            }
        }
    }
}

void CheckPictureSize(std::int64_t Width, std::int64_t Height, const char* What) {
    // The sides are tested first, so the product is formed only from sides within the limit and
    // cannot overflow.
    if (Width > kMaxPictureSide || Height > kMaxPictureSide || Width * Height > kMaxPicturePixels)
        throw Exception(std::string(What) + " of " + std::to_string(Width) + " x " +
                        std::to_string(Height) + " pixels is too large (at most " +
                        std::to_string(kMaxPictureSide) + " pixels a side and " +
                        std::to_string(kMaxPicturePixels) + " pixels in all)");
}

TPictureSize PictureSize(std::int64_t StageWidth, std::int64_t StageHeight, double Scale) {
    if (!std::isfinite(Scale) || Scale <= 0)
        throw Exception("the scale must be a positive number, not " + std::to_string(Scale));
    // Rounded up so the whole stage is seen; a hair above a whole number is that number.
    auto Side = [Scale](std::int64_t Pixels) {
        // 200 pixels at scale 1.1 come out as 220.00000000000003, which would round up to 221
        // without the small subtraction.
        const double V = std::ceil(static_cast<double>(Pixels) * Scale - 1e-9);
        // A stage side of zero still gives a picture one pixel wide or high.
        return V < 1 ? 1.0 : V;
    };
    const double W = Side(StageWidth), H = Side(StageHeight);
    // Compared as doubles, because converting a value beyond the 64-bit range to an integer is
    // undefined. Anything above 1e15 is replaced by 2^50, which only serves the error message.
    if (W > kMaxPictureSide || H > kMaxPictureSide)
        CheckPictureSize(W > 1e15 ? std::int64_t{1} << 50 : static_cast<std::int64_t>(W),
                         H > 1e15 ? std::int64_t{1} << 50 : static_cast<std::int64_t>(H),
                         "a picture");
    // Two sides that each fit can still exceed the limit on pixels in all.
    CheckPictureSize(static_cast<std::int64_t>(W), static_cast<std::int64_t>(H), "a picture");
    return TPictureSize{static_cast<std::int32_t>(W), static_cast<std::int32_t>(H)};
}

// Keeps a reference to the movie, which must outlive the rasterizer. The size is checked in the
// initializer list, so a bad scale raises before any cairo object exists.
TRasterizer::TRasterizer(const TFlashMovie& Movie, double Scale, bool Transparent)
    : FMovie(Movie), FScale(Scale), FTransparent(Transparent),
      FSize(PictureSize(Movie.GetWidth(), Movie.GetHeight(), Scale)), FPlayer(Movie) {
    FSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, FSize.Width, FSize.Height);
    if (cairo_surface_status(FSurface) != CAIRO_STATUS_SUCCESS) {
        // The destructor does not run when a constructor throws, so the failed surface is released
        // here.
        cairo_surface_destroy(FSurface);
        throw Exception("cannot allocate a picture of " + std::to_string(FSize.Width) + " x " +
                        std::to_string(FSize.Height) + " pixels");
    }
    FCr = cairo_create(FSurface);
    // Cairo must give hard edges; the soft ones come from averaging the four samples in Draw.
    cairo_set_antialias(FCr, CAIRO_ANTIALIAS_NONE);
}

TRasterizer::~TRasterizer() {
    // Draw empties this cache after each sample, so surfaces are left here only when it threw
    // part-way.
    for (auto& [Key, Surface] : FMaskCache)
        cairo_surface_destroy(Surface);
    cairo_destroy(FCr);
    cairo_surface_destroy(FSurface);
}

const TRasterizer::TRecords& TRasterizer::Glyph(const TFlashFont& Font, char16_t Code, bool Bars) {
    // The font counts by its address, so a font changed after its first use here would keep its
    // old outlines. References into a std::map survive later insertions, which lets the caller
    // hold the result while other glyphs are added.
    const auto Key = std::make_tuple(&Font, Code, Bars);
    auto It = FGlyphs.find(Key);
    if (It == FGlyphs.end())
        It = FGlyphs.emplace(Key, EmbeddedGlyph(Font, Code, Bars)).first;
    return It->second;
}

// Fills the item's outline. A text fills glyph by glyph, as players draw
// glyphs one by one, so overlapping glyphs blend twice.
void TRasterizer::FillPath(cairo_t* Cr, const TFlatItem& Item) {
    TMap M = MapOf(Item.World, FScale);
    // The sample shift is added after scaling, so it is a fraction of a picture pixel at whatever
    // scale.
    M.TX += FOffsetX;
    M.TY += FOffsetY;
    if (const auto* Text = dynamic_cast<const TFlashText*>(Item.Object)) {
        if (Text->Text().empty() || !Text->Font())
            return;
        const TTextLayout Layout = LayoutText(*Text);
        const TFlashFont& Font = *Text->Font();
        // Turns glyph record units into twips: at a text height of 240 twips, 10240 units become
        // 120 twips. With the pen at 400 twips that point lies at 520 / 20 = 26 object pixels.
        const double EmScale = static_cast<double>(Font.TextHeightTwips()) / kGlyphEm;
        const double Baseline = static_cast<double>(Layout.Baseline);
        for (const TTextLayout::TGlyph& G : Layout.Glyphs) {
            const double Pen = static_cast<double>(G.X);
            AppendRecords(Cr, Glyph(Font, G.Code, G.Bars),
                          [&](double X, double Y, double& OX, double& OY) {
                              M.Apply((Pen + X * EmScale) / kTwipsPerPixel,
                                      (Baseline + Y * EmScale) / kTwipsPerPixel, OX, OY);
                          });
            // Filling also clears the path, so the next glyph starts empty and its winding does
            // not mix with this one's.
            cairo_fill(Cr);
        }
        return;
    }
    const auto* Shape = dynamic_cast<const TFlashShape*>(Item.Object);
    if (!Shape)
        return;
    // Maps the four corners one by one, so a rotated or skewed item keeps its form. The sides are
    // sorted first, which gives bounds and holes the same corner order; the holes therefore stay
    // open through the even-odd rule that FillItem sets.
    auto Box = [&](const TRectI& R) {
        double X, Y;
        const double L = std::min(R.Left, R.Right), T = std::min(R.Top, R.Bottom);
        const double Rt = std::max(R.Left, R.Right), B = std::max(R.Top, R.Bottom);
        M.Apply(L, T, X, Y);
        cairo_move_to(Cr, X, Y);
        M.Apply(Rt, T, X, Y);
        cairo_line_to(Cr, X, Y);
        M.Apply(Rt, B, X, Y);
        cairo_line_to(Cr, X, Y);
        M.Apply(L, B, X, Y);
        cairo_line_to(Cr, X, Y);
        cairo_close_path(Cr);
    };
    auto Empty = [](const TRectI& R) { return R.Left == R.Right || R.Top == R.Bottom; };
    // An empty rectangle draws nothing, its holes included.
    if (Empty(Shape->Bounds()))
        return;
    Box(Shape->Bounds());
    for (const TRectI& Hole : Shape->Edges().Holes())
        if (!Empty(Hole))
            Box(Hole);
    // Bounds and holes must go into one fill, as the rule counts crossings of the whole path. A
    // point in the bounds and one hole counts two and stays empty; where two holes overlap it
    // counts three and is filled.
    cairo_fill(Cr);
}

// Sets source and fill rule, then lets FillPath trace and fill. For a mask the item's own colour
// and alpha are ignored and it is painted opaque, since only its coverage matters.
void TRasterizer::FillItem(cairo_t* Cr, const TFlatItem& Item, bool ForMask) {
    const bool Text = dynamic_cast<const TFlashText*>(Item.Object) != nullptr;
    recRGBA C{0, 0, 0, 255};
    if (!ForMask) {
        C = Text ? static_cast<const TFlashText*>(Item.Object)->Color()
                 : static_cast<const TFlashShape*>(Item.Object)->SolidColor();
        // Both factors multiply: a colour alpha of 128 on an item of alpha 0.5 gives about 0.25.
        const double Alpha = C.A / 255.0 * Item.Alpha;
        if (Alpha <= 0)
            return;
        cairo_set_source_rgba(Cr, C.R / 255.0, C.G / 255.0, C.B / 255.0, Alpha);
    } else {
        cairo_set_source_rgba(Cr, 0, 0, 0, 1);
    }
    // Glyphs fill by winding, shapes even-odd (their holes turn the other way,
    // so both rules give the same ring).
    cairo_set_fill_rule(Cr, Text ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    cairo_new_path(Cr);
    FillPath(Cr, Item);
}

// The coverage of the intersection of the given masks, one A8 surface kept
// for the frame being drawn.
cairo_surface_t* TRasterizer::MaskSurface(const TFlatFrame& Frame,
                                          const std::vector<std::uint32_t>& Masks) {
    // The key is the list of mask indices as given, so the same masks in another order make a
    // second surface. The cache owns what is returned; callers must not destroy it.
    auto It = FMaskCache.find(Masks);
    if (It != FMaskCache.end())
        return It->second;
    // Checked before anything is allocated, so the exception leaves no surface behind.
    for (std::uint32_t Index : Masks)
        if (Index >= Frame.Masks.size())
            throw Exception("a flattened item refers to a mask the frame does not have");
    cairo_surface_t* S = cairo_image_surface_create(CAIRO_FORMAT_A8, FSize.Width, FSize.Height);
    cairo_t* Cr = cairo_create(S);
    cairo_set_antialias(Cr, CAIRO_ANTIALIAS_NONE);
    bool First = true;
    for (std::uint32_t Index : Masks) {
        if (First) {
            // The first mask goes straight onto the empty surface, its parts adding up to their
            // union.
            for (const TFlatItem& Part : Frame.Masks[Index].Items)
                FillItem(Cr, Part, true);
            First = false;
            continue;
        }
        // Keep only what this mask covers too.
        cairo_push_group_with_content(Cr, CAIRO_CONTENT_ALPHA);
        // The parts are joined in a group of their own first. Intersecting them one at a time
        // would leave only the area where the parts overlap each other.
        for (const TFlatItem& Part : Frame.Masks[Index].Items)
            FillItem(Cr, Part, true);
        cairo_pattern_t* Covered = cairo_pop_group(Cr);
        cairo_save(Cr);
        // IN keeps what is already there only where the source covers it, so pixels outside this
        // mask drop to zero. The restore below brings back the normal operator for the next mask's
        // parts.
        cairo_set_operator(Cr, CAIRO_OPERATOR_IN);
        cairo_set_source(Cr, Covered);
        cairo_paint(Cr);
        cairo_restore(Cr);
        // Popping the group handed over a reference that has to be released here.
        cairo_pattern_destroy(Covered);
    }
    cairo_destroy(Cr);
    cairo_surface_flush(S);
    FMaskCache.emplace(Masks, S);
    return S;
}

// Anti-aliasing as players do it: four samples a pixel at the standard
// positions of 4x multisampling, each drawn without anti-aliasing (a sample is
// in or out, masks included, as a stencil clips), then averaged. Edges get the
// coverage steps the players show, so the pictures agree with theirs.
constexpr double kSamples[4][2] = {{0.375, 0.875}, {0.875, 0.625}, {0.125, 0.375}, {0.625, 0.125}};

void TRasterizer::Draw(const TFlatFrame& Frame, std::uint8_t* Rgba, std::size_t Stride) {
    if (Stride < static_cast<std::size_t>(FSize.Width) * 4)
        throw Exception("the row stride of the picture is smaller than 4 bytes a pixel");
    cairo_t* Cr = FCr;
    const std::size_t Pixels = std::size_t(FSize.Width) * FSize.Height;
    // Four samples of at most 255 add up to 1020, well within 16 bits.
    FSum.assign(Pixels * 4, 0);
    for (const auto& [SX, SY] : kSamples) {
        // Sampling a pixel's centre at (SX, SY) of the pixel.
        FOffsetX = 0.5 - SX;
        // For SY = 0.875 the drawing moves by -0.375, which brings that point of the pixel to its
        // centre at 0.5.
        FOffsetY = 0.5 - SY;
        cairo_save(Cr);
        // SOURCE replaces the pixels of the sample or frame drawn before. Under the default
        // operator a transparent paint would leave them standing.
        cairo_set_operator(Cr, CAIRO_OPERATOR_SOURCE);
        if (FTransparent) {
            cairo_set_source_rgba(Cr, 0, 0, 0, 0);
        } else {
            const recRGBA Bg = FMovie.BackgroundColor();
            cairo_set_source_rgb(Cr, Bg.R / 255.0, Bg.G / 255.0, Bg.B / 255.0);
        }
        cairo_paint(Cr);
        cairo_restore(Cr);
        for (const TFlatItem& Item : Frame.Items) {
            if (Item.Masks.empty()) {
                FillItem(Cr, Item, false);
                continue;
            }
            cairo_surface_t* Mask = MaskSurface(Frame, Item.Masks);
            // The item is drawn into a group and then painted through the mask, so its own alpha
            // and the mask's coverage both apply.
            cairo_push_group(Cr);
            FillItem(Cr, Item, false);
            cairo_pop_group_to_source(Cr);
            cairo_mask_surface(Cr, Mask, 0, 0);
        }
        // Masks are built with the current shift and numbered within this frame. Kept for the next
        // sample, they would clip it at the wrong edges.
        for (auto& [Key, Surface] : FMaskCache)
            cairo_surface_destroy(Surface);
        FMaskCache.clear();
        // A cairo context keeps its first error, so one test after all items is enough; later
        // drawing on this context fails too.
        if (cairo_status(Cr) != CAIRO_STATUS_SUCCESS)
            throw Exception(std::string("drawing the frame failed: ") +
                            cairo_status_to_string(cairo_status(Cr)));
        cairo_surface_flush(FSurface);
        const unsigned char* Data = cairo_image_surface_get_data(FSurface);
        const int SrcStride = cairo_image_surface_get_stride(FSurface);
        for (std::int32_t Y = 0; Y < FSize.Height; ++Y) {
            const auto* Row =
                reinterpret_cast<const std::uint32_t*>(Data + std::size_t(Y) * SrcStride);
            std::uint16_t* Sum = FSum.data() + std::size_t(Y) * FSize.Width * 4;
            for (std::int32_t X = 0; X < FSize.Width; ++X, Sum += 4) {
                const std::uint32_t P = Row[X];
                // Summed while premultiplied, in the order A, R, G, B, so a sample that is
                // transparent adds no colour to the average.
                Sum[0] = static_cast<std::uint16_t>(Sum[0] + (P >> 24));
                Sum[1] = static_cast<std::uint16_t>(Sum[1] + ((P >> 16) & 0xFF));
                Sum[2] = static_cast<std::uint16_t>(Sum[2] + ((P >> 8) & 0xFF));
                Sum[3] = static_cast<std::uint16_t>(Sum[3] + (P & 0xFF));
            }
        }
    }
    // The average of the samples, rounded, back into the surface.
    unsigned char* Data = cairo_image_surface_get_data(FSurface);
    const int SrcStride = cairo_image_surface_get_stride(FSurface);
    // A pixel opaque in three of four samples has an alpha sum of 765 and becomes (765 + 2) / 4 =
    // 191; four opaque samples give 255.
    for (std::int32_t Y = 0; Y < FSize.Height; ++Y) {
        auto* Row = reinterpret_cast<std::uint32_t*>(Data + std::size_t(Y) * SrcStride);
        const std::uint16_t* Sum = FSum.data() + std::size_t(Y) * FSize.Width * 4;
        for (std::int32_t X = 0; X < FSize.Width; ++X, Sum += 4)
            Row[X] = (std::uint32_t((Sum[0] + 2) / 4) << 24) |
                     (std::uint32_t((Sum[1] + 2) / 4) << 16) |
                     (std::uint32_t((Sum[2] + 2) / 4) << 8) | std::uint32_t((Sum[3] + 2) / 4);
    }
    // Tells cairo that the pixels were changed behind its back.
    cairo_surface_mark_dirty(FSurface);
    ToStraightRgba(FSurface, FSize, Rgba, Stride);
}

void TRasterizer::DrawFrame(std::int32_t Frame, std::uint8_t* Rgba, std::size_t Stride) {
    if (Frame < 0 || Frame >= FPlayer.FrameCount())
        throw Exception("the movie has no frame " + std::to_string(Frame) +
                        " (it has frames 0 to " + std::to_string(FPlayer.FrameCount() - 1) + ")");
    Draw(FPlayer.Frame(Frame), Rgba, Stride);
}

TPicture TRasterizer::Frame(std::int32_t Frame) {
    // Rows are packed without gaps, which is why the stride passed on is exactly four bytes times
    // the width.
    TPicture P{FSize.Width, FSize.Height,
               std::vector<std::uint8_t>(std::size_t(FSize.Width) * FSize.Height * 4)};
    DrawFrame(Frame, P.Rgba.data(), std::size_t(FSize.Width) * 4);
    return P;
}

} // namespace kirotext::render
