// The timeline player: the one place that says what any frame of a movie shows.
//
// How a timeline plays (the rules every output follows):
//
// 1. A timeline is a list of frame blocks. Frame k shows the state after the
//    records of every block that starts at or before k, run in order. A block
//    that stands for several frames (ShowFrame(3)) shows the same state on each.
//    A sprite that shows no frame plays one frame: the state after its open
//    records. Records after a timeline's last shown frame are never run.
// 2. Records run on a display list, one entry per depth:
//    - a new placement on an empty depth creates an instance, started on this frame;
//    - a new placement on an occupied depth is ignored;
//    - a replacing placement of the same object and mask modifies the instance:
//      it takes the new transform and alpha and keeps playing;
//    - a replacing placement of another object removes the instance and starts
//      a new one on this frame;
//    - a removal empties the depth (an empty depth stays empty).
// 3. A movie clip starts at its own frame 0 on the frame it is placed and moves
//    on one frame per frame of its parent. It holds on the first frame that has
//    a stop action once it reaches it; a clip without a stop action loops, and
//    each loop starts its children again. A modify keeps the clip playing; a
//    removal and a new placement start it again.
// 4. A stop-all action stops its own timeline and freezes every clip standing
//    below it, however deep, on the frame they show when it runs.
// 5. A placement with a mask shows its object only where the mask's fill covers
//    it (the mask's alpha does not matter). Object and mask start together and
//    both play on while the placement stands. Masks inside a mask are ignored;
//    masks on the way down clip together.
// 6. The transform of a placement is held as a file holds it: the 2x2 part in
//    16.16 fixed point, the translation in twips; its alpha A acts as the
//    multiplier round(A * 256 / 255) / 256. Nested transforms compose and
//    alphas multiply.
#pragma once

#include "kirotext/KiroFlash.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kirotext {

// A placement's transform as the file holds it:
//   x' = ScaleX * x + RotateSkew1 * y + TranslateX
//   y' = RotateSkew0 * x + ScaleY * y + TranslateY
// with the four factors in 16.16 fixed point and the translation in twips.
struct TPlaceMatrix {
    std::int32_t ScaleX = 1 << 16;
    std::int32_t RotateSkew0 = 0;
    std::int32_t RotateSkew1 = 0;
    std::int32_t ScaleY = 1 << 16;
    std::int32_t TranslateX = 0;
    std::int32_t TranslateY = 0;
    friend bool operator==(const TPlaceMatrix&, const TPlaceMatrix&) = default;
};

// V rounded half to even (the default rounding) to a whole number, for
// |V| < 2^31: the one rounding of a placement's float values into the file's
// twips and 16.16 units (a float times 20 or 65536 is exact in a double).
inline std::int32_t RoundWithin31(double V) {
#if defined(__SSE2__)
    return _mm_cvtsd_si32(_mm_set_sd(V)); // what lrint does, without the call
#else
    return static_cast<std::int32_t>(std::lrint(V));
#endif
}

// PlacementMatrix of any placement.
TPlaceMatrix AnyPlacementMatrix(const TFlashPlaceObject& Place);

// PlacementMatrix where it takes one rounding per value: a placement without
// a turn whose four values are well in range (most often); false, M left as
// it was, otherwise.
inline bool QuickPlacementMatrix(const TFlashPlaceObject& Place, TPlaceMatrix& M) {
    if (Place.HasRotate())
        return false;
    // No turn: the scales times cos 0 = 1 and sin 0 = 0, in exact arithmetic.
    const double SX = static_cast<double>(Place.ScaleX()) * 65536;
    const double SY = static_cast<double>(Place.ScaleY()) * 65536;
    const double TX = static_cast<double>(Place.TranslateX()) * 20;
    const double TY = static_cast<double>(Place.TranslateY()) * 20;
    constexpr double kLimit = (1 << 30) - 1;
    if (!(std::fabs(SX) <= kLimit && std::fabs(SY) <= kLimit && std::fabs(TX) <= kLimit &&
          std::fabs(TY) <= kLimit))
        return false;
    M.ScaleX = RoundWithin31(SX);
    M.ScaleY = RoundWithin31(SY);
    M.TranslateX = RoundWithin31(TX);
    M.TranslateY = RoundWithin31(TY);
    return true;
}

