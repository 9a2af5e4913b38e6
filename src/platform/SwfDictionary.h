// The dictionary of a file: every character the written timelines place
// (texts, shapes, sprites, wrappers of masked placements) and the fonts the
// texts draw with, numbered from 1 in dependency order (depth first, post
// order: everything a definition refers to comes before it), and their
// definition tags. Fonts get the glyphs of exactly the characters their
// written texts draw. A font with underline or strike-out draws the bars in
// its glyphs; the blanks that pad a line draw none, so such a font holds them
// a second time without bars, under spare codes of its code table.
#pragma once

#include "SwfSharing.h"
#include "SwfTimeline.h"
#include "TimelinePlayer.h"

#include <array>
#include <optional>
#include <unordered_map>
#include <utility>

namespace kirotext {

// A glyph of a font: the code it draws and whether it is drawn without the
// font's bars (the font has bars and the glyph pads a line).
struct TGlyphKey {
    char16_t Code;
    bool Bare;
    friend auto operator<=>(const TGlyphKey&, const TGlyphKey&) = default;
};

class TDictionary {
public:
    // With Offsets, sprites are lowered with the translations they say, and
    // sprites whose definitions come out the same share one id (SwfSharing.h).
    explicit TDictionary(const TFlashMovie& Movie, const TSpriteOffsets* Offsets = nullptr)
        : FMovie(Movie), FOffsets(Offsets) {}

    // Takes in what Roots place and, transitively, what those refer to.
    // Raises Exception for a placement the file cannot hold (the root, an
    // object of another movie or one that cannot be drawn, a sprite that
    // contains itself, more characters than ids).
    void Collect(const std::vector<TCharacterKey>& Roots);
    std::uint16_t IdOf(const TCharacterKey& Key) const;
    // The definition tags, in id order.
    void WriteDefinitions(swf::TBytes& Out);
    // About how many bytes the definitions take (the sprites' tags exactly,
    // the other characters by what they hold): room to set aside for them.
    std::size_t DefinitionBytesHint() const;

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    // A character of the file. A text's layout, a font's glyphs and a
    // sprite's timeline live in tables of their own (Part indexes the one of
    // its kind), so the characters stay small to make and to look through.
    struct TCharacter {
        enum class TKind : std::uint8_t { Shape, Text, Sprite, Wrapper, Font };
        TKind Kind;
        std::uint8_t State = 0; // ordering: 0 not reached, 1 on the path, 2 ordered
        std::uint16_t Id = 0;
        std::size_t Part = 0;     // text: FLayouts; font: FFontParts; sprite: FSpriteParts
        std::size_t Font = kNone; // text: the character of its font (none for an empty text)
        TCharacterKey Key;        // a font's key holds no object: see FontObject
        const TFlashFont* FontObject = nullptr;
        // Sprite, wrapper: what the definition places, FUses[FirstUse] on.
        std::size_t FirstUse = 0;
        std::size_t Uses = 0;
        // Sprite: in FLikes, an earlier sprite written the same but for the
        // characters it places, or kNone.
        std::size_t Like = kNone;
    };
    struct TSpritePart {
        // Its tags until written (its id slots and uses stay). A sprite
        // written like another has that one's id slots (Slots), and no uses
        // of its own here.
        TLoweredTimeline Timeline;
        swf::TBytes ControlTags;   // written once its uses have ids
        std::size_t Slots = kNone; // the part whose id slots these tags have, when not its own
    };
    // A sprite written as the sprite of character Char but for the
    // characters: the objects of the two paired.
    struct TLike {
        std::size_t Char = kNone;
        TObjectPairs Pairs;
    };
    struct TFontPart {
        // The glyphs its written texts draw, ascending and each once.
        std::vector<TGlyphKey> Glyphs;
        // The code table (code and glyph, strictly ascending by code), and
        // the index in it of each of Glyphs.
        std::vector<std::pair<std::uint16_t, TGlyphKey>> CodeTable;
        std::vector<std::uint32_t> GlyphIndex;
        // The glyphs of the codes below 128, by code and bareness, found
        // without a search: kNotDrawn for one no text draws, then (while texts
        // are taken in) 0 for one in Glyphs and (once they all are) its index
        // in the code table, which holds at most 65535 glyphs.
        static constexpr char16_t kAscii = 128;
        static constexpr std::uint16_t kNotDrawn = 0xFFFF;
        std::array<std::uint16_t, 2 * kAscii> Ascii;

