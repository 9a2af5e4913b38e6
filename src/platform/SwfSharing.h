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
//    translation involved stays within 2^21 twips, so that a player adds the
//    integer twips of nested translations exactly in its float arithmetic
//    (every value written stays below 2^23, inside a float's 24-bit
//    mantissa). The world transform of every drawn item is then the same
//    integer twips as before.
// 2. Shared definitions. Sprites that are then written the same (frame count
//    and control tags, ids filled in) play identically: one definition id
//    stands for all of them. The model tells which before anything is
//    written (WrittenAlike), so only one of them is lowered; the written
//    definitions are compared too (TSharedDefinitions), for sprites the
//    model tells apart but the file does not.
//
// Sprites that differ only in the characters they place (the clips of two
// different letters playing one motion) are not one definition, but their
// tags are the same but for the character ids: the comparison says so
// (CompareWritten), and the second sprite's tags are the first one's with
// its own ids.
#pragma once

#include "SwfTimeline.h"
#include "kirotext/KiroFlash.h"
#include "swf/SwfRecords.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kirotext {

// Whether objects X and Y (neither null) are written as one character.
using TSameCharacter = std::function<bool(const TFlashVisualObject*, const TFlashVisualObject*)>;

// How two sprites compare as written.
enum class TWrittenAs : std::uint8_t {
    Apart,
    Alike, // the same tags (WrittenAlike)
    // The same tags but for the ids of the characters they place: alike in
    // all but SameCharacter, the objects of each pairing one to one, and a
    // sprite only with a sprite.
    OtherCharacters,
};

// What a comparison of two sprites leaves out.
enum class TCompared : std::uint8_t {
    Everything,
    // Neither whether paired objects are one character (SameCharacter is
    // never asked, and the result is never Alike) nor how many frames each
    // block shows, as long as each shows some: OtherCharacters then says that
    // A's tags are B's with the ids of A's characters and, block for block,
    // as many ShowFrames as A's blocks show.
    AllButCharactersAndFrames,
};

// The objects two sprites pair, each of the first (A) with one of the second (B).
struct TObjectPairs {
    std::vector<std::pair<const TFlashVisualObject*, const TFlashVisualObject*>> AB;
    // The object of A paired with B's object Y, or null when none is.
    const TFlashVisualObject* AOf(const TFlashVisualObject* Y) const;
    // The character key of A's objects paired with those of B's key Use,
    // none when one of them is not paired.
    std::optional<TCharacterKey> AOf(const TCharacterKey& Use) const {
        const TCharacterKey Own{AOf(Use.Object), AOf(Use.Mask)};
        if ((Use.Object && !Own.Object) || (Use.Mask && !Own.Mask))
            return std::nullopt;
        return Own;
    }
};

// A hash of a pair of counts, for the tables keyed by two of them.
struct TCountPairHash {
    template <class TA, class TB> std::size_t operator()(const std::pair<TA, TB>& K) const {
        return std::hash<std::uint64_t>{}(static_cast<std::uint64_t>(K.second) *
                                              0x9E3779B97F4A7C15ull ^
                                          static_cast<std::uint64_t>(K.first));
    }
};

// The translation, in twips, moved out of each sprite of a movie (step 1),
// and a hash of how each sprite will be written (step 2).
class TSpriteOffsets {
public:
    struct TOffset {
        std::int32_t X = 0, Y = 0;
    };

    // Works the offsets out from the timelines the root reaches, as they stand.
    explicit TSpriteOffsets(const TFlashMovie& Movie);

    // The translation moved out of Object's placements: (0, 0) for anything
    // but a sprite whose placements share one.
    TOffset Of(const TFlashVisualObject* Object) const {
        const std::size_t I = FAnyOffset ? IndexOf(Object) : kNone;
        return I == kNone ? TOffset{} : FSprites[I].Offset;
    }

    // Matrix, worked out from placement P of Timeline, as the file holds it:
    // with the offset of what P places added and Timeline's own taken off.
    void Shift(const TFlashSprite& Timeline, const TFlashPlaceObject& P,
               swf::TSwfMatrix& Matrix) const {
        if (!FAnyOffset)
            return;
        const TOffset Inner = Of(P.Object()), Own = Of(&Timeline);
        Matrix.TranslateX += Inner.X - Own.X;
        Matrix.TranslateY += Inner.Y - Own.Y;
    }