// Scale, then rotation (positive degrees clockwise on the y-down screen), then
// translation, rounded half to even into the file's units. Raises Exception
// when a value is not finite or does not fit 31 bits.
inline TPlaceMatrix PlacementMatrix(const TFlashPlaceObject& Place) {
    TPlaceMatrix M;
    if (QuickPlacementMatrix(Place, M))
        return M;
    return AnyPlacementMatrix(Place);
}

// The alpha multiplier of alpha A in 1/256: round(A * 256 / 255); 255 gives 256.
// A * 256 / 255 is never half-way between two integers (512 A is even, 255
// odd), so rounding half up, in integers, is the rounding.
inline constexpr std::array<std::int32_t, 256> kAlphaMultipliers = [] {
    std::array<std::int32_t, 256> M{};
    for (int A = 0; A < 256; ++A)
        M[static_cast<std::size_t>(A)] = (512 * A + 255) / 510;
    return M;
}();
inline std::int32_t AlphaMultiplier(std::uint8_t Alpha) { return kAlphaMultipliers[Alpha]; }

// An affine map in pixels: x' = A x + C y + TX, y' = B x + D y + TY.
struct TAffine {
    double A = 1, B = 0, C = 0, D = 1, TX = 0, TY = 0;
    static TAffine Of(const TPlaceMatrix& M);
    // This map after Inner: (this * Inner)(p) = this(Inner(p)).
    TAffine operator*(const TAffine& Inner) const;
    friend bool operator==(const TAffine&, const TAffine&) = default;
};

// Frames a timeline plays: the frames shown, or 1 when it shows none.
inline std::int32_t PlayedFrames(const TFlashSprite& Sprite) {
    return Sprite.Blocks().empty() ? 1 : Sprite.GetFrameCount();
}

// Rule 2 for one record: what stands at the record's depth (Item.Place null:
// nothing) after it runs on frame Frame. True when the record modified the
// instance standing there (the same object and mask, its start frame kept).
inline bool RunRecord(TDisplayItem& Item, const TTimelineRecord& R, std::int32_t Frame) {
    if (R.Kind == TTimelineRecord::TKind::Remove) {
        Item.Place = nullptr;
    } else if (!Item.Place) {
        Item = TDisplayItem{R.Place, Frame};
    } else if (R.Place->RemoveDepth()) {
        const bool Same =
            Item.Place->Object() == R.Place->Object() && Item.Place->Mask() == R.Place->Mask();
        Item = TDisplayItem{R.Place, Same ? Item.StartFrame : Frame};
        return Same;
    }
    return false;
}

// What stands at one depth, as an entry of a display list held as a vector
// in depth order (depths are few and mostly small: no tree is needed).
struct TDepthItem {
    std::uint16_t Depth;
    TDisplayItem Item;
};
using TDepthList = std::vector<TDepthItem>;

// Steps one timeline's recorded frames (rules 1 and 2).
class TTimelinePlayer {
public:
    explicit TTimelinePlayer(const TFlashSprite& Sprite);

    // Frames the timeline plays: the frames shown, or 1 when it shows none.
    std::int32_t FrameCount() const { return FFrameCount; }
    // What stands on each depth during frame Frame (0 <= Frame < FrameCount()),
    // in depth order. Stepping forward runs only the records in between; going
    // back replays.
    const TDepthList& SeekItems(std::int32_t Frame);
    // The same as a map from depth to item, as it stands until the next seek.
    const TDisplayList& Seek(std::int32_t Frame);
    // The actions run on entering frame Frame (nullptr when none): a block's
    // actions belong to its first frame.
    const TFlashActionScript* ActionsAt(std::int32_t Frame) const;
    // The first frame with a stop action (a stop-all included), or -1.
    std::int32_t FirstStopFrame() const { return FFirstStop; }

