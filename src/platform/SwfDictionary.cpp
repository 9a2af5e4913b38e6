#include "SwfDictionary.h"

#include "EmbeddedGlyphs.h"
#include "swf/SwfGlyphs.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <tuple>

namespace kirotext {

namespace {

using namespace swf;

constexpr std::int64_t kMax31 = (std::int64_t{1} << 30) - 1;
constexpr std::int64_t kMin31 = -(std::int64_t{1} << 30);

std::int16_t ClampSI16(long double V) {
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(RoundHalfEven(V), -0x8000, 0x7FFF));
}

TSwfRGBA ColorOf(const recRGBA& C) { return TSwfRGBA{C.R, C.G, C.B, C.A}; }

TGlyphKey KeyOf(const TFlashFont& Font, const TTextLayout::TGlyph& G) {
    return TGlyphKey{G.Code, !G.Bars && (Font.Underline() || Font.StrikeOut())};
}

// The code table of a font's glyphs: each glyph under its own code, a bare one
// under a code no other glyph has, so that every code names one glyph. A bare
// blank takes the first free other space character, so that a reader of the
// file still sees a blank there; any other bare glyph (and a blank once those
// are taken) the first free code from the private use area on.
std::vector<std::pair<std::uint16_t, TGlyphKey>> CodeTableOf(const std::set<TGlyphKey>& Glyphs) {
    static constexpr std::uint16_t kSpaces[] = {0x00A0, 0x2000, 0x2001, 0x2002, 0x2003,
                                                0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
                                                0x2009, 0x200A, 0x202F, 0x205F, 0x3000};
    std::vector<std::pair<std::uint16_t, TGlyphKey>> Table;
    std::set<std::uint16_t> Taken;
    for (const TGlyphKey& G : Glyphs)
        if (!G.Bare) {
            Table.emplace_back(G.Code, G);
            Taken.insert(G.Code);
        }
    auto Free = [&](const TGlyphKey& G) -> std::uint16_t {
        if (G.Code == u' ')
            for (std::uint16_t Space : kSpaces)
                if (!Taken.count(Space))
                    return Space;
        if (Taken.size() > 0xFFFF)
            throw Exception("a font needs more than 65536 glyph codes, the most an SWF file can "
                            "give");
        std::uint16_t Code = 0xE000;
        while (Taken.count(Code))
            ++Code; // wraps from 0xFFFF to 0
        return Code;
    };
    for (const TGlyphKey& G : Glyphs)
        if (G.Bare) {
            const std::uint16_t Code = Free(G);
            Table.emplace_back(Code, G);
            Taken.insert(Code);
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

    std::shared_ptr<const TBytes> Get(const std::shared_ptr<const FontFace>& Face, char16_t Code,
                                      bool Underline, bool StrikeOut) {
        const std::lock_guard<std::mutex> Guard(FLock);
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

private:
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

std::size_t TDictionary::CharacterOf(const TCharacterKey& Key) {
    auto It = FIndex.find(Key);
    if (It != FIndex.end())
        return It->second;
    for (const TFlashVisualObject* O : {Key.Object, Key.Mask}) {
        if (O == FMovie.Root())
            throw Exception("the root timeline cannot be placed in a sprite");
        if (O && &O->Movie() != &FMovie)
            throw Exception("a placement refers to an object of another movie");
    }
    TCharacter C;
    C.Key = Key;
    if (Key.Mask)
        C.Kind = TCharacter::TKind::Wrapper;
    else if (const auto* Sprite = dynamic_cast<const TFlashSprite*>(Key.Object)) {
        // A sprite written the same as an earlier one is that one.
        if (const std::optional<std::size_t> Same = SameSprite(*Sprite)) {
            FIndex.emplace(Key, *Same);
            return *Same;
        }
        C.Kind = TCharacter::TKind::Sprite;
    } else if (const auto* Text = dynamic_cast<const TFlashText*>(Key.Object)) {
        // Texts alike in every field have the same definition: the first
        // such text's character stands for all of them.
        const auto [Same, New] = FTexts.try_emplace(TTextKey{Text}, FChars.size());
        if (!New) {
            FIndex.emplace(Key, Same->second);
            return Same->second;
        }
        C.Kind = TCharacter::TKind::Text;
    } else if (dynamic_cast<const TFlashShape*>(Key.Object))
        C.Kind = TCharacter::TKind::Shape;
    else
        throw Exception("a placement refers to an object that cannot be drawn");
    FChars.push_back(std::move(C));
    FIndex.emplace(Key, FChars.size() - 1);
    return FChars.size() - 1;
}

std::optional<std::size_t> TDictionary::SameSprite(const TFlashSprite& Sprite) {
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
               (O->IsSprite()
                    ? !Comparing(O)
                    : dynamic_cast<const TFlashText*>(O) || dynamic_cast<const TFlashShape*>(O));
    };
    auto SameCharacter = [&](const TFlashVisualObject* A, const TFlashVisualObject* B) {
        return Drawable(A) && Drawable(B) &&
               CharacterOf(TCharacterKey{A, nullptr}) == CharacterOf(TCharacterKey{B, nullptr});
    };
    FComparing.push_back(&Sprite);
    // The list may grow while a comparison makes characters: taken by index.
    for (std::size_t I = 0; I < FSpritesByHash[*Hash].size(); ++I) {
        const std::size_t Other = FSpritesByHash[*Hash][I];
        if (WrittenAlike(Sprite, *static_cast<const TFlashSprite*>(FChars[Other].Key.Object),
                         *FOffsets, SameCharacter)) {
            FComparing.pop_back();
            return Other;
        }
    }
    FComparing.pop_back();
    FSpritesByHash[*Hash].push_back(FChars.size()); // the character Sprite gets next
    return std::nullopt;
}

std::size_t TDictionary::FontOf(const TFlashFont& Font) {
    auto [It, New] = FFonts.try_emplace(&Font, FChars.size());
    if (New) {
        TCharacter C;
        C.Kind = TCharacter::TKind::Font;
        C.Font = &Font;
        FChars.push_back(std::move(C));
    }
    return It->second;
}

// Works out what a character refers to.
void TDictionary::Expand(std::size_t Index) {
    switch (FChars[Index].Kind) {
    case TCharacter::TKind::Sprite:
    case TCharacter::TKind::Wrapper: {
        const TCharacterKey Key = FChars[Index].Key;
        TLoweredTimeline T =
            Key.Mask ? LowerWrapper(Key)
                     : LowerTimeline(*static_cast<const TFlashSprite*>(Key.Object), FOffsets);
        std::vector<std::size_t> Uses;
        for (const TCharacterKey& Use : T.Uses)
            Uses.push_back(CharacterOf(Use));
        FChars[Index].Timeline = std::move(T);
        FChars[Index].Uses = std::move(Uses);
        break;
    }
    case TCharacter::TKind::Text: {
        const auto& Text = *static_cast<const TFlashText*>(FChars[Index].Key.Object);
        TTextLayout Layout = LayoutText(Text);
        if (!Layout.Glyphs.empty()) { // an empty text draws nothing, needs no font
            const std::size_t F = FontOf(*Text.Font());
            for (const TTextLayout::TGlyph& G : Layout.Glyphs)
                FChars[F].Glyphs.insert(KeyOf(*Text.Font(), G));
            FChars[Index].Uses = {F};
        }
        FChars[Index].Layout = std::move(Layout);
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
    FChars.reserve(FChars.size() + FMovie.Objects().size() + 8);
    std::vector<std::pair<std::size_t, std::size_t>> Stack; // character, next use
    for (const TCharacterKey& RootKey : Roots) {
        const std::size_t Root = CharacterOf(RootKey);
        if (FChars[Root].State != 0)
            continue;
        FChars[Root].State = 1;
        Expand(Root);
        Stack.emplace_back(Root, 0);
        while (!Stack.empty()) {
            auto& [Index, Next] = Stack.back();
            if (Next < FChars[Index].Uses.size()) {
                const std::size_t Use = FChars[Index].Uses[Next++];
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
            if (Done.Kind == TCharacter::TKind::Sprite || Done.Kind == TCharacter::TKind::Wrapper) {
                std::vector<std::uint16_t> Ids;
                Ids.reserve(Done.Uses.size());
                for (std::size_t Use : Done.Uses)
                    Ids.push_back(FChars[Use].Id);
                Done.ControlTags = ControlTags(Done.Timeline, Ids);
                if (FOffsets) {
                    const std::size_t First = FSprites.FirstOf(
                        Index, Done.Timeline.FrameCount, Done.ControlTags,
                        [this](std::size_t I) -> const TBytes& { return FChars[I].ControlTags; });
                    if (First != Index) { // the same definition: its id stands for this one
                        Done.Id = FChars[First].Id;
                        Done.ControlTags = TBytes();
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
    for (TCharacter& C : FChars) {
        if (C.Kind != TCharacter::TKind::Font)
            continue;
        C.CodeTable = CodeTableOf(C.Glyphs);
        for (const auto& [Code, Glyph] : C.CodeTable)
            C.GlyphIndex.emplace(Glyph, static_cast<std::uint32_t>(C.GlyphIndex.size()));
    }
}

std::uint16_t TDictionary::IdOf(const TCharacterKey& Key) const {
    return FChars[FIndex.at(Key)].Id;
}

std::size_t TDictionary::DefinitionBytesHint() const {
    std::size_t Bytes = 0;
    for (std::size_t Index : FOrder)
        Bytes += FChars[Index].ControlTags.size() + 64;
    return Bytes;
}

void TDictionary::WriteDefinitions(TBytes& Out) {
    for (std::size_t Index : FOrder) {
        TCharacter& C = FChars[Index];
        switch (C.Kind) {
        case TCharacter::TKind::Sprite:
        case TCharacter::TKind::Wrapper:
            WriteDefineSprite(Out, C.Id,
                              CheckUI16(C.Timeline.FrameCount, "the frame count of a sprite"),
                              C.ControlTags);
            C.ControlTags = TBytes(); // in the file now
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

void TDictionary::WriteFont(TBytes& Out, const TCharacter& C) {
    const TFlashFont& Font = *C.Font;
    const FontFace& Face = Font.Face();
    const long double Scale = static_cast<long double>(kGlyphEm) / Face.UnitsPerEm();
    TSwfDefineFont3 F;
    F.FontId = C.Id;
    F.Bold = Font.Bold();
    F.Italic = Font.Italic();
    // The name is informational (the outlines are embedded): a name longer
    // than the length byte allows is shortened.
    F.FontName = FontName(Font.FamilyName());
    F.Ascent = ClampSI16(Face.Ascender() * Scale);
    F.Descent = ClampSI16(Face.Descender() * Scale);
    F.Leading = 0;
    for (const auto& [Code, Glyph] : C.CodeTable) {
        F.GlyphShapes.push_back(*TGlyphShapes::Instance().Get(Font.SharedFace(), Glyph.Code,
                                                              Font.Underline() && !Glyph.Bare,
                                                              Font.StrikeOut() && !Glyph.Bare));
        F.CodeTable.push_back(Code);
        F.AdvanceTable.push_back(ClampSI16(Face.Advance(Glyph.Code) * Scale));
    }
    WriteDefineFont3(Out, F);
}

void TDictionary::WriteText(TBytes& Out, const TCharacter& C) const {
    const auto& Text = *static_cast<const TFlashText*>(C.Key.Object);
    const TTextLayout& L = C.Layout;
    TSwfDefineText2 T;
    T.CharacterId = C.Id;
    // Offsets that do not fit the record's 16-bit fields move into the text matrix.
    const bool FitsRecord =
        L.Left >= -0x8000 && L.Left <= 0x7FFF && L.Baseline >= -0x8000 && L.Baseline <= 0x7FFF;
    const std::int64_t OX = FitsRecord ? 0 : L.Left, OY = FitsRecord ? 0 : L.Baseline;
    T.TextMatrix.TranslateX =
        static_cast<std::int32_t>(CheckRange(OX, kMin31, kMax31, "a text's left edge"));
    T.TextMatrix.TranslateY =
        static_cast<std::int32_t>(CheckRange(OY, kMin31, kMax31, "a text's baseline"));
    auto Bound = [](std::int64_t V) {
        return static_cast<std::int32_t>(CheckRange(V, kMin31, kMax31, "a text's bounds"));
    };
    T.TextBounds = TSwfRect{Bound(L.Left - OX), Bound(L.Left + L.Width - OX), Bound(L.Top - OY),
                            Bound(L.Bottom - OY)};

    if (!L.Glyphs.empty()) {
        const TCharacter& FontChar = FChars[C.Uses.front()];
        const std::uint16_t Height = CheckUI16(Text.Font()->TextHeightTwips(),
                                               "the text height (the em size in twips) of a font");
        T.TextRecords.reserve((L.Glyphs.size() + 254) / 255);
        for (std::size_t I = 0; I < L.Glyphs.size(); I += 255) {
            const std::size_t End = std::min(L.Glyphs.size(), I + 255);
            TSwfTextRecord R;
            R.GlyphEntries.reserve(End - I);
            if (I == 0) {
                // The first record sets everything; later ones continue the pen.
                R.FontId = FontChar.Id;
                R.TextColor = ColorOf(Text.Color());
                R.XOffset = static_cast<std::int16_t>(L.Left - OX);
                R.YOffset = static_cast<std::int16_t>(L.Baseline - OY);
                R.TextHeight = Height;
            }
            for (std::size_t K = I; K < End; ++K) {
                const TTextLayout::TGlyph& G = L.Glyphs[K];
                R.GlyphEntries.push_back(
                    TSwfGlyphEntry{FontChar.GlyphIndex.at(KeyOf(*Text.Font(), G)),
                                   static_cast<std::int32_t>(G.Advance)});
            }
            T.TextRecords.push_back(std::move(R));
        }
    }
    WriteDefineText2(Out, T);
}

void TDictionary::WriteShape(TBytes& Out, const TCharacter& C) const {
    const auto& Shape = *static_cast<const TFlashShape*>(C.Key.Object);
    struct TBox {
        std::int64_t L, T, R, B;
        bool Empty() const { return L == R || T == B; }
    };
    auto BoxOf = [](const TRectI& Rect) {
        auto Tw = [](std::int32_t Px) {
            return CheckRange(std::int64_t{Px} * 20, kMin31, kMax31, "a rectangle's coordinate");
        };
        return TBox{Tw(std::min(Rect.Left, Rect.Right)), Tw(std::min(Rect.Top, Rect.Bottom)),
                    Tw(std::max(Rect.Left, Rect.Right)), Tw(std::max(Rect.Top, Rect.Bottom))};
    };
    const TBox Outer = BoxOf(Shape.Bounds());
    TBox Bounds = Outer;
    TShapeBuilder Records(1); // clockwise outlines with the fill on their right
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
    TSwfDefineShape3 S;
    S.ShapeId = C.Id;
    S.ShapeBounds =
        TSwfRect{static_cast<std::int32_t>(Bounds.L), static_cast<std::int32_t>(Bounds.R),
                 static_cast<std::int32_t>(Bounds.T), static_cast<std::int32_t>(Bounds.B)};
    S.FillStyles = {ColorOf(Shape.SolidColor())};
    S.Records = Records.Records();
    WriteDefineShape3(Out, S);
}

} // namespace kirotext
