#include "SwfDictionary.h"

#include "EmbeddedGlyphs.h"
#include "swf/SwfGlyphs.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <tuple>
#include <typeinfo>

namespace kirotext {

namespace {

using namespace swf;

constexpr std::int64_t kMax31 = (std::int64_t{1} << 30) - 1;
constexpr std::int64_t kMin31 = -(std::int64_t{1} << 30);

// V as a 31-bit field, or the range error naming What.
std::int32_t Fit31(std::int64_t V, const char* What) {
    return static_cast<std::int32_t>(CheckRange(V, kMin31, kMax31, What));
}

std::int16_t ClampSI16(long double V) {
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(RoundHalfEven(V), -0x8000, 0x7FFF));
}

TSwfRGBA ColorOf(const recRGBA& C) { return TSwfRGBA{C.R, C.G, C.B, C.A}; }

// One step of the hashes of definitions' fields.
void MixInto(std::size_t& H, std::uint64_t V) {
    H ^= V + 0x9E3779B97F4A7C15ull + (H << 6) + (H >> 2);
}

TGlyphKey KeyOf(const TFlashFont& Font, const TTextLayout::TGlyph& G) {
    return TGlyphKey{G.Code, !G.Bars && (Font.Underline() || Font.StrikeOut())};
}

// The code table of a font's glyphs: each glyph under its own code, a bare one
// under a code no other glyph has, so that every code names one glyph. A bare
// blank takes the first free other space character, so that a reader of the
// file still sees a blank there; any other bare glyph (and a blank once those
// are taken) the first free code from the private use area on.
std::vector<std::pair<std::uint16_t, TGlyphKey>> CodeTableOf(const std::vector<TGlyphKey>& Glyphs) {
    static constexpr std::uint16_t kSpaces[] = {0x00A0, 0x2000, 0x2001, 0x2002, 0x2003,
                                                0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
                                                0x2009, 0x200A, 0x202F, 0x205F, 0x3000};
    std::vector<std::pair<std::uint16_t, TGlyphKey>> Table;
    Table.reserve(Glyphs.size());
    for (const TGlyphKey& G : Glyphs)
        if (!G.Bare)
            Table.emplace_back(G.Code, G);
    if (Table.size() == Glyphs.size())
        return Table; // ascending already: the glyphs are, and each code is there once
    std::vector<std::uint16_t> Taken; // ascending
    Taken.reserve(Glyphs.size());
    for (const auto& Entry : Table)
        Taken.push_back(Entry.first);
    auto IsTaken = [&](std::uint16_t Code) {
        return std::binary_search(Taken.begin(), Taken.end(), Code);
    };
    auto Free = [&](const TGlyphKey& G) -> std::uint16_t {
        if (G.Code == u' ')
            for (std::uint16_t Space : kSpaces)
                if (!IsTaken(Space))
                    return Space;
        if (Taken.size() > 0xFFFF)
            throw Exception("a font needs more than 65536 glyph codes, the most an SWF file can "
                            "give");
        std::uint16_t Code = 0xE000;
        while (IsTaken(Code))
            ++Code; // wraps from 0xFFFF to 0
        return Code;
    };
    for (const TGlyphKey& G : Glyphs)
        if (G.Bare) {
            const std::uint16_t Code = Free(G);
            Table.emplace_back(Code, G);
            Taken.insert(std::upper_bound(Taken.begin(), Taken.end(), Code), Code);
        }
    std::sort(Table.begin(), Table.end());
    return Table;
}

// The glyph shapes converted so far, for every movie of the process: a glyph
// is converted once per face, code and bars. An entry holds its face weakly
// and is taken only for the very face it was made from (compared by owner, so
// a new face at the address of one that is gone converts anew); entries of
// faces that are gone are dropped as the cache grows.
class TGlyphShapes {
public:
    static TGlyphShapes& Instance() {
        static TGlyphShapes Shapes;
        return Shapes;
    }

    // The shapes of a font's glyphs, in the order of its code table: with the
    // bars asked for, but none for a bare glyph.
    std::vector<std::shared_ptr<const TBytes>>
    Get(const std::shared_ptr<const FontFace>& Face,
        const std::vector<std::pair<std::uint16_t, TGlyphKey>>& CodeTable, bool Underline,
        bool StrikeOut) {
        std::vector<std::shared_ptr<const TBytes>> Shapes;
        Shapes.reserve(CodeTable.size());
        const std::lock_guard<std::mutex> Guard(FLock);
        for (const auto& [Code, Glyph] : CodeTable)
            Shapes.push_back(
                GetLocked(Face, Glyph.Code, Underline && !Glyph.Bare, StrikeOut && !Glyph.Bare));
        return Shapes;
    }

private:
    std::shared_ptr<const TBytes> GetLocked(const std::shared_ptr<const FontFace>& Face,
                                            char16_t Code, bool Underline, bool StrikeOut) {
        const TKey Key{Face.get(), Code, Underline, StrikeOut};
        auto It = FShapes.find(Key);
        if (It != FShapes.end() && !It->second.Face.owner_before(Face) &&
            !Face.owner_before(It->second.Face))
            return It->second.Shape;
        auto Shape = std::make_shared<const TBytes>(Convert(*Face, Code, Underline, StrikeOut));
        if (It != FShapes.end()) {
            It->second = TEntry{Face, Shape};
            return Shape;
        }
        if (FShapes.size() >= FPurgeAt) {
            std::erase_if(FShapes, [](const auto& E) { return E.second.Face.expired(); });
            FPurgeAt = std::max<std::size_t>(1024, 2 * FShapes.size());
        }
        FShapes.emplace(Key, TEntry{Face, Shape});
        return Shape;
    }

