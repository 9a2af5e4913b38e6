// Whole-text effects: the static text block animated as one object, through a
// mask, or by typing its first line.
//
// Every effect builds the same timeline: an in phase of N1 frames, a hold
// phase of N2 frames and an out phase of N3 frames, in a new result sprite.
// Formulas run in extended precision; positions, scales and angles reach the
// placements as 32-bit floats and frame counts as their low 16 bits.
#include "EffectMath.h"
#include "EffectParts.h"
#include "kirotext/KiroTextEffObj.h"

#include "MaskGeometry.h"
#include "kirotext/PolFunction.h"

#include <cstdint>
#include <vector>

namespace kirotext {

namespace {

// Alpha of frame I of an in phase of N frames: rnd(I / N * 255).
std::uint8_t FadeInAlpha(std::int32_t I, std::int32_t N) {
    return static_cast<std::uint8_t>(RoundHalfEven(Progress(I, N) * 255.0L));
}

// ------------------------------------------------------ fade, zoom, rotate

// What the in phase does to the block at depth 1 on frame I of N1, f = I / N1:
// fade it in (alpha rnd(f * 255)), scale it to ScaleFrom + ScaleSlope * f,
// turn it by I * 360 / N1 degrees.
struct TInProfile {
    bool FadesIn;
    bool Scales;
    long double ScaleFrom;
    long double ScaleSlope;
    bool Turns;
};

constexpr TInProfile kFadeIn{true, false, 0.0L, 0.0L, false};
// From nearly twice the natural size down to it: 2 - f.
constexpr TInProfile kZoomOut{true, true, 2.0L, -1.0L, false};
// From a tiny size up to the natural one while making one full turn: f.
constexpr TInProfile kRotateIn{false, true, 0.0L, 1.0L, true};

// The hold frames show what the in phase left at depth 1; then it leaves and
// a copy placed above everything fades out.
void HoldThenFadeOut(TTextEffectObject& E, TFlashSprite* Result, TFlashVisualObject* Block) {
    ShowFrameEx(Result, FrameCount16(E.GetFrameCount2(), "the hold phase"));
    Result->RemoveObject(1);
    E.FadeOut(Result, Block, E.GetFrameCount3());
}

TFlashSprite* TransformIn(TTextEffectObject& E, TGPSizeF& Size, const TInProfile& Profile) {
    const auto [Result, Block] = Start(E, Size);
    const std::int32_t N1 = E.GetFrameCount1();
    for (std::int32_t I = 1; I <= N1; ++I) {
        TFlashPlaceObject* Place = Result->PlaceObject(Block, 1);
        if (Profile.FadesIn)
            SetAlpha(Place, FadeInAlpha(I, N1));
        if (Profile.Scales) {
            const auto Scale =
                static_cast<float>(Profile.ScaleFrom + Profile.ScaleSlope * Progress(I, N1));
            Place->SetScale(Scale, Scale);
        }
        if (Profile.Turns) {
            // The whole-degree product is exact; only the division rounds.
            const long double Degrees = static_cast<long double>(std::int64_t{I} * 360) / N1;
            Place->SetRotate(static_cast<float>(Degrees));
        }
        Place->SetRemoveDepth(I > 1);
        Result->ShowFrame(1);
    }
    HoldThenFadeOut(E, Result, Block);
    return Result;
}

// ------------------------------------------------------------------ fly

// N frames of the block sliding at Depth: each frame takes the placement of
// the frame before away and places the block anew at x = X(I).
template <class TXOfFrame>
void Slide(TFlashSprite* Result, TFlashVisualObject* Block, std::uint16_t Depth, std::int32_t N,
           TXOfFrame X) {
    for (std::int32_t I = 1; I <= N; ++I) {
        if (I > 1)
            Result->RemoveObject(Depth);
        TFlashPlaceObject* Place = Result->PlaceObject(Block, Depth);
        Place->SetTranslateEx(static_cast<float>(X(I)), 0.0f);
        Result->ShowFrame(1);
    }
}

// Direction +1 flies in from the left and on to the right; -1 is its mirror
// image. The travel D is half the stage plus half the block, so a sprite
// placed at the stage's centre brings the block in from just beyond one side
// and takes it out to just beyond the other. Negation is exact, so the mirror
// positions D + (-D * I) / N1 and (-D * I) / N3 come out to the last bit.
TFlashSprite* Fly(TTextEffectObject& E, TGPSizeF& Size, long double Direction) {
    const auto [Result, Block] = Start(E, Size);
    const double D = E.GetMovie()->GetWidth() / 2.0L + Size.Width / 2.0L;
    const std::int32_t N1 = E.GetFrameCount1();
    Slide(Result, Block, 1, N1,
          [&](std::int32_t I) { return Direction * (I * static_cast<long double>(D) / N1 - D); });
    ShowFrameEx(Result, FrameCount16(E.GetFrameCount2(), "the hold phase"));
    Result->RemoveObject(1);
    const std::int32_t N3 = E.GetFrameCount3();
    Slide(Result, Block, 2, N3,
          [&](std::int32_t I) { return Direction * (I * static_cast<long double>(D) / N3); });
    return Result;
}

// ---------------------------------------------------------------- unite

// The axis two copies travel along. The near copy (above or to the left)
// travels NearFactor block sizes along the axis, the far copy one stage size.
struct TUniteAxis {
    bool Vertical;
    long double NearFactor;
};

constexpr TUniteAxis kUniteH{false, 1.0L}; // one block width
constexpr TUniteAxis kUniteV{true, 2.0L};  // two block heights

TFlashPlaceObject* PlaceCopy(TFlashSprite* Result, TFlashVisualObject* Block, std::uint16_t Depth,
                             bool Replaces, const TUniteAxis& Axis, long double Offset) {
    TFlashPlaceObject* Place = Result->PlaceObject(Block, Depth);
    Place->SetRemoveDepth(Replaces);
    const auto V = static_cast<float>(Offset);
    Place->SetTranslateEx(Axis.Vertical ? 0.0f : V, Axis.Vertical ? V : 0.0f);
    return Place;
}

// A copy's offset on frame I as a part of its phase of N frames: A / N, where
// A runs from -N to 0 (near copy in), N to 0 (far copy in), 0 to -N and 0 to N (out).
long double Offset(std::int64_t A, std::int32_t N) { return static_cast<long double>(A) / N; }

TFlashSprite* Unite(TTextEffectObject& E, TGPSizeF& Size, const TUniteAxis& Axis) {
    const auto [Result, Block] = Start(E, Size);
    const long double BlockSize = Axis.Vertical ? Size.Height : Size.Width;
    TFlashMovie* Movie = E.GetMovie();
    auto StageSize = [&] { return Axis.Vertical ? Movie->GetHeight() : Movie->GetWidth(); };

    // In: the copies at depths 1 (near) and 2 (far) meet at the block's place.
    const std::int32_t N1 = E.GetFrameCount1();
    for (std::int32_t I = 1; I <= N1; ++I) {
        PlaceCopy(Result, Block, 1, I > 1, Axis, Offset(I - N1, N1) * BlockSize * Axis.NearFactor);
        PlaceCopy(Result, Block, 2, I > 1, Axis, Offset(N1 - I, N1) * StageSize());
        Result->ShowFrame(1);
    }
    // Hold: the near copy alone.
    Result->RemoveObject(2);
    ShowFrameEx(Result, FrameCount16(E.GetFrameCount2(), "the hold phase"));
    Result->RemoveObject(1);
    // Out: copies at depths 3 (near) and 4 (far) part and fade to alpha 0.
    const std::int32_t N3 = E.GetFrameCount3();
    for (std::int32_t I = 1; I <= N3; ++I) {
        TFlashPlaceObject* Near =
            PlaceCopy(Result, Block, 3, I > 1, Axis, Offset(-I, N3) * BlockSize * Axis.NearFactor);
        SetAlphaStep(Near, 255, 0, N3, I);
        TFlashPlaceObject* Far =
            PlaceCopy(Result, Block, 4, I > 1, Axis, Offset(I, N3) * StageSize());
        SetAlphaStep(Far, 255, 0, N3, I);
        Result->ShowFrame(1);
    }
    return Result;
}

// ---------------------------------------------------------------- masks

// A rectangle that serves only as a mask.
TFlashShape* MaskRectangle(TFlashMovie* Movie, const TRectI& R) {
    TFlashShape* Shape = Movie->AddRectangle(R.Left, R.Top, R.Right, R.Bottom);
    Shape->SetSolidColor(255, 0, 0, 0);
    return Shape;
}

// A blind sprite of N frames: four strips of the one rectangle Strip tile the
// block from top to bottom, each growing (opening) or shrinking (closing) from
// its top edge; on frame I each covers I / N of its height, or 1 - I / N.
TFlashSprite* MakeBlind(TFlashMovie* Movie, TFlashShape* Strip, float W, float H, std::int32_t N,
                        bool Closing) {
    TFlashSprite* Blind = Movie->AddSprite(nullptr);
    for (std::int32_t I = 1; I <= N; ++I) {
        const long double Height = Closing ? 1.0L - Progress(I, N) : Progress(I, N);
        for (std::uint16_t K = 0; K <= 3; ++K) {
            TFlashPlaceObject* Place = Blind->PlaceObject(Strip, K);
            Place->SetTranslateEx(
                static_cast<float>(-W / 2.0L),
                static_cast<float>(K * static_cast<long double>(H) / 4.0L - H / 2.0L));
            Place->SetScale(1.0f, static_cast<float>(Height));
            Place->SetRemoveDepth(I > 1);
        }
        Blind->ShowFrame(1);
    }
    return Blind;
}

} // namespace

TFlashSprite* TTextEffectObject::None(TGPSizeF& Size) {
    const auto [Result, Block] = Start(*this, Size);
    Result->PlaceObject(Block, 1);
    // All frames at once: the sum of the three counts (a negative count takes
    // its part away, as its low 16 bits do modulo 65536).
    const std::uint16_t Frames =
        FrameCount16(std::int64_t{GetFrameCount1()} + GetFrameCount2() + GetFrameCount3(),
                     "the effect (its in, hold and out phases)");
    Result->ShowFrame(Frames);
    return Result;
}

TFlashSprite* TTextEffectObject::Fade(TGPSizeF& Size) { return TransformIn(*this, Size, kFadeIn); }

TFlashSprite* TTextEffectObject::ZoomOut(TGPSizeF& Size) {
    return TransformIn(*this, Size, kZoomOut);
}

TFlashSprite* TTextEffectObject::Rotate(TGPSizeF& Size) {
    return TransformIn(*this, Size, kRotateIn);
}

TFlashSprite* TTextEffectObject::FlyFromLeft(TGPSizeF& Size) { return Fly(*this, Size, 1.0L); }

TFlashSprite* TTextEffectObject::FlyFromRight(TGPSizeF& Size) { return Fly(*this, Size, -1.0L); }

TFlashSprite* TTextEffectObject::UniteH(TGPSizeF& Size) { return Unite(*this, Size, kUniteH); }

TFlashSprite* TTextEffectObject::UniteV(TGPSizeF& Size) { return Unite(*this, Size, kUniteV); }

TFlashSprite* TTextEffectObject::WindowBlind(TGPSizeF& Size) {
    TFlashMovie* Movie = GetMovie();
    const auto [Result, Block] = Start(*this, Size);
    const float W = Size.Width, H = Size.Height;
    // One rectangle serves every strip of both blinds.
    TFlashShape* Strip = MaskRectangle(Movie, BlindStripRect(W, H));

    // In: the block seen through the opening blind, which plays its own frames
    // while the result sprite shows the whole phase in one call.
    const std::int32_t N1 = GetFrameCount1();
    TFlashSprite* Opening = MakeBlind(Movie, Strip, W, H, N1, false);
    Result->PlaceObject(Block, Opening, 1);
    Result->ShowFrame(FrameCount16(N1, "the in phase"));
    // Hold: the block without mask.
    Result->RemoveObject(1);
    Result->PlaceObject(Block, 2);
    ShowFrameEx(Result, FrameCount16(GetFrameCount2(), "the hold phase"));
    Result->RemoveObject(2);
    // Out: the block seen through the closing blind.
    const std::int32_t N3 = GetFrameCount3();
    TFlashSprite* Closing = MakeBlind(Movie, Strip, W, H, N3, true);
    Result->PlaceObject(Block, Closing, 3);
    ShowFrameEx(Result, FrameCount16(N3, "the out phase"));
    return Result;
}

TFlashSprite* TTextEffectObject::Box(TGPSizeF& Size) {
    TFlashMovie* Movie = GetMovie();
    const auto [Result, Block] = Start(*this, Size);
    const float W = Size.Width, H = Size.Height;

    // In: each frame a new frame mask, the block's rectangle with a centred
    // hole of 1 - f its size, so the seen ring widens towards the centre.
    const std::int32_t N1 = GetFrameCount1();
    for (std::int32_t I = 1; I <= N1; ++I) {
        TFlashShape* Frame = MaskRectangle(Movie, CentredRect(W, H));
        const TMaskHole Hole = BoxHole(W, H, Progress(I, N1));
        Frame->Edges().MoveTo(Hole.X, Hole.Y);
        Frame->Edges().MakeRectangle(Hole.Width, Hole.Height);
        Result->RemoveObject(1);
        Result->PlaceObject(Block, Frame, 1);
        Result->ShowFrame(1);
    }
    // Hold: the last frame mask has an empty hole and shows the whole block.
    ShowFrameEx(Result, FrameCount16(GetFrameCount2(), "the hold phase"));
    Result->RemoveObject(1);
    // Out: the block seen through its rectangle shrinking about the centre.
    TFlashShape* Whole = MaskRectangle(Movie, CentredRect(W, H));
    TFlashSprite* Shrink = Movie->AddSprite(nullptr);
    const std::int32_t N3 = GetFrameCount3();
    for (std::int32_t I = 1; I <= N3; ++I) {
        TFlashPlaceObject* Place = Shrink->PlaceObject(Whole, 1);
        const auto Scale = static_cast<float>(1.0L - Progress(I, N3));
        Place->SetScale(Scale, Scale);
        Place->SetRemoveDepth(I > 1);
        Shrink->ShowFrame(1);
    }
    Result->PlaceObject(Block, Shrink, 1);
    ShowFrameEx(Result, FrameCount16(N3, "the out phase"));
    return Result;
}

TFlashSprite* TTextEffectObject::TypeWriter(TGPSizeF& Size) {
    CheckCharacterLimit(1); // a partial line per letter
    TFlashFont* Font = AddFlashFont();
    // Raises for a text without a line: no sprite made yet.
    const WideString Line = AnsiToWide(TextLines()[0]);
    const TPoint Extent = Font->GetTextExtentPointW(Line);
    Size.Width = static_cast<float>(TwipsToPixels(Extent.X));
    Size.Height = static_cast<float>(TwipsToPixels(Extent.Y));
    const float Wl = Size.Width;
    const float Hl = Size.Height;

    // Partial line K: the first K + 1 characters and the padding, left-aligned
    // at its own origin.
    const std::size_t L = Line.size();
    const WideString Pad = AnsiToWide(Space(2));
    const recRGBA Color = SWFRGBA(FParam.Font.Color, 255);
    std::vector<TFlashText*> Partial(L);
    WideString Typed; // one buffer for every partial line's text
    Typed.reserve(L + Pad.size());
    for (std::size_t K = 0; K < L; ++K) {
        Typed.assign(Line, 0, K + 1);
        Typed += Pad;
        Partial[K] = GetMovie()->AddTextW(Typed, Color, Font, TPoint{0, 0}, 0);
        // The blanks after the typed characters pad them: no bar runs ahead.
        Partial[K]->SetPadding(0, Pad.size());
    }

    // Frames per partial line: the in phase cut into one share per character.
    const std::vector<std::int64_t> Frames = ProductShareSchedule(GetFrameCount1(), L);

    TFlashSprite* Result = GetMovie()->AddSprite(nullptr);
    for (std::size_t K = 0; K < L; ++K) {
        TFlashPlaceObject* Place = Result->PlaceObject(Partial[K], 1);
        // Every partial line starts at the left edge of the centred full line.
        Place->SetTranslateEx(static_cast<float>(-Wl / 2.0L), static_cast<float>(-Hl / 2.0L));
        Place->SetRemoveDepth(K > 0);
        // A share of 0 adds no frame: the next partial line replaces this one
        // within the same frame.
        ShowFrameEx(Result, FrameCount16(Frames[K], "the in phase"));
    }
    ShowFrameEx(Result, FrameCount16(GetFrameCount2(), "the hold phase"));
    Result->RemoveObject(1);
    // Out: the whole static block takes the typed line's place and fades out.
    TFlashVisualObject* Block = MakeStaticText(Size);
    FadeOut(Result, Block, GetFrameCount3());
    return Result;
}

} // namespace kirotext