    // The frame a clip of this timeline shows Ticks frames after it was placed
    // (rule 3): the first stop frame once reached, otherwise looping.
    std::int32_t ClipFrameAfter(std::int64_t Ticks) const;

private:
    const TFlashSprite* FSprite;
    std::int32_t FFrameCount;
    std::int32_t FFirstStop = -1;
    std::vector<std::int32_t> FBlockStart; // first frame of each closed block
    std::size_t FNextBlock = 0;            // blocks run so far
    std::int32_t FFrame = -1;              // frame FList shows (-1: none yet)
    TDepthList FList;
    std::size_t FHoles = 0; // entries of FList emptied while records run
    TDisplayList FMap;      // FList as Seek gives it
};

// One step of the path from the root to an instance: the depth, whether the
// step goes into the mask of a masked placement, and the frame of the parent
// timeline on which the instance was created. A path names one instance for
// as long as it stands, so outputs can follow it from frame to frame.
struct TPathStep {
    std::uint16_t Depth = 0;
    bool InMask = false;
    std::int32_t StartFrame = 0;
    friend bool operator==(const TPathStep&, const TPathStep&) = default;
    friend auto operator<=>(const TPathStep&, const TPathStep&) = default;
};

// A text or a shape as a frame shows it.
struct TFlatItem {
    const TFlashVisualObject* Object = nullptr; // a TFlashText or a TFlashShape
    TAffine World;                              // object pixels to stage pixels
    double Alpha = 1;                           // product of the multipliers, 0..1
    std::vector<std::uint32_t> Masks;           // indices in TFlatFrame::Masks; all clip it
    std::vector<TPathStep> Path;                // the instance, from the root down
};

// What a mask covers: the union of its items' fills (their alpha and masks do
// not matter).
struct TFlatMask {
    std::vector<TFlatItem> Items;
    std::vector<TPathStep> Path; // the masked placement this mask belongs to
};

// One root frame, flattened: every text and shape in paint order (back to front).
struct TFlatFrame {
    std::vector<TFlatItem> Items;
    std::vector<TFlatMask> Masks;
};

// Plays a whole movie: frame after frame of the root, nested clips advanced as
// rules 3 and 4 say. It keeps each timeline's place between calls, so asking
// for the frames in order costs only the records in between.
class TMoviePlayer {
public:
    explicit TMoviePlayer(const TFlashMovie& Movie);
    ~TMoviePlayer();
    TMoviePlayer(const TMoviePlayer&) = delete;
    TMoviePlayer& operator=(const TMoviePlayer&) = delete;

    // Frames the root plays.
    std::int32_t FrameCount() const;
    // Frame Frame (0-based, below FrameCount()) as a player shows it.
    TFlatFrame Frame(std::int32_t Frame);

private:
    class TState;
    std::unique_ptr<TState> FState;
};

// One frame of a movie, as TMoviePlayer(Movie).Frame(Frame).
TFlatFrame FlattenFrame(const TFlashMovie& Movie, std::int32_t Frame);

// The glyphs of a text laid out as the file draws them, in twips of the text's
// own space: the left edge, top, baseline and bottom, and each glyph's code and
// pen position. A surrogate pair is one glyph drawn with the code of its high
// surrogate.
struct TTextLayout {
    struct TGlyph {
        char16_t Code;
        std::int64_t X;       // the glyph's origin: the left edge plus the pen before it
        std::int64_t Advance; // to the next glyph
        // Whether the glyph draws its font's bars (TFlashFont::Bars: underline,
        // strike-out); the blanks that pad a line (TFlashText::IsPadding) draw
        // none, with the same advance.
        bool Bars = true;
    };
    std::int64_t Left = 0, Top = 0, Baseline = 0, Bottom = 0, Width = 0;
    std::vector<TGlyph> Glyphs;
};
// Raises Exception for an alignment code other than 0, 1 and 2, or a position
// that does not fit 31 bits of twips.
TTextLayout LayoutText(const TFlashText& Text);

} // namespace kirotext