    using TKey = std::tuple<const FontFace*, char16_t, bool, bool>;
    struct TEntry {
        std::weak_ptr<const FontFace> Face;
        std::shared_ptr<const TBytes> Shape;
    };

    // The glyph with the bars asked for across its advance.
    static TBytes Convert(const FontFace& Face, char16_t Code, bool Underline, bool StrikeOut) {
        return swf::WriteShape(EmbeddedGlyph(Face, Code, Underline, StrikeOut));
    }

    std::mutex FLock;
    std::map<TKey, TEntry> FShapes;
    std::size_t FPurgeAt = 1024;
};

// The DefineFont3 tags written so far, for every movie of the process, each
// with the font id 0. All that follows the id comes from the face, the name,
// the style and the code table (the outlines and advances are in em units,
// whatever the size), so a movie that needs a font written before copies its
// tag and sets its own id. An entry holds its face weakly and is taken only
// for the very face it was written from; the cache is bounded in entries and
// bytes, and a new entry takes the place of those used least recently.
class TFontTags {
public:
    static TFontTags& Instance() {
        static TFontTags Tags;
        return Tags;
    }

    using TCodeTable = std::vector<std::pair<std::uint16_t, TGlyphKey>>;
    struct TKey {
        const std::shared_ptr<const FontFace>& Face;
        const std::string& Name;
        std::uint8_t Style; // bold, italic, underline, strike-out: bits 0 to 3
        const TCodeTable& CodeTable;
        std::size_t Hash;
    };

    static std::size_t HashOf(const FontFace* Face, const std::string& Name, std::uint8_t Style,
                              const TCodeTable& CodeTable) {
        std::size_t H = std::hash<std::string_view>{}(Name);
        MixInto(H, reinterpret_cast<std::uintptr_t>(Face));
        MixInto(H, Style);
        for (const auto& [Code, Glyph] : CodeTable)
            MixInto(H, (std::uint64_t{Code} << 17) | (std::uint64_t{Glyph.Code} << 1) | Glyph.Bare);
        return H;
    }

    std::shared_ptr<const TBytes> Find(const TKey& Key) {
        const std::lock_guard<std::mutex> Guard(FLock);
        for (TEntry& E : FEntries)
            if (Matches(E, Key)) {
                E.LastUse = ++FClock;
                return E.Tag;
            }
        return nullptr;
    }

    void Keep(const TKey& Key, std::shared_ptr<const TBytes> Tag) {
        if (Tag->size() > kLargest)
            return; // written anew each time rather than crowding out the rest
        const std::lock_guard<std::mutex> Guard(FLock);
        for (const TEntry& E : FEntries)
            if (Matches(E, Key))
                return; // another thread wrote the same tag meanwhile
        // Room first: a face that is gone goes before any other (its tags can
        // never be used again), then the entry used least recently.
        while (!FEntries.empty() &&
               (FEntries.size() >= kCapacity || FBytes + Tag->size() > kBudget)) {
            auto Out = std::min_element(FEntries.begin(), FEntries.end(),
                                        [](const TEntry& A, const TEntry& B) {
                                            return std::pair(!A.Face.expired(), A.LastUse) <
                                                   std::pair(!B.Face.expired(), B.LastUse);
                                        });
            FBytes -= Out->Tag->size();
            if (Out != FEntries.end() - 1)
                *Out = std::move(FEntries.back());
            FEntries.pop_back();
        }
        FBytes += Tag->size();
        FEntries.push_back(TEntry{Key.Face, Key.Face.get(), Key.Name, Key.Style, Key.CodeTable,
                                  Key.Hash, std::move(Tag), ++FClock});
    }

private:
    // At most this many tags of at most this many bytes together, none larger
    // than kLargest.
    static constexpr std::size_t kCapacity = 64;
    static constexpr std::size_t kBudget = 8 << 20;
    static constexpr std::size_t kLargest = 1 << 20;

    struct TEntry {
        std::weak_ptr<const FontFace> Face;
        const FontFace* FaceAddress;
        std::string Name;
        std::uint8_t Style;
        TCodeTable CodeTable;
        std::size_t Hash;
        std::shared_ptr<const TBytes> Tag;
        std::uint64_t LastUse;
    };

    static bool Matches(const TEntry& E, const TKey& Key) {
        return E.Hash == Key.Hash && E.FaceAddress == Key.Face.get() && E.Style == Key.Style &&
               !E.Face.owner_before(Key.Face) && !Key.Face.owner_before(E.Face) &&
               E.Name == Key.Name && E.CodeTable == Key.CodeTable;
    }

