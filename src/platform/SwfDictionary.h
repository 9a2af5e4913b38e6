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

#include <bit>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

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
    // a little for each other character): room to set aside for them.
    std::size_t DefinitionBytesHint() const;

private:
    struct TCharacter {
        enum class TKind : std::uint8_t { Shape, Text, Sprite, Wrapper, Font };
        TKind Kind;
        TCharacterKey Key; // a font's key holds no object: see FFonts
        const TFlashFont* Font = nullptr;
        std::uint16_t Id = 0;
        std::uint8_t State = 0;        // ordering: 0 not reached, 1 on the path, 2 ordered
        TLoweredTimeline Timeline;     // sprite, wrapper (its tags until written)
        swf::TBytes ControlTags;       // sprite, wrapper: written once its uses have ids
        std::vector<std::size_t> Uses; // what the definition refers to
        TTextLayout Layout;            // text
        std::set<TGlyphKey> Glyphs;    // font: the glyphs its written texts draw
        // Font: the code table (code and glyph, strictly ascending by code) and
        // each glyph's index in it.
        std::vector<std::pair<std::uint16_t, TGlyphKey>> CodeTable;
        std::map<TGlyphKey, std::uint32_t> GlyphIndex;
    };

    std::size_t CharacterOf(const TCharacterKey& Key);
    // With offsets: the character of an earlier sprite that is written the
    // same as Sprite (WrittenAlike), if any.
    std::optional<std::size_t> SameSprite(const TFlashSprite& Sprite);
    std::size_t FontOf(const TFlashFont& Font);
    void Expand(std::size_t Index);
    void WriteFont(swf::TBytes& Out, const TCharacter& C);
    void WriteText(swf::TBytes& Out, const TCharacter& C) const;
    void WriteShape(swf::TBytes& Out, const TCharacter& C) const;

    // What a text's definition is made of, compared field by field (the
    // position bit for bit; the padding, which draws no bars).
    struct TTextKey {
        const TFlashText* Text;
        friend bool operator<(const TTextKey& A, const TTextKey& B) {
            auto Fields = [](const TFlashText& T) {
                return std::make_tuple(T.Font(), T.Color().R, T.Color().G, T.Color().B, T.Color().A,
                                       T.Alignment(), std::bit_cast<std::uint64_t>(T.X()),
                                       std::bit_cast<std::uint64_t>(T.Y()), T.LeadingPadding(),
                                       T.TrailingPadding());
            };
            const auto FA = Fields(*A.Text), FB = Fields(*B.Text);
            if (FA != FB)
                return FA < FB;
            return A.Text->Text() < B.Text->Text();
        }
    };

    const TFlashMovie& FMovie;
    const TSpriteOffsets* FOffsets;
    TSharedDefinitions FSprites; // with offsets: the first sprite of each definition
    // The characters of the sprites told apart so far, by their hash.
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> FSpritesByHash;
    std::vector<const TFlashSprite*> FComparing; // the sprites being told apart
    std::vector<TCharacter> FChars;
    std::map<TTextKey, std::size_t> FTexts; // the character of each different text
    std::map<TCharacterKey, std::size_t> FIndex;
    std::map<const TFlashFont*, std::size_t> FFonts;
    std::vector<std::size_t> FOrder;
};

} // namespace kirotext
