// Timeline lowering: a timeline of the movie model as the control tags of a
// file. What each frame shows comes from the timeline player; a frame's tags
// are the difference between what the player shows on it and on the frame
// before, depth by depth:
//   - a depth that did not change gets nothing;
//   - a new instance is a placement with its matrix, and its colour transform
//     when that is not the identity;
//   - the same instance with another matrix or colour transform is a modify
//     carrying only what changed;
//   - another object (or a clip started again) at the same depth is a remove
//     and a placement; an instance gone is a remove.
// A text or shape has no frames of its own, so a new instance of the same one
// at a depth looks exactly as the old one moved: it is written as the old
// instance modified. Characters are still model objects here; the dictionary
// gives them their ids when the tags are written.
#pragma once

#include "kirotext/KiroFlash.h"
#include "swf/SwfRecords.h"

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace kirotext {

// A character of the file: an object, or an object seen through a mask (a
// wrapper sprite holding both).
struct TCharacterKey {
    const TFlashVisualObject* Object = nullptr;
    const TFlashVisualObject* Mask = nullptr;
    friend auto operator<=>(const TCharacterKey&, const TCharacterKey&) = default;
};

// One control tag of a lowered timeline.
struct TTimelineTag {
    enum class TKind : std::uint8_t { Place, Modify, Remove, Stop, StopAll, ShowFrame };
    TKind Kind = TKind::ShowFrame;
    std::uint16_t Depth = 0;                               // Place, Modify, Remove
    TCharacterKey Character;                               // Place
    std::optional<swf::TSwfMatrix> Matrix;                 // Place (always), Modify
    std::optional<swf::TSwfColorTransform> ColorTransform; // Place, Modify
    std::optional<std::uint16_t> ClipDepth;                // Place of a mask
    std::uint32_t Repeat = 1;                              // ShowFrame: frames in a row
};

struct TLoweredTimeline {
    std::vector<TTimelineTag> Tags;
    std::int32_t FrameCount = 0;
    std::vector<TCharacterKey> Uses; // characters placed, in first-use order
};

// The frames of Sprite as the player plays them (a sprite that shows no
// frame plays one); records after the last shown frame never play.
TLoweredTimeline LowerTimeline(const TFlashSprite& Sprite);

// The one frame of a wrapper: the mask at depth 1 clipping depth 2, the
// object at depth 2, both untransformed.
TLoweredTimeline LowerWrapper(const TCharacterKey& Wrapper);

// The control tags of a lowered timeline, characters numbered by IdOf.
swf::TBytes ControlTags(const TLoweredTimeline& Timeline,
                        const std::function<std::uint16_t(const TCharacterKey&)>& IdOf);

} // namespace kirotext