    std::mutex FLock;
    std::vector<TEntry> FEntries;
    std::size_t FBytes = 0; // of the tags kept
    std::uint64_t FClock = 0;
};

// Appends a tag written with character id 0 with Id in its place: the first
// field after the record header (2 bytes, or 6 in the long form).
void PutWithId(TBytes& Out, const TBytes& Tag, std::uint16_t Id) {
    const std::size_t At = Out.size() + ((Tag.at(0) & 0x3F) == 0x3F ? 6 : 2);
    PutBytes(Out, Tag);
    Out.at(At) = static_cast<std::uint8_t>(Id & 0xFF);
    Out.at(At + 1) = static_cast<std::uint8_t>(Id >> 8);
}

// Whether two texts have the same definition: the same field by field (the
// position bit for bit), and, where the font draws bars, the same padding,
// which draws its glyphs without them.
bool TextsAlike(const TFlashText& A, const TFlashText& B) {
    const TFlashFont& Font = *A.Font();
    return A.Font() == B.Font() && A.Color() == B.Color() && A.Alignment() == B.Alignment() &&
           std::bit_cast<std::uint64_t>(A.X()) == std::bit_cast<std::uint64_t>(B.X()) &&
           std::bit_cast<std::uint64_t>(A.Y()) == std::bit_cast<std::uint64_t>(B.Y()) &&
           A.Text() == B.Text() &&
           (!(Font.Underline() || Font.StrikeOut()) ||
            (A.LeadingPadding() == B.LeadingPadding() &&
             A.TrailingPadding() == B.TrailingPadding()));
}

std::size_t TextHash(const TFlashText& T) {
    std::size_t H = std::hash<std::u16string_view>{}(T.Text());
    const recRGBA C = T.Color();
    MixInto(H, reinterpret_cast<std::uintptr_t>(T.Font()));
    MixInto(H, (std::uint64_t{C.R} << 24) | (std::uint64_t{C.G} << 16) | (std::uint64_t{C.B} << 8) |
                   C.A);
    MixInto(H, static_cast<std::uint64_t>(static_cast<std::int64_t>(T.Alignment())));
    MixInto(H, std::bit_cast<std::uint64_t>(T.X()));
    MixInto(H, std::bit_cast<std::uint64_t>(T.Y()));
    return H;
}

// Whether an object is drawn as a text, as a shape or otherwise (a sprite,
// or what cannot be drawn): the type tells at once for a text or shape
// itself; a class derived from one is found by a cast.
enum class TDrawnKind { Text, Shape, Other };

TDrawnKind DrawnKindOf(const TFlashVisualObject& O) {
    const std::type_info& Type = typeid(O);
    if (Type == typeid(TFlashText))
        return TDrawnKind::Text;
    if (Type == typeid(TFlashShape))
        return TDrawnKind::Shape;
    if (dynamic_cast<const TFlashText*>(&O))
        return TDrawnKind::Text;
    if (dynamic_cast<const TFlashShape*>(&O))
        return TDrawnKind::Shape;
    return TDrawnKind::Other;
}

// The longest prefix of a UTF-8 name that fits a length byte, cut between characters.
std::string FontName(const std::string& Name) {
    if (Name.size() <= 0xFF)
        return Name;
    std::size_t N = 0xFF;
    while (N > 0 && (static_cast<unsigned char>(Name[N]) & 0xC0) == 0x80)
        --N;
    return Name.substr(0, N);
}

} // namespace

void TDictionary::TFontPart::Insert(const TGlyphKey& G) {
    const auto At = std::lower_bound(Glyphs.begin(), Glyphs.end(), G);
    if (At == Glyphs.end() || *At != G)
        Glyphs.insert(At, G);
}

std::uint32_t TDictionary::TFontPart::IndexOf(const TGlyphKey& G) const {
    if (G.Code < kAscii)
        return Ascii[AsciiSlot(G)];
    const auto At = std::lower_bound(Glyphs.begin(), Glyphs.end(), G);
    return GlyphIndex[static_cast<std::size_t>(At - Glyphs.begin())];
}

std::size_t TDictionary::CharacterOf(const TCharacterKey& Key) {
    for (const TFlashVisualObject* O : {Key.Object, Key.Mask}) {
        if (O == FMovie.Root())
            throw Exception("the root timeline cannot be placed in a sprite");
        if (O && &O->Movie() != &FMovie)
            throw Exception("a placement refers to an object of another movie");
    }
    auto Add = [&](TCharacter::TKind Kind) {
        TCharacter C;
        C.Kind = Kind;
        C.Key = Key;
        FChars.push_back(std::move(C));
        return FChars.size() - 1;
    };
    if (Key.Mask) {
        const std::size_t Known =
            FWrappers.FindOrAdd(HashOf(Key), FChars.size(),
                                [&](std::size_t Other) { return FChars[Other].Key == Key; });
        return Known == FChars.size() ? Add(TCharacter::TKind::Wrapper) : Known;
    }
    if (!Key.Object)
        throw Exception("a placement refers to an object that cannot be drawn");
    std::size_t& Known = FIndex.at(Key.Object->CreationIndex());
    if (Known != kNone)
        return Known;
    // The sprite flag tells which cast to try first: one cast for most objects.
    const auto* Sprite =
        Key.Object->IsSprite() ? dynamic_cast<const TFlashSprite*>(Key.Object) : nullptr;
    if (Sprite) {
        // A sprite written the same as an earlier one is that one.
        TLike Like;
        if (const std::optional<std::size_t> Same = SameSprite(*Sprite, Like))
            return Known = *Same;
        Known = Add(TCharacter::TKind::Sprite);
        if (Like.Char != kNone) {
            FChars[Known].Like = FLikes.size();
            FLikes.push_back(std::move(Like));
        }
        return Known;
    }
    switch (DrawnKindOf(*Key.Object)) {
    case TDrawnKind::Text:
        // Texts alike in every field have the same definition: the first
        // such text's character stands for all of them.
        Known = SameText(static_cast<const TFlashText&>(*Key.Object), FChars.size());
        return Known == FChars.size() ? Add(TCharacter::TKind::Text) : Known;
    case TDrawnKind::Shape:
        return Known = Add(TCharacter::TKind::Shape);
    case TDrawnKind::Other:
        break;
    }
    throw Exception("a placement refers to an object that cannot be drawn");
}

