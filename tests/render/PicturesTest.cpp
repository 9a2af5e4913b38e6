// The raster renderer and its picture files: what a frame shows, pixel for
// pixel, on movies whose geometry is exact (a synthetic font whose glyphs are
// boxes of whole pixels, rectangles on whole pixels); the limits; the frame
// times of animations; the GIF palette; an .swf read back into a movie.
#include "kirotext/KiroMovieReader.h"
#include "kirotext/KiroRender.h"
#include "kirotext/KiroTextManager.h"
#include "platform/SyntheticFont.h"
#include "render/Encoders.h"
#include "render/Raster.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <sstream>

namespace kirotext {
namespace {

using render::TPicture;
using testing::TSyntheticFace;
using testing::TSyntheticFontSource;

using TRgba = std::array<int, 4>;

// Rows lie one after another without padding, four bytes a pixel, so the pixel (10, 5) of a
// picture 60 wide starts at byte (5 * 60 + 10) * 4 = 1240. X and Y must lie inside the picture.
// The channels come back as ints, so a failed comparison prints numbers.
TRgba At(const TPicture& P, int X, int Y) {
    const std::uint8_t* C = &P.Rgba[(std::size_t(Y) * P.Width + X) * 4];
    return {C[0], C[1], C[2], C[3]};
}

// A 60 x 40 stage on grey, at 12 fps, with a font of size 10 whose glyphs are
// boxes: 1 font unit = 1 twip, every advance 100 units (5 px), ascent 10 px.
struct TStage {
    // Declared with its initialiser, so the movie exists before the constructor body configures
    // it. Font is a plain pointer into what AddFont returned and is never deleted here.
    std::unique_ptr<TFlashMovie> Movie = std::make_unique<TFlashMovie>(60, 40, 12.0);
    TFlashFont* Font = nullptr;
    TStage() {
        Movie->SetBackgroundColor(200, 200, 200);
        Movie->SetFontSource(std::make_shared<TSyntheticFontSource>(
            std::make_shared<TSyntheticFace>(std::map<char32_t, int>{}, 200, 200, 40)));
        TFont F;
        F.Size = 10;
        Font = Movie->AddFont(F);
    }
    // K counts from 0. Each call makes a fresh rasterizer, so one test can ask for the same movie
    // at several scales, with or without its background.
    TPicture Frame(std::int32_t K, double Scale = 1, bool Transparent = false) {
        render::TRasterizer R(*Movie, Scale, Transparent);
        return R.Frame(K);
    }
};

TEST(Raster, TextGlyphsAndRectanglesLandOnTheirPixels) {
    TStage S;
    TFlashText* Text = S.Movie->AddTextW(u"AB", recRGBA{0, 0, 255, 255}, S.Font, 10.0, 5.0, 0);
    // The arguments are two corners, not a corner and a size: the outer box covers x 30..50 and y
    // 20..36.
    TFlashShape* Ring = S.Movie->AddRectangle(30, 20, 50, 36);
    Ring->SetSolidColor(255, 0, 0, 255);
    // The second contour starts at (35, 25), and MakeRectangle takes a width and a height, so it
    // covers x 35..45 and y 25..31. Lying wholly inside the outer box, it cuts the hole that the
    // probes below look for.
    Ring->Edges().MoveTo(35, 25);
    Ring->Edges().MakeRectangle(10, 6);
    S.Movie->Root()->PlaceObject(Text, 1);
    S.Movie->Root()->PlaceObject(Ring, 2);
    S.Movie->Root()->ShowFrame();

    for (const double Scale : {1.0, 2.0}) {
        const TPicture P = S.Frame(0, Scale);
        ASSERT_EQ(P.Width, 60 * Scale);
        // Probes are given in stage pixels and scaled here, so one list serves both sizes: at
        // scale 2, (19, 14) reads pixel (38, 28).
        auto Px = [&](int X, int Y) { return At(P, int(X * Scale), int(Y * Scale)); };
        // Two glyph boxes side by side: x 10..20, top 5, baseline 15.
        EXPECT_EQ(Px(10, 5), (TRgba{0, 0, 255, 255})) << Scale;
        // Right and bottom edges are exclusive: 19 and 14 are the last column and row with ink,
        // while 20 and 15 are already background.
        EXPECT_EQ(Px(19, 14), (TRgba{0, 0, 255, 255})) << Scale;
        EXPECT_EQ(Px(9, 10), (TRgba{200, 200, 200, 255})) << Scale;
        EXPECT_EQ(Px(20, 10), (TRgba{200, 200, 200, 255})) << Scale;
        EXPECT_EQ(Px(15, 15), (TRgba{200, 200, 200, 255})) << Scale; // below the baseline
        EXPECT_EQ(Px(15, 4), (TRgba{200, 200, 200, 255})) << Scale;
        // The ring and its hole.
        EXPECT_EQ(Px(30, 20), (TRgba{255, 0, 0, 255})) << Scale;
        EXPECT_EQ(Px(49, 35), (TRgba{255, 0, 0, 255})) << Scale;
        EXPECT_EQ(Px(35, 25), (TRgba{200, 200, 200, 255})) << Scale;
        EXPECT_EQ(Px(44, 30), (TRgba{200, 200, 200, 255})) << Scale;
        EXPECT_EQ(Px(45, 30), (TRgba{255, 0, 0, 255})) << Scale;
        EXPECT_EQ(Px(50, 30), (TRgba{200, 200, 200, 255})) << Scale;
    }
}

TEST(Raster, AlphaIsTheFilesMultiplierAndTransparentLeavesTheBackgroundOut) {
    TStage S;
    TFlashShape* Box = S.Movie->AddRectangle(0, 0, 10, 10);
    Box->SetSolidColor(0, 0, 0, 255);
    TFlashPlaceObject* P = S.Movie->Root()->PlaceObject(Box, 1);
    P->SetAlpha(128); // multiplier 129/256
    S.Movie->Root()->ShowFrame();
    // The box is black and adds nothing, so what is left is the grey's share: 200 * (1 - 129/256)
    // = 99.2, rounded to 99. The one level of tolerance allows for another way of rounding in the
    // blend.
    const double A = 129 / 256.0;
    const int Blend = static_cast<int>(std::lround(200 * (1 - A)));
    const TRgba Seen = At(S.Frame(0), 5, 5);
    EXPECT_NEAR(Seen[0], Blend, 1);
    EXPECT_EQ(Seen[3], 255);
    // Without the background, an untouched pixel is zero in all four channels, and the box keeps
    // its own coverage as alpha: 255 * 129/256 = 128.5, so 128 or 129 passes.
    const TPicture Clear = S.Frame(0, 1, true);
    EXPECT_EQ(At(Clear, 30, 30), (TRgba{0, 0, 0, 0}));
    const TRgba Ink = At(Clear, 5, 5);
    EXPECT_EQ((TRgba{Ink[0], Ink[1], Ink[2]}), (TRgba{0, 0, 0}));
    EXPECT_NEAR(Ink[3], 255 * A, 1);
}

TEST(Raster, AMaskShowsItsObjectOnlyWhereItCoversAndPlaysItsOwnFrames) {
    TStage S;
    TFlashShape* Wide = S.Movie->AddRectangle(0, 0, 60, 40);
    Wide->SetSolidColor(0, 128, 0, 255);
    // The mask sprite: the left half in its frame 0, the right half in frame 1.
    TFlashShape* Left = S.Movie->AddRectangle(0, 0, 30, 40);
    TFlashShape* Right = S.Movie->AddRectangle(30, 0, 60, 40);
    Left->SetSolidColor(255, 0, 0, 0); // a mask's colour and alpha do not matter
    TFlashSprite* Mask = S.Movie->AddSprite();
    Mask->PlaceObject(Left, 1);
    Mask->ShowFrame();
    // A placed object stays from frame to frame until removed. Without this step the left half
    // would still be showing in frame 1 and the mask would cover the whole stage.
    Mask->RemoveObject(1);
    Mask->PlaceObject(Right, 1);
    Mask->ShowFrame();
    S.Movie->Root()->PlaceObject(Wide, Mask, 1);
    // Two root frames with nothing changed between them: any difference between F0 and F1 comes
    // from the mask sprite's own timeline moving on.
    S.Movie->Root()->ShowFrame(2);

    const TPicture F0 = S.Frame(0), F1 = S.Frame(1);
    EXPECT_EQ(At(F0, 10, 20), (TRgba{0, 128, 0, 255}));
    EXPECT_EQ(At(F0, 50, 20), (TRgba{200, 200, 200, 255}));
    EXPECT_EQ(At(F1, 10, 20), (TRgba{200, 200, 200, 255}));
    EXPECT_EQ(At(F1, 50, 20), (TRgba{0, 128, 0, 255}));
}

TEST(Raster, PictureLimitsAreRefusedBeforeAnythingIsDrawn) {
    struct TCase {
        const char* What;
        std::int64_t W, H;
        double Scale;
        bool Ok;
    };
    // The limits are inclusive: 8192 * 2 gives exactly 16384 a side, and 16384 * 16384 is exactly
    // 2^28. A scale must be finite and above 0. With 1e300 the scaled side does not fit a 64-bit
    // integer, so it has to be refused while still a floating value, before any conversion.
    const TCase Cases[] = {
        {"the stage as it is", 400, 300, 1, true},
        {"16384 a side", 8192, 100, 2, true},
        {"one pixel over a side", 16385, 10, 1, false},
        {"2^28 pixels exactly", 16384, 16384, 1, true},
        {"a huge scale", 400, 300, 1e300, false},
        {"scale 0", 400, 300, 0, false},
        {"a negative scale", 400, 300, -1, false},
        {"not a number", 400, 300, std::nan(""), false},
        {"infinite", 400, 300, INFINITY, false},
    };
    for (const TCase& C : Cases) {
        if (C.Ok) {
            EXPECT_NO_THROW(render::PictureSize(C.W, C.H, C.Scale)) << C.What;
        } else {
            EXPECT_THROW(render::PictureSize(C.W, C.H, C.Scale), Exception) << C.What;
        }
    }
    // Both sides end in a half, 601.5 and 451.5, and both go up.
    EXPECT_EQ(render::PictureSize(401, 301, 1.5), (TPictureSize{602, 452}));
    // Over 2^28 pixels with both sides in range.
    EXPECT_THROW(render::CheckPictureSize(16384, 16385, "x"), Exception);
}

TEST(Animation, FrameTimesSpreadTheRoundingSoTheTotalStaysRight) {
    struct TCase {
        double FPS;
        // Clock ticks in a second: 100 for hundredths, 1000 for milliseconds. Total is Frames /
        // FPS * Unit, e.g. 36 / 12 * 100 = 300.
        int Unit;
        std::int64_t Frames, Total;
        std::int64_t MinDelay, MaxDelay;
    };
    const TCase Cases[] = {
        {12, 100, 36, 300, 8, 9},     // 8.33 cs a frame
        {30, 100, 90, 300, 3, 4},     // 3.33 cs
        {24, 1000, 48, 2000, 41, 42}, // 41.67 ms
        {12.5, 100, 25, 200, 8, 8},
    };
    for (const TCase& C : Cases) {
        EXPECT_EQ(render::FrameStart(0, C.FPS, C.Unit), 0);
        EXPECT_EQ(render::FrameStart(C.Frames, C.FPS, C.Unit), C.Total) << C.FPS;
        for (std::int64_t K = 0; K < C.Frames; ++K) {
            // A delay is the difference of two rounded start times, so the delays add up to the
            // last start and rounding errors cannot pile up. At 12 fps a fixed delay of 8 would
            // end 36 frames at 288 instead of 300.
            const std::int64_t D =
                render::FrameStart(K + 1, C.FPS, C.Unit) - render::FrameStart(K, C.FPS, C.Unit);
            EXPECT_GE(D, C.MinDelay) << C.FPS << " frame " << K;
            EXPECT_LE(D, C.MaxDelay) << C.FPS << " frame " << K;
        }
    }
}

// One row of opaque pixels, each of another colour because red alone tells them apart; this holds
// up to 256 shades, as red is one byte. Shade 100 is (100, 155, 50).
TPicture Ramp(int Shades) {
    TPicture P{Shades, 1, std::vector<std::uint8_t>(std::size_t(Shades) * 4)};
    for (int I = 0; I < Shades; ++I) {
        P.Rgba[I * 4] = static_cast<std::uint8_t>(I);
        P.Rgba[I * 4 + 1] = static_cast<std::uint8_t>(255 - I);
        P.Rgba[I * 4 + 2] = static_cast<std::uint8_t>(I / 2);
        P.Rgba[I * 4 + 3] = 255;
    }
    return P;
}

TEST(GifPalette, KeepsEveryShadeOfFewColoursAndComesCloseWithMany) {
    // 255 shades (an anti-aliased edge of one colour over another): all kept exactly.
    render::TGifPalette Few;
    // All pictures are counted first, then Finish settles the palette; colours and indices are
    // asked for only after that.
    Few.Count(Ramp(255));
    Few.Finish();
    ASSERT_EQ(Few.Colors().size(), 255u);
    for (int I = 0; I < 255; ++I) {
        // The same formula as in Ramp, packed as 0xRRGGBB: shade 100 is 0x649B32. The two must
        // change together.
        const std::uint32_t Rgb =
            (std::uint32_t(I) << 16) | (std::uint32_t(255 - I) << 8) | (I / 2);
        // Looks the colour up through its index, so the test does not depend on the order of the
        // palette.
        EXPECT_EQ(Few.Colors()[Few.IndexOf(Rgb)], Rgb);
    }
    // One more shade than fits: the nearest of 255 colours, never the transparent index.
    render::TGifPalette Many;
    Many.Count(Ramp(256));
    Many.Finish();
    ASSERT_LE(Many.Colors().size(), 255u);
    for (int I = 0; I < 256; ++I) {
        const std::uint32_t Rgb =
            (std::uint32_t(I) << 16) | (std::uint32_t(255 - I) << 8) | (I / 2);
        const std::uint8_t Index = Many.IndexOf(Rgb);
        // With at most 255 colours the indices in use end at 254, which leaves 255 free for
        // transparency.
        ASSERT_LT(Index, 255);
        const std::uint32_t C = Many.Colors()[Index];
        EXPECT_NEAR(int(C >> 16), I, 4);
        EXPECT_NEAR(int((C >> 8) & 0xFF), 255 - I, 4);
        EXPECT_NEAR(int(C & 0xFF), I / 2, 4);
    }
}

TEST(ContactSheet, ShowsEveryFrameUpTo48ElseEvenlySpacedWithTheFirstAndTheLast) {
    for (const std::int32_t Frames : {1, 48, 49, 100, 1000}) {
        TStage S;
        // A single call with a count makes that many frames. The counts tried lie on both sides of
        // the limit of 48.
        S.Movie->Root()->ShowFrame(static_cast<std::uint16_t>(Frames));
        const std::vector<std::int32_t> Shown = render::SheetFrames(*S.Movie, TAnimationOptions{});
        ASSERT_EQ(Shown.size(), std::size_t(std::min(Frames, 48))) << Frames;
        EXPECT_EQ(Shown.front(), 0) << Frames;
        EXPECT_EQ(Shown.back(), Frames - 1) << Frames;
        for (std::size_t I = 1; I < Shown.size(); ++I) {
            EXPECT_GT(Shown[I], Shown[I - 1]) << Frames;
            // Evenly spaced: steps differ by at most one frame.
            if (I > 1) {
                // Each step is held against the first one. With 49 frames, 47 steps must cover a
                // distance of 48, so one step is 2 and the others are 1.
                EXPECT_LE(std::abs((Shown[I] - Shown[I - 1]) - (Shown[1] - Shown[0])), 1) << Frames;
            }
        }
    }
    TStage S;
    S.Movie->Root()->ShowFrame(10);
    TAnimationOptions Chosen;
    Chosen.SheetFrames = {10, 1, 5};
    // Frames are chosen counting from 1 and returned counting from 0, in the order given and not
    // sorted. With ten frames, 10 is the last valid choice and 11 throws.
    EXPECT_EQ(render::SheetFrames(*S.Movie, Chosen), (std::vector<std::int32_t>{9, 0, 4}));
    Chosen.SheetFrames = {11};
    EXPECT_THROW(render::SheetFrames(*S.Movie, Chosen), Exception);
}

TEST(RenderFrame, FillsTheCallersRowsAndLeavesTheirPaddingAlone) {
    TStage S;
    TFlashShape* Box = S.Movie->AddRectangle(0, 0, 60, 40);
    Box->SetSolidColor(10, 20, 30, 255);
    S.Movie->Root()->PlaceObject(Box, 1);
    S.Movie->Root()->ShowFrame();
    // Each row is 240 bytes of pixels and 16 of padding. The 0xAB fill differs from every channel
    // of the box, so a write into the padding would show.
    const std::size_t Stride = 60 * 4 + 16;
    std::vector<std::uint8_t> Buffer(Stride * 40, 0xAB);
    RenderFrame(*S.Movie, 0, TRenderOptions{}, Buffer.data(), Stride);
    for (std::size_t Y = 0; Y < 40; ++Y) {
        // The blue byte of the last pixel, at offset 238, shows that the row is filled to its end;
        // offset 240 is the first byte of padding.
        EXPECT_EQ(Buffer[Y * Stride + 59 * 4 + 2], 30) << Y;
        EXPECT_EQ(Buffer[Y * Stride + 60 * 4], 0xAB) << "padding of row " << Y;
    }
    // The movie has only frame 0, so 1 and -1 are both out of range. The last call has a stride
    // one byte too short for a row of 60 pixels.
    EXPECT_THROW(RenderFrame(*S.Movie, 1, TRenderOptions{}, Buffer.data(), Stride), Exception);
    EXPECT_THROW(RenderFrame(*S.Movie, -1, TRenderOptions{}, Buffer.data(), Stride), Exception);
    EXPECT_THROW(RenderFrame(*S.Movie, 0, TRenderOptions{}, Buffer.data(), 60 * 4 - 1), Exception);
}

// ---------------------------------------------------------------- read back

std::vector<std::uint8_t> Saved(const TFlashMovie& Movie) {
    // The bytes are copied by the string's length, so zero bytes in the file do not cut it short.
    std::ostringstream Out;
    Movie.SaveToStream(Out);
    const std::string S = Out.str();
    return std::vector<std::uint8_t>(S.begin(), S.end());
}

TEST(ReadMovie, EveryEffectReadBackDrawsTheSamePicturesAndSavesTheSameFile) {
    // Effects of each kind: whole block, masks (blinds, box), letters in nested
    // clips, snap effects framed by the static text.
    for (const char16_t* Name : {u"Fade", u"WindowBlind", u"Box", u"Drop", u"Snap_Wave"}) {
        TFlashMovie Movie(240, 120, 12);
        TTextEffectParam Param;
        Param.Movie = &Movie;
        Param.Text = u"Hi there";
        Param.Font.Size = 24;
        Param.InTime = Param.HoldTime = Param.OutTime = 0.5;
        TGPSizeF Size;
        const TTextEffectInfo Info = TKiroTextManager::FindEffect(std::u16string(Name));
        TFlashSprite* Effect =
            Info.EffectType == teSnap
                ? TKiroTextManager::MakeSnapEffect(Info.Id, Param, 0.25, 0.25, Size)
                : TKiroTextManager::MakeEffect(Info.Id, Param, Size);
        TFlashPlaceObject* Place = Movie.Root()->PlaceObject(Effect, 1);
        Place->SetTranslateEx(120, 60);
        // The root runs as long as the effect, and for at least one frame, so that there is always
        // something to compare.
        Movie.Root()->ShowFrame(static_cast<std::uint16_t>(std::max(1, Effect->GetFrameCount())));

        const std::vector<std::uint8_t> File = Saved(Movie);
        const std::unique_ptr<TFlashMovie> Back = ReadMovie(File);
        // Saving again must give the same bytes, which also covers what a picture cannot show.
        EXPECT_EQ(Saved(*Back), File) << "the movie read back is saved as the same file";
        // One rasterizer for each movie is kept through the loop, so its frames are asked for in
        // rising order, every third one.
        render::TRasterizer A(Movie, 1, false), B(*Back, 1, false);
        const std::int32_t Frames = TTimelinePlayer(*Movie.Root()).FrameCount();
        for (std::int32_t K = 0; K < Frames; K += 3) {
            const TPicture PA = A.Frame(K), PB = B.Frame(K);
            // Counts channel bytes, not pixels, that are more than 2 levels apart; not one is
            // allowed.
            int Differ = 0;
            for (std::size_t I = 0; I < PA.Rgba.size(); ++I)
                Differ += std::abs(PA.Rgba[I] - PB.Rgba[I]) > 2;
            EXPECT_EQ(Differ, 0) << std::string(Name,
                                                Name + std::char_traits<char16_t>::length(Name))
                                 << " frame " << K;
        }
    }
}

TEST(ReadMovie, RefusesWhatIsNotSuchAFile) {
    EXPECT_THROW(ReadMovie({}), Exception);
    // The header is plausible: a known signature, version 8 and a length of 9 that matches the
    // nine bytes given. The refusal must therefore come from the data ending before the frame rate
    // and frame count.
    EXPECT_THROW(ReadMovie({'F', 'W', 'S', 8, 9, 0, 0, 0, 0}), Exception);
    EXPECT_THROW(LoadMovie("/nonexistent/movie.swf"), Exception);
}

} // namespace
} // namespace kirotext
