// Timeline lowering: a timeline of the movie model as the control tags of a
// file. What each frame shows comes from the timeline player's rules; a
// frame's tags are the difference between what the player shows on it and on
// the frame before, depth by depth (only a depth the frame's records touch
// can differ):
//   - a depth that did not change gets nothing;
//   - a new instance is a placement with its matrix, and its colour transform
//     when that is not the identity;
//   - the same instance with another matrix or colour transform is a modify
//     carrying only what changed;
//   - another object (or a clip started again) at the same depth is a remove
//     and a placement; an instance gone is a remove.
// A text or shape has no frames of its own, so a new instance of the same one
// at a depth looks exactly as the old one moved: it is written as the old
// instance modified. The tags are written as the frames are compared; the
// characters they place get their ids once the dictionary has numbered them.
#pragma once

#include "kirotext/KiroFlash.h"
#include "swf/SwfRecords.h"

#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kirotext {

class TSpriteOffsets;

// A character of the file: an object, or an object seen through a mask (a
// wrapper sprite holding both).
struct TCharacterKey {
    const TFlashVisualObject* Object = nullptr;
    const TFlashVisualObject* Mask = nullptr;
    friend auto operator<=>(const TCharacterKey&, const TCharacterKey&) = default;
};

// A hash of a character key, for the tables that find characters by key.
inline std::size_t HashOf(const TCharacterKey& Character) {
    const auto Object = reinterpret_cast<std::uintptr_t>(Character.Object);
    const auto Mask = reinterpret_cast<std::uintptr_t>(Character.Mask);
    const std::uint64_t H = (Object ^ (Mask * 0x9E3779B97F4A7C15u)) * 0xBF58476D1CE4E5B9u;
    return static_cast<std::size_t>(H ^ (H >> 31));
}

// A lowered timeline: its control tags as they go into the file, written as
// the frames are compared, with each placed character's id left open until
// the dictionary has numbered the characters (ids come after the timelines
// that place them have been lowered).
struct TLoweredTimeline {
    swf::TBytes Tags;
    std::int32_t FrameCount = 0;
    std::vector<TCharacterKey> Uses; // characters placed, in first-use order
    // Where the tags hold a character id still open, and which use it is.
    struct TIdSlot {
        std::size_t Offset;
        std::uint32_t Use;
    };
    std::vector<TIdSlot> IdSlots;
};

// The frames of Sprite as the player plays them (a sprite that shows no
// frame plays one); records after the last shown frame never play. With
// Offsets, the translations are written as they say (SwfSharing.h).
TLoweredTimeline LowerTimeline(const TFlashSprite& Sprite, const TSpriteOffsets* Offsets = nullptr);

// The one frame of a wrapper: the mask at depth 1 clipping depth 2, the
// object at depth 2, both untransformed.
TLoweredTimeline LowerWrapper(const TCharacterKey& Wrapper);

// Writes into Tags, at each of Slots, the id of its use: Ids[Use].
void PutIds(swf::TBytes& Tags, std::span<const TLoweredTimeline::TIdSlot> Slots,
            std::span<const std::uint16_t> Ids);

// The tags and id slots of a timeline lowered from blocks Was, for blocks Now
// that differ from them only in the frames each shows: the same tags with,
// after each block's own, as many ShowFrames as its Now block shows, and the
// id slots moved with them. Was and Now are as many closed blocks, none
// showing 0 frames. None when Tags do not end each block's own tags with as
// many ShowFrames as its Was block shows, up to the last block whose frames
// differ (the tags beyond it are taken as they are).
std::optional<TLoweredTimeline> Reframed(const swf::TBytes& Tags,
                                         std::span<const TLoweredTimeline::TIdSlot> Slots,
                                         std::span<const TFrameBlock> Was,
                                         std::span<const TFrameBlock> Now);

// The control tags of a lowered timeline, Ids[I] the id of its Uses[I],
// taken out of Timeline.
swf::TBytes ControlTags(TLoweredTimeline& Timeline, const std::vector<std::uint16_t>& Ids);

} // namespace kirotext