template <class FSame>
std::size_t TDictionary::TCharacterSlots::Find(std::size_t Hash, FSame&& Same) const {
    if (FSlots.empty())
        return kNone;
    for (std::size_t I = Hash & (FSlots.size() - 1);; I = (I + 1) & (FSlots.size() - 1)) {
        const TSlot& S = FSlots[I];
        if (S.Char == kNone || (S.Hash == Hash && Same(S.Char)))
            return S.Char;
    }
}

template <class FSame>
std::size_t TDictionary::TCharacterSlots::FindOrAdd(std::size_t Hash, std::size_t Index,
                                                    FSame&& Same) {
    if (2 * (FCount + 1) > FSlots.size()) {
        std::vector<TSlot> Old(std::max<std::size_t>(16, 2 * FSlots.size()));
        Old.swap(FSlots);
        for (const TSlot& S : Old)
            if (S.Char != kNone) {
                std::size_t I = S.Hash & (FSlots.size() - 1);
                while (FSlots[I].Char != kNone)
                    I = (I + 1) & (FSlots.size() - 1);
                FSlots[I] = S;
            }
    }
    for (std::size_t I = Hash & (FSlots.size() - 1);; I = (I + 1) & (FSlots.size() - 1)) {
        TSlot& S = FSlots[I];
        if (S.Char == kNone) {
            S = TSlot{Hash, Index};
            ++FCount;
            return Index;
        }
        if (S.Hash == Hash && Same(S.Char))
            return S.Char;
    }
}

// The character of the first text defined alike Text, Index (Text's own,
// taken in) when there is none yet.
std::size_t TDictionary::SameText(const TFlashText& Text, std::size_t Index) {
    return FTexts.FindOrAdd(TextHash(Text), Index, [&](std::size_t Other) {
        return TextsAlike(Text, *static_cast<const TFlashText*>(FChars[Other].Key.Object));
    });
}

std::optional<std::size_t> TDictionary::SameSprite(const TFlashSprite& Sprite, TLike& Like) {
    auto Comparing = [this](const TFlashVisualObject* O) {
        return std::find(FComparing.begin(), FComparing.end(), O) != FComparing.end();
    };
    // Comparing goes down nested sprites: not too deep, and never round a
    // loop (which Collect refuses).
    const std::optional<std::uint64_t> Hash = FOffsets ? FOffsets->HashOf(Sprite) : std::nullopt;
    if (!Hash || FComparing.size() >= 16 || Comparing(&Sprite))
        return std::nullopt;
    // Objects are alike when they are one character; what CharacterOf
    // refuses, or a sprite being compared, is alike nothing.
    auto Drawable = [&](const TFlashVisualObject* O) {
        return O && O != FMovie.Root() && &O->Movie() == &FMovie &&
               (O->IsSprite() ? !Comparing(O) : DrawnKindOf(*O) != TDrawnKind::Other);
    };
    auto SameCharacter = [&](const TFlashVisualObject* A, const TFlashVisualObject* B) {
        return Drawable(A) && Drawable(B) &&
               CharacterOf(TCharacterKey{A, nullptr}) == CharacterOf(TCharacterKey{B, nullptr});
    };
    FComparing.push_back(&Sprite);
    // The list may grow while a comparison makes characters: taken by index
    // (the table's other entries may be added meanwhile: its element stays).
    std::vector<std::size_t>& Candidates = FSpritesByHash[*Hash];
    auto SpriteOf = [this](std::size_t Char) -> const TFlashSprite& {
        return *static_cast<const TFlashSprite*>(FChars[Char].Key.Object);
    };
    for (std::size_t I = 0; I < Candidates.size(); ++I) {
        const std::size_t Other = Candidates[I];
        if (WrittenAlike(Sprite, SpriteOf(Other), *FOffsets, SameCharacter)) {
            FComparing.pop_back();
            return Other;
        }
    }
    // None is alike: the first is compared again to the end, other characters
    // or not (asking SameCharacter only what it was asked already), as a
    // sprite written like it but for those needs no lowering of its own.
    if (!Candidates.empty() &&
        CompareWritten(Sprite, SpriteOf(Candidates.front()), *FOffsets, SameCharacter,
                       &Like.Pairs) == TWrittenAs::OtherCharacters)
        Like.Char = Candidates.front();
    FComparing.pop_back();
    Candidates.push_back(FChars.size()); // the character Sprite gets next
    return std::nullopt;
}

std::size_t TDictionary::FontOf(const TFlashFont& Font) {
    std::size_t* Known = nullptr;
    if (&Font.Movie() == &FMovie) {
        Known = &FIndex.at(Font.CreationIndex());
    } else {
        // A text may draw with a font of another movie: the file embeds its glyphs all the same.
        auto It = std::find_if(FForeignFonts.begin(), FForeignFonts.end(),
                               [&](const auto& F) { return F.first == &Font; });
        if (It == FForeignFonts.end())
            It = FForeignFonts.insert(It, {&Font, kNone});
        Known = &It->second;
    }
    if (*Known == kNone) {
        *Known = FChars.size();
        TCharacter C;
        C.Kind = TCharacter::TKind::Font;
        C.FontObject = &Font;
        C.Part = FFontParts.size();
        FFontParts.emplace_back();
        FChars.push_back(std::move(C));
    }
    return *Known;
}

std::size_t TDictionary::UseCount(const TCharacter& C) const {
    switch (C.Kind) {
    case TCharacter::TKind::Sprite:
    case TCharacter::TKind::Wrapper:
        return C.Uses;
    case TCharacter::TKind::Text:
        return C.Font != kNone;
    case TCharacter::TKind::Shape:
    case TCharacter::TKind::Font:
        break;
    }
    return 0;
}

