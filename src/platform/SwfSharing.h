// Smaller files for the same pictures: clips that differ only in where they
// stand share one definition.
//
// A letter clip places its letter at the letter's own x on every frame, so
// clips that play the same motion still differ in every placement. Two steps
// make them one:
//
// 1. Offsets. A translation that every placement inside a sprite has in
//    common (x and y apart, in twips) moves out of the sprite into the
//    placements of the sprite: the sprite's placements are written with that
//    part taken off, and its parents' placements of it with the part added.
//    This is done only where what a player draws stays exactly the same: the
//    sprite stands where every timeline above it has the identity as its 2x2
//    part (every placement of the sprite, and of each timeline above it, is a
//    pure translation), it takes no part in a masked placement, and every
//    translation involved stays within 2^22 twips, so that a player adds the
//    integer twips of nested translations exactly in its float arithmetic
//    (whose 24-bit mantissa holds every sum written). The world transform of
//    every drawn item is then the same integer twips as before.
// 2. Shared definitions. Sprites whose written definitions are then identical
//    (frame count and control tags, ids filled in) play identically: one
//    definition id stands for all of them.
#pragma once

#include "kirotext/KiroFlash.h"
#include "swf/SwfRecords.h"

#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kirotext {

// The translation, in twips, moved out of each sprite of a movie (step 1).
class TSpriteOffsets {
public:
    struct TOffset {
        std::int32_t X = 0, Y = 0;
    };

    // Works the offsets out from the movie's timelines as they stand.
    explicit TSpriteOffsets(const TFlashMovie& Movie);

    // The translation moved out of Object's placements: (0, 0) for anything
    // but a sprite whose placements share one.
    TOffset Of(const TFlashVisualObject* Object) const;

    // Matrix, worked out from placement P of Timeline, as the file holds it:
    // with the offset of what P places added and Timeline's own taken off.
    void Shift(const TFlashSprite& Timeline, const TFlashPlaceObject& P,
               swf::TSwfMatrix& Matrix) const {
        const TOffset Inner = Of(P.Object()), Own = Of(&Timeline);
        Matrix.TranslateX += Inner.X - Own.X;
        Matrix.TranslateY += Inner.Y - Own.Y;
    }

private:
    const TFlashMovie& FMovie;
    std::vector<TOffset> FOffsets; // by creation index; empty when no sprite has one
};

// Sprite definitions by what they hold (step 2): the first character of each
// different definition.
class TSharedDefinitions {
public:
    // The first character remembered with the same frame count and tags as
    // character Index, or Index itself, remembered, when it is the first.
    // TagsOf(I) gives the tags of a character remembered earlier.
    std::size_t FirstOf(std::size_t Index, std::int32_t Frames, const swf::TBytes& Tags,
                        const std::function<const swf::TBytes&(std::size_t)>& TagsOf) {
        const std::size_t Hash = std::hash<std::string_view>{}(std::string_view(
                                     reinterpret_cast<const char*>(Tags.data()), Tags.size())) ^
                                 std::hash<std::int32_t>{}(Frames);
        auto [It, End] = FByHash.equal_range(Hash);
        for (; It != End; ++It)
            if (It->second.Frames == Frames && TagsOf(It->second.Index) == Tags)
                return It->second.Index;
        FByHash.emplace(Hash, TEntry{Frames, Index});
        return Index;
    }

private:
    struct TEntry {
        std::int32_t Frames;
        std::size_t Index;
    };
    std::unordered_multimap<std::size_t, TEntry> FByHash;
};

} // namespace kirotext