    // A hash of what Sprite's definition holds, the same for sprites
    // WrittenAlike says are alike; none for a sprite the root does not reach,
    // one with a translation that is not finite or not near, or one that no
    // other sprite the root reaches could be written alike (none has as many
    // frame blocks and frames, and, without blocks, as many records).
    std::optional<std::uint64_t> HashOf(const TFlashSprite& Sprite) const;

private:
    friend TWrittenAs CompareWritten(const TFlashSprite& A, const TFlashSprite& B,
                                     const TSpriteOffsets& Offsets,
                                     const TSameCharacter& SameCharacter, TObjectPairs* Pairs,
                                     TCompared How);
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    // A hashed sprite's records that play, kept as they are hashed, in
    // order, one after the other: what a comparison reads of them, without
    // going back to each placement.
    struct TKept {
        std::uint64_t Look;  // a placement's look word, a removal's word
        std::uint64_t Scale; // a placement's scale word
        std::int32_t X, Y;   // a placement's translation as written, in twips
        const TFlashVisualObject* Object;
        const TFlashVisualObject* Mask;
    };
    struct TSprite {
        TOffset Offset;
        std::uint64_t Hash = 0;
        std::size_t FirstKept = 0; // where its records are kept, when hashed
        std::uint8_t State = 0;    // in the walk: 1 on the way down, 2 done
        bool Bent = false;         // its offset stays 0 (see the constructor)
        bool ToHash = false;       // another sprite could be written alike
        bool Hashed = false;       // hashed: Hash holds, and tells it from its lookalikes
    };
    // The index of Object among FSprites when it is a sprite of this movie
    // (but the root), kNone otherwise.
    std::size_t IndexOf(const TFlashVisualObject* Object) const {
        if (!Object || !Object->IsSprite())
            return kNone;
        const std::size_t I = Object->CreationIndex();
        return I < FCount && FMovie.Objects()[I].get() == Object ? I : kNone;
    }
    const TFlashSprite& SpriteAt(std::size_t I) const {
        return static_cast<const TFlashSprite&>(*FMovie.Objects()[I]);
    }
    bool Look(const TFlashSprite& Sprite, std::vector<std::pair<std::size_t, bool>>* Stack,
              TOffset* Offset);
    TOffset Placed(const TFlashPlaceObject& P, std::vector<std::pair<std::size_t, bool>>* Stack,
                   bool& Pushed);
    void ChooseHashed();
    bool Hash(const TFlashSprite& Sprite, std::vector<std::pair<std::size_t, bool>>* Stack,
              TSprite& Out);
    const TSprite* SpriteOf(const TFlashSprite& Sprite) const {
        const std::size_t I = IndexOf(&Sprite);
        return I == kNone ? nullptr : &FSprites[I];
    }

    const TFlashMovie& FMovie;
    std::vector<TSprite> FSprites; // by creation index
    std::size_t FCount;            // of FSprites
    // The records the hashed sprites keep, one sprite's after the other's,
    // with room for all.
    std::unique_ptr<TKept[]> FKept;
    std::size_t FKeptCount = 0;
    bool FAnyBent = false;
    bool FAnyOffset = false; // some sprite has an offset other than (0, 0)
};

// Whether sprites A and B are written as the same tags (step 2), told from
// the model: the same frames and frame actions, and record for record the
// same depths, the same fields the file's matrix and colour transform come
// from (the translations as written, offsets applied), and objects that pair
// one to one in both, each pair written as one character (SameCharacter,
// asked once for each pair, when the records before it are alike).
bool WrittenAlike(const TFlashSprite& A, const TFlashSprite& B, const TSpriteOffsets& Offsets,
                  const TSameCharacter& SameCharacter);

// WrittenAlike, and with Pairs, a pair of objects SameCharacter tells apart
// does not end the comparison: the rest is compared without asking it
// again, and OtherCharacters then says that A's tags are B's with the ids of
// A's characters, Pairs holding every pair met (sorted by B's object).
// SameCharacter is asked the same questions in the same order either way.
// Leaving out more (How) needs Pairs.
TWrittenAs CompareWritten(const TFlashSprite& A, const TFlashSprite& B,
                          const TSpriteOffsets& Offsets, const TSameCharacter& SameCharacter,
                          TObjectPairs* Pairs, TCompared How = TCompared::Everything);

// Sprite definitions by what they hold as written (step 2): the first
// character of each different definition.
class TSharedDefinitions {
public:
    // The first character remembered with the same frame count and tags as
    // character Index, or Index itself, remembered, when it is the first.
    // TagsOf(I) gives the tags of a character remembered earlier.
    std::size_t FirstOf(std::size_t Index, std::int32_t Frames, const swf::TBytes& Tags,
                        const std::function<const swf::TBytes&(std::size_t)>& TagsOf);
    // Room for as many definitions, taken at once.
    void Reserve(std::size_t Definitions) { FGroups.reserve(Definitions); }

private:
    // The definitions of one frame count and length of tags. Most are alone
    // in theirs; a few are compared byte by byte, and only beyond those are
    // tags hashed (all of the group's then are in FByHash).
    static constexpr std::size_t kCompared = 32;
    struct TGroup {
        std::array<std::size_t, kCompared> Indexes; // the first Count, until hashed
        std::uint8_t Count = 0;
        bool Hashed = false;
    };
    struct TEntry {
        std::int32_t Frames;
        std::size_t Index;
    };
    std::unordered_multimap<std::size_t, TEntry> FByHash;
    std::unordered_map<std::pair<std::int32_t, std::size_t>, TGroup, TCountPairHash> FGroups;
};

} // namespace kirotext