std::size_t TDictionary::UseAt(const TCharacter& C, std::size_t K) const {
    return C.Kind == TCharacter::TKind::Text ? C.Font : FUses[C.FirstUse + K];
}

std::size_t TDictionary::ModelPart(std::size_t Index) const {
    if (FChars[Index].Like == kNone)
        return kNone;
    const TLike& Like = FLikes[FChars[Index].Like];
    const TCharacter& Model = FChars[Like.Char];
    if (Model.State == 0)
        return kNone; // not lowered yet
    const TSpritePart& Part = FSpriteParts[Model.Part];
    // (A model is lowered itself: it was the first of its hash.)
    if (TagsOf(Model).empty() || Part.Slots != kNone)
        return kNone;
    for (const TCharacterKey& Use : Part.Timeline.Uses)
        if (!Like.Pairs.AOf(Use))
            return kNone;
    return Model.Part;
}

const TBytes& TDictionary::TagsOf(const TCharacter& Sprite) const {
    const TSpritePart& Part = FSpriteParts[Sprite.Part];
    return Sprite.State == 2 ? Part.ControlTags : Part.Timeline.Tags;
}

std::optional<TLoweredTimeline> TDictionary::Reframed(std::size_t Index) {
    if (!FOffsets)
        return std::nullopt;
    const auto& Sprite = *static_cast<const TFlashSprite*>(FChars[Index].Key.Object);
    const std::vector<TFrameBlock>& Blocks = Sprite.Blocks();
    if (Blocks.empty())
        return std::nullopt; // it shows no frame: no frames to tell apart
    std::size_t Records = 0;
    for (const TFrameBlock& B : Blocks)
        Records += B.Records.size();
    std::vector<std::size_t>& Models = FFrameModels[{Blocks.size(), Records}];
    const TSameCharacter NeverAsked;
    for (const std::size_t Model : Models) {
        const TCharacter& M = FChars[Model];
        const TSpritePart& Part = FSpriteParts[M.Part];
        const TBytes& Tags = TagsOf(M);
        const auto& Other = *static_cast<const TFlashSprite*>(M.Key.Object);
        TObjectPairs Pairs;
        if (Tags.empty() ||
            CompareWritten(Sprite, Other, *FOffsets, NeverAsked, &Pairs,
                           TCompared::AllButCharactersAndFrames) != TWrittenAs::OtherCharacters)
            continue;
        std::optional<TLoweredTimeline> T =
            kirotext::Reframed(Tags, Part.Timeline.IdSlots, Other.Blocks(), Blocks);
        if (!T)
            continue;
        T->FrameCount = PlayedFrames(Sprite);
        T->Uses.reserve(Part.Timeline.Uses.size());
        for (const TCharacterKey& Use : Part.Timeline.Uses) {
            const std::optional<TCharacterKey> Own = Pairs.AOf(Use);
            if (!Own)
                return std::nullopt; // (every object placed is paired)
            T->Uses.push_back(*Own);
        }
        return T;
    }
    if (Models.size() < kFrameModels)
        Models.push_back(Index);
    return std::nullopt;
}

// Works out what a character refers to.
void TDictionary::Expand(std::size_t Index) {
    switch (FChars[Index].Kind) {
    case TCharacter::TKind::Wrapper: {
        // Every wrapper has the same frame but for the ids in it
        // (WrapperControlTags): only what it places is taken in here.
        const TCharacterKey Key = FChars[Index].Key;
        const std::size_t First = FUses.size();
        for (const TFlashVisualObject* Use : {Key.Mask, Key.Object}) {
            const std::size_t Char = CharacterOf(TCharacterKey{Use, nullptr});
            FUses.push_back(Char);
        }
        FChars[Index].FirstUse = First;
        FChars[Index].Uses = 2;
        break;
    }
    case TCharacter::TKind::Sprite: {
        const TCharacterKey Key = FChars[Index].Key;
        const std::size_t First = FUses.size();
        TSpritePart Part;
        if (const std::size_t Model = ModelPart(Index); Model != kNone) {
            // Its model's tags and, object for object, its uses. (CharacterOf
            // may add likes and characters, no parts.)
            const TSpritePart& Like = FSpriteParts[Model];
            const std::size_t Pairs = FChars[Index].Like;
            Part.Timeline.FrameCount = Like.Timeline.FrameCount;
            Part.Timeline.Tags = TagsOf(FChars[FLikes[Pairs].Char]);
            Part.Slots = Model;
            for (const TCharacterKey& Use : Like.Timeline.Uses) {
                // (ModelPart saw every one paired.)
                const std::size_t Char = CharacterOf(*FLikes[Pairs].Pairs.AOf(Use));
                FUses.push_back(Char);
            }
        } else {
            std::optional<TLoweredTimeline> Framed = Reframed(Index);
            Part.Timeline =
                Framed ? std::move(*Framed)
                       : LowerTimeline(*static_cast<const TFlashSprite*>(Key.Object), FOffsets);
            for (const TCharacterKey& Use : Part.Timeline.Uses) {
                const std::size_t Char = CharacterOf(Use);
                FUses.push_back(Char);
            }
        }
        FChars[Index].Part = FSpriteParts.size();
        FChars[Index].FirstUse = First;
        FChars[Index].Uses = FUses.size() - First;
        FSpriteParts.push_back(std::move(Part));
        break;
    }
    case TCharacter::TKind::Text: {
        const auto& Text = *static_cast<const TFlashText*>(FChars[Index].Key.Object);
        TTextLayout Layout = LayoutText(Text);
        if (!Layout.Glyphs.empty()) { // an empty text draws nothing, needs no font
            const std::size_t F = FontOf(*Text.Font());
            TFontPart& Part = FFontParts[FChars[F].Part];
            for (const TTextLayout::TGlyph& G : Layout.Glyphs)
                Part.Add(KeyOf(*Text.Font(), G));
            FChars[Index].Font = F;
        }
        FChars[Index].Part = FLayouts.size();
        FLayouts.push_back(std::move(Layout));
        break;
    }
    case TCharacter::TKind::Shape:
    case TCharacter::TKind::Font:
        break;
    }
}