        TFontPart() { Ascii.fill(kNotDrawn); }
        static std::size_t AsciiSlot(const TGlyphKey& G) {
            return 2 * std::size_t{G.Code} + G.Bare;
        }
        // Takes in a glyph a text draws.
        void Add(const TGlyphKey& G) {
            if (G.Code < kAscii) {
                std::uint16_t& Slot = Ascii[AsciiSlot(G)];
                if (Slot != kNotDrawn)
                    return; // taken in before
                Slot = 0;
            }
            Insert(G);
        }
        void Insert(const TGlyphKey& G);
        // The glyph's index in the code table, once every text is taken in.
        std::uint32_t IndexOf(const TGlyphKey& G) const;
    };
    // An open hash table of characters by the hash of what tells them apart,
    // its size a power of two, at most half full.
    class TCharacterSlots {
    public:
        // The character under Hash that Same accepts, else kNone.
        template <class FSame> std::size_t Find(std::size_t Hash, FSame&& Same) const;
        // That character, else Index, taken in under Hash.
        template <class FSame>
        std::size_t FindOrAdd(std::size_t Hash, std::size_t Index, FSame&& Same);

    private:
        struct TSlot {
            std::size_t Hash = 0;
            std::size_t Char = kNone;
        };
        std::vector<TSlot> FSlots;
        std::size_t FCount = 0;
    };

    std::size_t CharacterOf(const TCharacterKey& Key);
    // With offsets: the character of an earlier sprite that is written the
    // same as Sprite (WrittenAlike), if any. Otherwise Like may name an
    // earlier one written the same but for the characters (CompareWritten).
    std::optional<std::size_t> SameSprite(const TFlashSprite& Sprite, TLike& Like);
    // The part of the sprite that sprite character Index is written like,
    // when its tags are at hand and every object it places is paired, else kNone.
    std::size_t ModelPart(std::size_t Index) const;
    // The tags of a sprite character expanded before: its control tags once
    // written, with its own ids in, else its lowered tags. Empty for one
    // whose definition another stands for.
    const swf::TBytes& TagsOf(const TCharacter& Sprite) const;
    // With offsets, sprite character Index's timeline made from that of a
    // sprite lowered before it that differs only in its characters and in
    // how many frames its blocks show (CompareWritten), if there is one.
    std::optional<TLoweredTimeline> Reframed(std::size_t Index);
    std::size_t FontOf(const TFlashFont& Font);
    std::size_t SameText(const TFlashText& Text, std::size_t Index);
    std::size_t UseCount(const TCharacter& C) const;
    std::size_t UseAt(const TCharacter& C, std::size_t K) const;
    void Expand(std::size_t Index);
    // The ids of a wrapper's mask and object, once they are numbered, and
    // its control tags (valid until the next wrapper's).
    std::pair<std::uint16_t, std::uint16_t> WrapperIds(const TCharacter& Wrapper) const;
    const swf::TBytes& WrapperControlTags(const TCharacter& Wrapper);
    void WriteFont(swf::TBytes& Out, const TCharacter& C) const;
    void WriteText(swf::TBytes& Out, const TCharacter& C);
    void WriteShape(swf::TBytes& Out, const TCharacter& C);

    const TFlashMovie& FMovie;
    const TSpriteOffsets* FOffsets;
    TSharedDefinitions FSprites; // with offsets: the first sprite of each definition
    // The characters of the sprites told apart so far, by their hash.
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> FSpritesByHash;
    std::vector<const TFlashSprite*> FComparing; // the sprites being told apart
    std::vector<TCharacter> FChars;
    std::vector<TTextLayout> FLayouts;
    std::vector<TFontPart> FFontParts;
    std::vector<TSpritePart> FSpriteParts;
    std::vector<TLike> FLikes;
    // Sprites lowered (or reframed) so far, the first few of each count of
    // closed blocks and of records that play: the sprites a later one may be
    // reframed from.
    static constexpr std::size_t kFrameModels = 4;
    std::unordered_map<std::pair<std::size_t, std::size_t>, std::vector<std::size_t>,
                       TCountPairHash>
        FFrameModels;
    // The character of each object of the movie, by creation index (kNone
    // for none yet): its own, or for a text the first one alike in every
    // field and for a sprite the first one written alike, whose definition
    // stands for it. Fonts are objects too.
    std::vector<std::size_t> FIndex;
    TCharacterSlots FWrappers;                                            // by object and mask
    std::vector<std::pair<const TFlashFont*, std::size_t>> FForeignFonts; // of other movies
    TCharacterSlots FTexts;         // the texts defined so far, by the hash of their fields
    std::vector<std::size_t> FUses; // of the sprites and wrappers, each one's in a row
    std::vector<std::size_t> FOrder;
    // With offsets: the first wrapper of each pair of ids it places.
    TCharacterSlots FWrapperIds;
    // The frame of every wrapper, its ids open, once a wrapper is written,
    // and the tags of the one written last.
    TLoweredTimeline FWrapperFrame;
    swf::TBytes FWrapperTags;
    // Reused from one definition to the next, so each needs no storage of its own.
    swf::TSwfDefineText2 FText;
    swf::TSwfDefineShape3 FShape;
};

} // namespace kirotext