void TDictionary::Collect(const std::vector<TCharacterKey>& Roots) {
    // Most characters are objects of the movie: room for them from the start,
    // rather than moving every character each time the table grows.
    const std::size_t Objects = FMovie.Objects().size();
    FChars.reserve(FChars.size() + Objects + 8);
    FOrder.reserve(FChars.capacity());
    FUses.reserve(FUses.size() + 2 * Objects + 8); // a wrapper places two
    if (FIndex.size() < Objects)
        FIndex.resize(Objects, kNone);
    if (FOffsets)
        FSprites.Reserve(Objects);
    std::vector<std::pair<std::size_t, std::size_t>> Stack; // character, next use
    std::vector<std::uint16_t> Ids;                         // of a timeline's uses
    for (const TCharacterKey& RootKey : Roots) {
        const std::size_t Root = CharacterOf(RootKey);
        if (FChars[Root].State != 0)
            continue;
        FChars[Root].State = 1;
        Expand(Root);
        Stack.emplace_back(Root, 0);
        while (!Stack.empty()) {
            auto& [Index, Next] = Stack.back();
            if (Next < UseCount(FChars[Index])) {
                const std::size_t Use = UseAt(FChars[Index], Next++);
                if (FChars[Use].State == 1)
                    throw Exception("a sprite contains itself through its own placements");
                if (FChars[Use].State == 0) {
                    FChars[Use].State = 1;
                    Expand(Use);
                    Stack.emplace_back(Use, 0);
                }
                continue;
            }
            FChars[Index].State = 2;
            TCharacter& Done = FChars[Index];
            // Everything a timeline places is numbered before it: its tags
            // can be written now, and only their bytes kept.
            if (Done.Kind == TCharacter::TKind::Wrapper && FOffsets) {
                // Wrappers are written the same when they place the same ids
                // (and like no sprite: only they clip): the first stands for
                // the others, as for sprites below.
                const auto Ids = WrapperIds(Done);
                const std::size_t First = FWrapperIds.FindOrAdd(
                    (std::size_t{Ids.first} << 16) | Ids.second, Index,
                    [&](std::size_t Other) { return WrapperIds(FChars[Other]) == Ids; });
                if (First != Index) {
                    Done.Id = FChars[First].Id;
                    Stack.pop_back();
                    continue;
                }
            }
            if (Done.Kind == TCharacter::TKind::Sprite) {
                Ids.clear();
                for (std::size_t K = 0; K < Done.Uses; ++K)
                    Ids.push_back(FChars[FUses[Done.FirstUse + K]].Id);
                TSpritePart& Part = FSpriteParts[Done.Part];
                // The id slots stay, for sprites written like this one.
                Part.ControlTags = std::move(Part.Timeline.Tags);
                PutIds(Part.ControlTags,
                       FSpriteParts[Part.Slots == kNone ? Done.Part : Part.Slots].Timeline.IdSlots,
                       Ids);
                if (FOffsets) {
                    const std::size_t First =
                        FSprites.FirstOf(Index, Part.Timeline.FrameCount, Part.ControlTags,
                                         [this](std::size_t I) -> const TBytes& {
                                             return FSpriteParts[FChars[I].Part].ControlTags;
                                         });
                    if (First != Index) { // the same definition: its id stands for this one
                        Done.Id = FChars[First].Id;
                        Part.ControlTags = TBytes();
                        Stack.pop_back();
                        continue;
                    }
                }
            }
            FOrder.push_back(Index);
            if (FOrder.size() > 0xFFFF)
                throw Exception("the movie needs more than 65535 characters, the most an SWF "
                                "file can define");
            Done.Id = static_cast<std::uint16_t>(FOrder.size());
            Stack.pop_back();
        }
    }
    // Glyph index = position in the font's sorted code table.
    for (TFontPart& F : FFontParts) {
        F.CodeTable = CodeTableOf(F.Glyphs);
        // Refused here rather than once the font is written: the indexes
        // below must fit 16 bits.
        CheckUI16(static_cast<std::int64_t>(F.CodeTable.size()), "the number of glyphs of a font");
        F.GlyphIndex.assign(F.Glyphs.size(), 0);
        for (std::size_t I = 0; I < F.CodeTable.size(); ++I) {
            const TGlyphKey& G = F.CodeTable[I].second;
            const auto At = std::lower_bound(F.Glyphs.begin(), F.Glyphs.end(), G);
            F.GlyphIndex[static_cast<std::size_t>(At - F.Glyphs.begin())] =
                static_cast<std::uint32_t>(I);
            if (G.Code < TFontPart::kAscii)
                F.Ascii[TFontPart::AsciiSlot(G)] = static_cast<std::uint16_t>(I);
        }
    }
}

std::pair<std::uint16_t, std::uint16_t> TDictionary::WrapperIds(const TCharacter& Wrapper) const {
    return {FChars[FUses[Wrapper.FirstUse]].Id, FChars[FUses[Wrapper.FirstUse + 1]].Id};
}

const TBytes& TDictionary::WrapperControlTags(const TCharacter& Wrapper) {
    // The frame is lowered for the first wrapper, its ids left open, and
    // each wrapper has them filled in: it places its mask, then its object.
    if (FWrapperFrame.FrameCount == 0) {
        FWrapperFrame = LowerWrapper(Wrapper.Key);
        const std::vector<TCharacterKey> Uses = {TCharacterKey{Wrapper.Key.Mask, nullptr},
                                                 TCharacterKey{Wrapper.Key.Object, nullptr}};
        if (FWrapperFrame.Uses != Uses || FWrapperFrame.FrameCount != 1)
            throw Exception("a wrapper's frame does not place its mask and then its object");
    }
    const auto [Mask, Object] = WrapperIds(Wrapper);
    const std::uint16_t Ids[] = {Mask, Object};
    FWrapperTags = FWrapperFrame.Tags;
    PutIds(FWrapperTags, FWrapperFrame.IdSlots, Ids);
    return FWrapperTags;
}

std::uint16_t TDictionary::IdOf(const TCharacterKey& Key) const {
    // A key that was not collected has no character (kNone): at() refuses it.
    if (Key.Mask)
        return FChars
            .at(FWrappers.Find(HashOf(Key),
                               [&](std::size_t Other) { return FChars[Other].Key == Key; }))
            .Id;
    return FChars.at(FIndex.at(Key.Object->CreationIndex())).Id;
}

std::size_t TDictionary::DefinitionBytesHint() const {
    std::size_t Bytes = 0;
    for (std::size_t Index : FOrder) {
        const TCharacter& C = FChars[Index];
        switch (C.Kind) {
        case TCharacter::TKind::Sprite:
            Bytes += FSpriteParts[C.Part].ControlTags.size() + 12; // header, id, frame count, End
            break;
        case TCharacter::TKind::Wrapper: // two placements and a frame
            Bytes += 12 + 24;
            break;
        case TCharacter::TKind::Text:
            Bytes += 64 + 4 * FLayouts[C.Part].Glyphs.size();
            break;
        case TCharacter::TKind::Font:
            Bytes += 64 + 256 * FFontParts[C.Part].Glyphs.size();
            break;
        case TCharacter::TKind::Shape: // a rectangle and its holes
            Bytes +=
                32 +
                24 * (1 + static_cast<const TFlashShape*>(C.Key.Object)->Edges().Holes().size());
            break;
        }
    }
    return Bytes;
}

void TDictionary::WriteDefinitions(TBytes& Out) {
    for (std::size_t Index : FOrder) {
        TCharacter& C = FChars[Index];
        switch (C.Kind) {
        case TCharacter::TKind::Sprite: {
            TSpritePart& Part = FSpriteParts[C.Part];
            WriteDefineSprite(Out, C.Id,
                              CheckUI16(Part.Timeline.FrameCount, "the frame count of a sprite"),
                              Part.ControlTags);
            Part.ControlTags = TBytes(); // in the file now
            break;
        }
        case TCharacter::TKind::Wrapper:
            WriteDefineSprite(Out, C.Id, 1, WrapperControlTags(C));
            break;
        case TCharacter::TKind::Font:
            WriteFont(Out, C);
            break;
        case TCharacter::TKind::Text:
            WriteText(Out, C);
            break;
        case TCharacter::TKind::Shape:
            WriteShape(Out, C);
            break;
        }
    }
}

void TDictionary::WriteFont(TBytes& Out, const TCharacter& C) const {
    const TFlashFont& Font = *C.FontObject;
    const TFontPart& Part = FFontParts[C.Part];
    const std::uint8_t Style = static_cast<std::uint8_t>(
        Font.Bold() | Font.Italic() << 1 | Font.Underline() << 2 | Font.StrikeOut() << 3);
    const TFontTags::TKey Key{
        Font.SharedFace(), Font.FamilyName(), Style, Part.CodeTable,
        TFontTags::HashOf(&Font.Face(), Font.FamilyName(), Style, Part.CodeTable)};
    std::shared_ptr<const TBytes> Tag = TFontTags::Instance().Find(Key);
    if (!Tag) {
        const FontFace& Face = Font.Face();
        const long double Scale = static_cast<long double>(kGlyphEm) / Face.UnitsPerEm();
        TSwfDefineFont3 F;
        F.FontId = 0; // each movie's own: see PutWithId
        F.Bold = Font.Bold();
        F.Italic = Font.Italic();
        // The name is informational (the outlines are embedded): a name longer
        // than the length byte allows is shortened.
        F.FontName = FontName(Font.FamilyName());
        F.Ascent = ClampSI16(Face.Ascender() * Scale);
        F.Descent = ClampSI16(Face.Descender() * Scale);
        F.Leading = 0;
        const auto Shapes = TGlyphShapes::Instance().Get(Font.SharedFace(), Part.CodeTable,
                                                         Font.Underline(), Font.StrikeOut());
        F.GlyphShapes.reserve(Shapes.size());
        for (std::size_t I = 0; I < Part.CodeTable.size(); ++I) {
            const auto& [Code, Glyph] = Part.CodeTable[I];
            F.GlyphShapes.push_back(*Shapes[I]);
            F.CodeTable.push_back(Code);
            F.AdvanceTable.push_back(ClampSI16(Face.Advance(Glyph.Code) * Scale));
        }
        auto Written = std::make_shared<TBytes>();
        WriteDefineFont3(*Written, F);
        Tag = std::move(Written);
        TFontTags::Instance().Keep(Key, Tag);
    }
    PutWithId(Out, *Tag, C.Id);
}

void TDictionary::WriteText(TBytes& Out, const TCharacter& C) {
    const auto& Text = *static_cast<const TFlashText*>(C.Key.Object);
    const TTextLayout& L = FLayouts[C.Part];
    TSwfDefineText2& T = FText;
    T.CharacterId = C.Id;
    // Offsets that do not fit the record's 16-bit fields move into the text matrix.
    const bool FitsRecord =
        L.Left >= -0x8000 && L.Left <= 0x7FFF && L.Baseline >= -0x8000 && L.Baseline <= 0x7FFF;
    const std::int64_t OX = FitsRecord ? 0 : L.Left, OY = FitsRecord ? 0 : L.Baseline;
    T.TextMatrix = TSwfMatrix{};
    T.TextMatrix.TranslateX = Fit31(OX, "a text's left edge");
    T.TextMatrix.TranslateY = Fit31(OY, "a text's baseline");
    T.TextBounds = TSwfRect{
        Fit31(L.Left - OX, "a text's bounds"), Fit31(L.Left + L.Width - OX, "a text's bounds"),
        Fit31(L.Top - OY, "a text's bounds"), Fit31(L.Bottom - OY, "a text's bounds")};

    // The records of the text before are reused, their room with them.
    const std::size_t Records = (L.Glyphs.size() + 254) / 255;
    T.TextRecords.resize(Records);
    if (Records > 0) {
        const TCharacter& FontChar = FChars[C.Font];
        const TFontPart& Font = FFontParts[FontChar.Part];
        const std::uint16_t Height = CheckUI16(Text.Font()->TextHeightTwips(),
                                               "the text height (the em size in twips) of a font");
        for (std::size_t I = 0; I < L.Glyphs.size(); I += 255) {
            const std::size_t End = std::min(L.Glyphs.size(), I + 255);
            TSwfTextRecord& R = T.TextRecords[I / 255];
            if (I == 0) {
                // The first record sets everything; later ones continue the pen.
                R.FontId = FontChar.Id;
                R.TextColor = ColorOf(Text.Color());
                R.XOffset = static_cast<std::int16_t>(L.Left - OX);
                R.YOffset = static_cast<std::int16_t>(L.Baseline - OY);
                R.TextHeight = Height;
            } else {
                R.FontId.reset();
                R.TextColor.reset();
                R.XOffset.reset();
                R.YOffset.reset();
                R.TextHeight = 0;
            }
            R.GlyphEntries.clear();
            R.GlyphEntries.reserve(255); // once: room for a record of any text after it
            for (std::size_t K = I; K < End; ++K) {
                const TTextLayout::TGlyph& G = L.Glyphs[K];
                R.GlyphEntries.push_back(TSwfGlyphEntry{Font.IndexOf(KeyOf(*Text.Font(), G)),
                                                        static_cast<std::int32_t>(G.Advance)});
            }
        }
    }
    WriteDefineText2(Out, T);
}

void TDictionary::WriteShape(TBytes& Out, const TCharacter& C) {
    const auto& Shape = *static_cast<const TFlashShape*>(C.Key.Object);
    struct TBox {
        std::int64_t L, T, R, B;
        bool Empty() const { return L == R || T == B; }
    };
    auto BoxOf = [](const TRectI& Rect) {
        auto Tw = [](std::int32_t Px) {
            return Fit31(std::int64_t{Px} * 20, "a rectangle's coordinate");
        };
        return TBox{Tw(std::min(Rect.Left, Rect.Right)), Tw(std::min(Rect.Top, Rect.Bottom)),
                    Tw(std::max(Rect.Left, Rect.Right)), Tw(std::max(Rect.Top, Rect.Bottom))};
    };
    const TBox Outer = BoxOf(Shape.Bounds());
    TBox Bounds = Outer;
    TSwfDefineShape3& S = FShape; // the room of the shape before reused
    // Clockwise outlines with the fill on their right.
    TShapeBuilder Records(1, std::move(S.Records));
    if (!Outer.Empty()) {
        Records.MoveTo(Outer.L, Outer.T);
        Records.LineTo(Outer.R, Outer.T);
        Records.LineTo(Outer.R, Outer.B);
        Records.LineTo(Outer.L, Outer.B);
        Records.LineTo(Outer.L, Outer.T);
        for (const TRectI& HoleRect : Shape.Edges().Holes()) {
            const TBox Hole = BoxOf(HoleRect);
            if (Hole.Empty())
                continue;
            // Counter-clockwise with the same fill side: the fill stays outside it.
            Records.MoveTo(Hole.L, Hole.T);
            Records.LineTo(Hole.L, Hole.B);
            Records.LineTo(Hole.R, Hole.B);
            Records.LineTo(Hole.R, Hole.T);
            Records.LineTo(Hole.L, Hole.T);
            Bounds = TBox{std::min(Bounds.L, Hole.L), std::min(Bounds.T, Hole.T),
                          std::max(Bounds.R, Hole.R), std::max(Bounds.B, Hole.B)};
        }
    }
    S.ShapeId = C.Id;
    S.ShapeBounds =
        TSwfRect{static_cast<std::int32_t>(Bounds.L), static_cast<std::int32_t>(Bounds.R),
                 static_cast<std::int32_t>(Bounds.T), static_cast<std::int32_t>(Bounds.B)};
    S.FillStyles.assign(1, ColorOf(Shape.SolidColor()));
    S.Records = Records.TakeRecords();
    WriteDefineShape3(Out, S);
}

} // namespace kirotext
