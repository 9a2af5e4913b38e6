// Encoding of the movie model as an .swf file.
//
// 1. Starting from the root timeline, each timeline is turned into control
//    tags by replaying its records on a simulated display list, exactly as
//    TFlashSprite::DisplayListAt plays them: a new placement on an occupied
//    depth is dropped (players ignore it), a replacing placement of the same
//    object and mask becomes a modify (none when matrix and alpha stay the
//    same), of another object a remove and a new placement. Every object a written tag refers to
//    becomes a character; a masked placement refers to a wrapper sprite, one per (object, mask).
// 2. The characters are ordered depth-first, post-order (everything a
//    definition refers to comes before it) and numbered from 1 in that order.
// 3. Fonts get the glyphs of exactly the characters their written texts use.
// 4. Header, FileAttributes, SetBackgroundColor, the definitions, the root's
//    control tags and End are built in memory, then compressed (CWS) unless
//    the movie asks for a plain file. Nothing is written before all of it
//    is encoded, so a movie that cannot be encoded leaves no partial file.
#include "EmbeddedGlyphs.h"
#include "FontFace.h"
#include "kirotext/KiroFlash.h"
#include "swf/SwfActions.h"
#include "swf/SwfGlyphs.h"
#include "swf/SwfRecords.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <numbers>
#include <ostream>
#include <set>
#include <tuple>
#include <unordered_map>

namespace kirotext {

namespace {

using namespace swf;

constexpr std::uint8_t kSwfVersion = 8; // DefineFont3 needs 8
constexpr std::int64_t kMax31 = (std::int64_t{1} << 30) - 1;
constexpr std::int64_t kMin31 = -(std::int64_t{1} << 30);

// ---------------------------------------------------------------- numbers

std::int64_t RoundChecked(long double V, const char* What) {
    if (!std::isfinite(V) || std::fabs(V) > 9.0e18L)
        throw Exception(std::string(What) + " is not a finite number an SWF file can store");
    return RoundHalfEven(V);
}

// Pixels to twips, rounded once on the absolute value.
std::int32_t Twips(long double Pixels, const char* What) {
    return static_cast<std::int32_t>(
        CheckRange(RoundChecked(Pixels * 20, What), kMin31, kMax31, What));
}

// A 16.16 fixed value of a matrix (at most 31 bits).
std::int32_t Fixed16(long double V, const char* What) {
    return static_cast<std::int32_t>(
        CheckRange(RoundChecked(V * 65536, What), kMin31, kMax31, What));
}

std::int16_t ClampSI16(long double V) {
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(RoundHalfEven(V), -0x8000, 0x7FFF));
}

// Scale, then rotation (positive degrees clockwise on the y-down screen),
// then translation.
TSwfMatrix MatrixOf(const TFlashPlaceObject& P) {
    TSwfMatrix M;
    const long double SX = P.ScaleX(), SY = P.ScaleY();
    long double Cos = 1, Sin = 0;
    if (P.HasRotate()) {
        const long double Theta =
            static_cast<long double>(P.Rotation()) * std::numbers::pi_v<long double> / 180;
        Cos = std::cos(Theta);
        Sin = std::sin(Theta);
    }
    M.ScaleX = Fixed16(SX * Cos, "a placement's scale");
    M.RotateSkew0 = Fixed16(SX * Sin, "a placement's rotation");
    M.RotateSkew1 = Fixed16(-SY * Sin, "a placement's rotation");
    M.ScaleY = Fixed16(SY * Cos, "a placement's scale");
    M.TranslateX = Twips(P.TranslateX(), "a placement's x position");
    M.TranslateY = Twips(P.TranslateY(), "a placement's y position");
    return M;
}

// Alpha A as the alpha multiplier round(A * 256 / 255): 255 gives 256, opaque.
TSwfColorTransform AlphaTransform(std::uint8_t Alpha) {
    const auto Mult = static_cast<std::int32_t>(RoundHalfEven(Alpha * 256.0L / 255));
    return TSwfColorTransform{std::array<std::int32_t, 4>{256, 256, 256, Mult}, std::nullopt};
}

// Whether two placements of the same object give the same matrix and colour
// transform in the file: a modify from one to the other changes nothing.
bool SameLook(const TFlashPlaceObject& A, const TFlashPlaceObject& B) {
    return A.EffectiveAlpha() == B.EffectiveAlpha() && MatrixOf(A) == MatrixOf(B);
}

// ---------------------------------------------------------------- characters

// One step of an encoded timeline.
struct TControl {
    enum class TKind : std::uint8_t { Place, Modify, Remove, Stop, StopAll, ShowFrame };
    explicit TControl(TKind Kind, std::uint16_t Depth = 0, std::size_t Character = 0,
                      const TFlashPlaceObject* Source = nullptr)
        : Kind(Kind), Depth(Depth), Character(Character), Source(Source) {}
    TKind Kind;
    std::uint16_t Depth = 0;
    std::size_t Character = 0;                 // Place
    const TFlashPlaceObject* Source = nullptr; // Place, Modify (nullptr: identity)
    bool ResetColor = false;                   // Modify: clear a colour transform
    bool Unchanged = false;                    // Modify: the same look, nothing to write
    std::optional<std::uint16_t> ClipDepth;    // Place
    std::uint32_t Repeat = 1;                  // ShowFrame
};

struct TTimeline {
    std::vector<TControl> Controls;
    std::uint64_t FrameCount = 0;
    std::vector<std::size_t> Uses; // characters placed, in first-use order
};

struct TCharacter {
    enum class TKind : std::uint8_t { Shape, Text, Sprite, Wrapper, Font };
    TKind Kind;
    const TFlashObject* Object = nullptr;     // the object (wrapper: the masked one)
    const TFlashVisualObject* Mask = nullptr; // wrapper
    std::uint16_t Id = 0;
    std::uint8_t State = 0;    // ordering: 0 not reached, 1 on the path, 2 ordered
    TTimeline Timeline;        // sprite, wrapper; Uses also holds a text's font
    std::set<char16_t> Glyphs; // font: the codes its written texts draw
    std::unordered_map<char16_t, std::uint32_t> GlyphIndex; // font: code -> glyph index
};

// A glyph of a text: the code it is drawn with and the code units it covers.
// A surrogate pair is one glyph drawn with the code of its high surrogate;
// every surrogate code maps to no glyph of the font (its missing-glyph box),
// since UCS-2 code tables cannot hold characters outside the BMP.
struct TTextGlyph {
    char16_t Code;
    std::size_t First, Next;
};

std::vector<TTextGlyph> TextGlyphs(const std::u16string& Text) {
    std::vector<TTextGlyph> Glyphs;
    Glyphs.reserve(Text.size());
    for (std::size_t I = 0; I < Text.size();) {
        const bool Pair = Text[I] >= 0xD800 && Text[I] <= 0xDBFF && I + 1 < Text.size() &&
                          Text[I + 1] >= 0xDC00 && Text[I + 1] <= 0xDFFF;
        const std::size_t Next = I + (Pair ? 2 : 1);
        Glyphs.push_back(TTextGlyph{Text[I], I, Next});
        I = Next;
    }
    return Glyphs;
}

class TMovieEncoder {
public:
    explicit TMovieEncoder(const TFlashMovie& Movie) : FMovie(Movie) {}
    TBytes Encode();

private:
    std::size_t CharacterOf(const TFlashVisualObject* Obj, const TFlashVisualObject* Mask);
    TTimeline EncodeTimeline(const TFlashSprite& Sprite);
    void Expand(std::size_t Index);
    void Order(const std::vector<std::size_t>& Roots);
    TBytes ControlTags(const TTimeline& Timeline) const;
    void WriteDefinition(TBytes& Out, const TCharacter& C);
    void WriteFont(TBytes& Out, const TCharacter& C);
    void WriteText(TBytes& Out, const TCharacter& C) const;
    void WriteShape(TBytes& Out, const TCharacter& C) const;
    const TBytes& GlyphShape(const TFlashFont& Font, char16_t Code);

    const TFlashMovie& FMovie;
    std::vector<TCharacter> FChars;
    std::map<std::pair<const void*, const void*>, std::size_t> FIndex;
    std::vector<std::size_t> FOrder;
    std::map<std::tuple<const FontFace*, char16_t, bool, bool>, TBytes> FGlyphCache;
};

std::size_t TMovieEncoder::CharacterOf(const TFlashVisualObject* Obj,
                                       const TFlashVisualObject* Mask) {
    const auto Key = std::make_pair(static_cast<const void*>(Obj), static_cast<const void*>(Mask));
    auto It = FIndex.find(Key);
    if (It != FIndex.end())
        return It->second;
    for (const TFlashVisualObject* O : {Obj, Mask}) {
        if (O == FMovie.Root())
            throw Exception("the root timeline cannot be placed in a sprite");
        if (O && &O->Movie() != &FMovie)
            throw Exception("a placement refers to an object of another movie");
    }
    TCharacter C;
    C.Object = Obj;
    C.Mask = Mask;
    if (Mask)
        C.Kind = TCharacter::TKind::Wrapper;
    else if (dynamic_cast<const TFlashSprite*>(Obj))
        C.Kind = TCharacter::TKind::Sprite;
    else if (dynamic_cast<const TFlashText*>(Obj))
        C.Kind = TCharacter::TKind::Text;
    else if (dynamic_cast<const TFlashShape*>(Obj))
        C.Kind = TCharacter::TKind::Shape;
    else
        throw Exception("a placement refers to an object that cannot be drawn");
    FChars.push_back(std::move(C));
    FIndex.emplace(Key, FChars.size() - 1);
    return FChars.size() - 1;
}

TTimeline TMovieEncoder::EncodeTimeline(const TFlashSprite& Sprite) {
    struct TStanding {
        const TFlashPlaceObject* Place;
        bool Tinted; // a colour transform is in effect
    };
    TTimeline T;
    std::map<std::uint16_t, TStanding> List;
    std::set<std::size_t> Used;
    auto Use = [&](std::size_t C) {
        if (Used.insert(C).second)
            T.Uses.push_back(C);
    };
    // Texts and shapes removed in the frame being encoded: their Remove
    // control and what stood. Placed again at the same depth in the same
    // frame, such an object is the same picture as a modify of the old
    // instance, which costs fewer bytes (only a sprite's instance, which
    // restarts, differs). Any other instance placed at that depth since
    // ends the entry: the old instance is then gone for good.
    std::map<std::uint16_t, std::pair<std::size_t, TStanding>> Removed;
    auto PlaceNew = [&](const TFlashPlaceObject* P) {
        const std::size_t C = CharacterOf(P->Object(), P->Mask());
        Use(C);
        T.Controls.push_back(TControl{TControl::TKind::Place, P->Depth(), C, P});
        List[P->Depth()] = TStanding{P, P->EffectiveAlpha() != 255};
        Removed.erase(P->Depth());
    };
    auto Apply = [&](const std::vector<TTimelineRecord>& Records) {
        Removed.clear();
        for (const TTimelineRecord& R : Records) {
            auto It = List.find(R.Depth);
            if (R.Kind == TTimelineRecord::TKind::Remove) {
                // Removing an empty depth does nothing: nothing to write.
                if (It != List.end()) {
                    const bool Sprite =
                        It->second.Place->Mask() ||
                        dynamic_cast<const TFlashSprite*>(It->second.Place->Object());
                    if (!Sprite)
                        Removed[R.Depth] = {T.Controls.size(), It->second};
                    T.Controls.push_back(TControl{TControl::TKind::Remove, R.Depth});
                    List.erase(It);
                }
                continue;
            }
            const TFlashPlaceObject* P = R.Place;
            if (It == List.end()) {
                auto Gone = Removed.find(R.Depth);
                if (Gone != Removed.end() && Gone->second.second.Place->Object() == P->Object() &&
                    !P->Mask()) {
                    TControl M{TControl::TKind::Modify, R.Depth, 0, P};
                    M.ResetColor = Gone->second.second.Tinted && P->EffectiveAlpha() == 255;
                    // Unchanged: the old instance simply stays, nothing is written.
                    M.Unchanged = SameLook(*Gone->second.second.Place, *P);
                    T.Controls[Gone->second.first] = M;
                    List[R.Depth] = TStanding{P, P->EffectiveAlpha() != 255};
                    Removed.erase(Gone);
                    continue;
                }
                PlaceNew(P);
            } else if (!P->RemoveDepth()) {
                // A new placement on an occupied depth: players ignore it.
            } else if (It->second.Place->Object() == P->Object() &&
                       It->second.Place->Mask() == P->Mask()) {
                // The same instance goes on (a sprite keeps playing): a modify
                // carrying the whole new transform, so nothing of the old survives.
                // A modify that would change nothing is left out.
                if (!SameLook(*It->second.Place, *P)) {
                    TControl M{TControl::TKind::Modify, R.Depth, 0, P};
                    M.ResetColor = It->second.Tinted && P->EffectiveAlpha() == 255;
                    T.Controls.push_back(M);
                }
                It->second = TStanding{P, P->EffectiveAlpha() != 255};
            } else {
                // Another object: players do not swap sprites on "replace", so
                // remove the old instance and place the new one in this frame.
                T.Controls.push_back(TControl{TControl::TKind::Remove, R.Depth});
                List.erase(It);
                PlaceNew(P);
            }
        }
    };
    auto Stop = [&](const TFrameBlock& Block) {
        if (Block.Actions && Block.Actions->HasStopAll())
            T.Controls.push_back(TControl{TControl::TKind::StopAll});
        else if (Block.Actions && Block.Actions->HasStop())
            T.Controls.push_back(TControl{TControl::TKind::Stop});
    };
    for (const TFrameBlock& Block : Sprite.Blocks()) {
        Apply(Block.Records);
        Stop(Block);
        TControl Show{TControl::TKind::ShowFrame};
        Show.Repeat = Block.Count;
        T.Controls.push_back(Show);
        T.FrameCount += Block.Count;
    }
    if (Sprite.Blocks().empty()) {
        // No frame shown: the records are the content, shown in one frame.
        Apply(Sprite.OpenBlock().Records);
        Stop(Sprite.OpenBlock());
        T.Controls.push_back(TControl{TControl::TKind::ShowFrame});
        T.FrameCount = 1;
    }
    // Otherwise the records after the last shown frame are left out: a
    // player never runs the tags that follow a timeline's last ShowFrame.
    return T;
}

// Works out what a character refers to (a sprite's or wrapper's timeline).
void TMovieEncoder::Expand(std::size_t Index) {
    switch (FChars[Index].Kind) {
    case TCharacter::TKind::Sprite: {
        TTimeline T = EncodeTimeline(*static_cast<const TFlashSprite*>(FChars[Index].Object));
        FChars[Index].Timeline = std::move(T);
        break;
    }
    case TCharacter::TKind::Wrapper: {
        // One frame: the mask at depth 1 clipping depth 2, the object at depth 2.
        const std::size_t Mask = CharacterOf(FChars[Index].Mask, nullptr);
        const std::size_t Obj =
            CharacterOf(static_cast<const TFlashVisualObject*>(FChars[Index].Object), nullptr);
        TTimeline T;
        TControl PlaceMask{TControl::TKind::Place, 1, Mask};
        PlaceMask.ClipDepth = 2;
        T.Controls = {PlaceMask, TControl{TControl::TKind::Place, 2, Obj},
                      TControl{TControl::TKind::ShowFrame}};
        T.FrameCount = 1;
        T.Uses = {Mask, Obj};
        FChars[Index].Timeline = std::move(T);
        break;
    }
    case TCharacter::TKind::Text: {
        const auto* Text = static_cast<const TFlashText*>(FChars[Index].Object);
        if (Text->Text().empty())
            break; // draws nothing, needs no font
        const TFlashFont* Font = Text->Font();
        const auto Key =
            std::make_pair(static_cast<const void*>(Font), static_cast<const void*>(nullptr));
        auto It = FIndex.find(Key);
        std::size_t F;
        if (It != FIndex.end()) {
            F = It->second;
        } else {
            TCharacter C;
            C.Kind = TCharacter::TKind::Font;
            C.Object = Font;
            FChars.push_back(std::move(C));
            F = FChars.size() - 1;
            FIndex.emplace(Key, F);
        }
        FChars[Index].Timeline.Uses = {F};
        for (const TTextGlyph& G : TextGlyphs(Text->Text()))
            FChars[F].Glyphs.insert(G.Code);
        break;
    }
    case TCharacter::TKind::Shape:
    case TCharacter::TKind::Font:
        break;
    }
}

// Depth-first post-order over "refers to": each definition after what it uses.
void TMovieEncoder::Order(const std::vector<std::size_t>& Roots) {
    std::vector<std::pair<std::size_t, std::size_t>> Stack; // character, next use
    for (std::size_t Root : Roots) {
        if (FChars[Root].State != 0)
            continue;
        FChars[Root].State = 1;
        Expand(Root);
        Stack.emplace_back(Root, 0);
        while (!Stack.empty()) {
            auto& [Index, Next] = Stack.back();
            if (Next < FChars[Index].Timeline.Uses.size()) {
                const std::size_t Use = FChars[Index].Timeline.Uses[Next++];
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
            FOrder.push_back(Index);
            if (FOrder.size() > 0xFFFF)
                throw Exception("the movie needs more than 65535 characters, the most an SWF "
                                "file can define");
            FChars[Index].Id = static_cast<std::uint16_t>(FOrder.size());
            Stack.pop_back();
        }
    }
}

// ---------------------------------------------------------------- control tags

TBytes TMovieEncoder::ControlTags(const TTimeline& T) const {
    TBytes Out;
    for (const TControl& C : T.Controls) {
        switch (C.Kind) {
        case TControl::TKind::Place: {
            TSwfPlaceObject2 P;
            P.Depth = C.Depth;
            P.CharacterId = FChars[C.Character].Id;
            P.Matrix = C.Source ? MatrixOf(*C.Source) : TSwfMatrix{};
            if (C.Source && C.Source->EffectiveAlpha() != 255)
                P.ColorTransform = AlphaTransform(C.Source->EffectiveAlpha());
            P.ClipDepth = C.ClipDepth;
            WritePlaceObject2(Out, P);
            break;
        }
        case TControl::TKind::Modify: {
            if (C.Unchanged)
                break;
            TSwfPlaceObject2 P;
            P.Depth = C.Depth;
            P.Move = true;
            P.Matrix = MatrixOf(*C.Source);
            if (C.Source->EffectiveAlpha() != 255)
                P.ColorTransform = AlphaTransform(C.Source->EffectiveAlpha());
            else if (C.ResetColor)
                P.ColorTransform = TSwfColorTransform{}; // identity
            WritePlaceObject2(Out, P);
            break;
        }
        case TControl::TKind::Remove:
            WriteRemoveObject2(Out, C.Depth);
            break;
        case TControl::TKind::Stop:
            WriteDoActionStop(Out);
            break;
        case TControl::TKind::StopAll:
            WriteTag(Out, tagDoAction, StopAllActions());
            break;
        case TControl::TKind::ShowFrame:
            for (std::uint32_t I = 0; I < C.Repeat; ++I)
                WriteShowFrame(Out);
            break;
        }
    }
    return Out;
}

// ---------------------------------------------------------------- definitions

void TMovieEncoder::WriteDefinition(TBytes& Out, const TCharacter& C) {
    switch (C.Kind) {
    case TCharacter::TKind::Sprite:
    case TCharacter::TKind::Wrapper: {
        const std::uint16_t Frames = CheckUI16(static_cast<std::int64_t>(C.Timeline.FrameCount),
                                               "the frame count of a sprite");
        WriteDefineSprite(Out, C.Id, Frames, ControlTags(C.Timeline));
        break;
    }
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

// The glyph of Code as the font embeds it, encoded once per face and style.
const TBytes& TMovieEncoder::GlyphShape(const TFlashFont& Font, char16_t Code) {
    const auto Key = std::make_tuple(&Font.Face(), Code, Font.Underline(), Font.StrikeOut());
    auto It = FGlyphCache.find(Key);
    if (It != FGlyphCache.end())
        return It->second;
    return FGlyphCache.emplace(Key, swf::WriteShape(EmbeddedGlyph(Font, Code))).first->second;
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

void TMovieEncoder::WriteFont(TBytes& Out, const TCharacter& C) {
    const auto& Font = *static_cast<const TFlashFont*>(C.Object);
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
    for (char16_t Code : C.Glyphs) {
        F.GlyphShapes.push_back(GlyphShape(Font, Code));
        F.CodeTable.push_back(static_cast<std::uint16_t>(Code));
        F.AdvanceTable.push_back(ClampSI16(Face.Advance(Code) * Scale));
    }
    WriteDefineFont3(Out, F);
}

void TMovieEncoder::WriteText(TBytes& Out, const TCharacter& C) const {
    const auto& Text = *static_cast<const TFlashText*>(C.Object);
    const TFlashFont& Font = *Text.Font();
    const std::vector<std::int32_t> Pens = Font.PenPositions(Text.Text());
    const std::int64_t Width = Pens.back();

    const std::int64_t X = Twips(Text.X(), "a text's x position");
    const std::int64_t Top = Twips(Text.Y(), "a text's y position");
    std::int64_t Left;
    switch (Text.Alignment()) {
    case 0:
        Left = X;
        break;
    case 2:
        Left = X - RoundHalfEven(Width / 2.0L);
        break;
    case 1:
        Left = X - Width;
        break;
    default:
        throw Exception("the text alignment code " + std::to_string(Text.Alignment()) +
                        " is none of 0 (left), 1 (right) and 2 (centred)");
    }
    const std::int64_t Baseline = Top + Font.AscentTwips();
    const std::int64_t Bottom = Baseline + Font.DescentTwips();

    TSwfDefineText2 T;
    T.CharacterId = C.Id;
    // Offsets that do not fit the record's 16-bit fields move into the text matrix.
    const bool FitsRecord =
        Left >= -0x8000 && Left <= 0x7FFF && Baseline >= -0x8000 && Baseline <= 0x7FFF;
    const std::int64_t OX = FitsRecord ? 0 : Left, OY = FitsRecord ? 0 : Baseline;
    T.TextMatrix.TranslateX = static_cast<std::int32_t>(OX);
    T.TextMatrix.TranslateY = static_cast<std::int32_t>(OY);
    auto Bound = [](std::int64_t V) {
        return static_cast<std::int32_t>(CheckRange(V, kMin31, kMax31, "a text's bounds"));
    };
    T.TextBounds =
        TSwfRect{Bound(Left - OX), Bound(Left + Width - OX), Bound(Top - OY), Bound(Bottom - OY)};

    const std::vector<TTextGlyph> Glyphs = TextGlyphs(Text.Text());
    if (!Glyphs.empty()) {
        const TCharacter& FontChar = FChars[C.Timeline.Uses.front()];
        const std::uint16_t Height =
            CheckUI16(Font.TextHeightTwips(), "the text height (the em size in twips) of a font");
        for (std::size_t I = 0; I < Glyphs.size(); I += 255) {
            TSwfTextRecord R;
            if (I == 0) {
                // The first record sets everything; later ones continue the pen.
                R.FontId = FontChar.Id;
                R.TextColor = Text.Color();
                R.XOffset = static_cast<std::int16_t>(Left - OX);
                R.YOffset = static_cast<std::int16_t>(Baseline - OY);
                R.TextHeight = Height;
            }
            const std::size_t End = std::min(Glyphs.size(), I + 255);
            for (std::size_t K = I; K < End; ++K) {
                const TTextGlyph& G = Glyphs[K];
                R.GlyphEntries.push_back(
                    TSwfGlyphEntry{FontChar.GlyphIndex.at(G.Code), Pens[G.Next] - Pens[G.First]});
            }
            T.TextRecords.push_back(std::move(R));
        }
    }
    WriteDefineText2(Out, T);
}

void TMovieEncoder::WriteShape(TBytes& Out, const TCharacter& C) const {
    const auto& Shape = *static_cast<const TFlashShape*>(C.Object);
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
    S.FillStyles = {Shape.SolidColor()};
    S.Records = Records.Records();
    WriteDefineShape3(Out, S);
}

// ---------------------------------------------------------------- the file

TBytes TMovieEncoder::Encode() {
    const TTimeline Root = EncodeTimeline(*FMovie.Root());
    const std::uint16_t FrameCount = CheckUI16(static_cast<std::int64_t>(Root.FrameCount),
                                               "the frame count of the main timeline");
    Order(Root.Uses);
    // Glyph index = position in the font's sorted code table.
    for (TCharacter& C : FChars)
        for (char16_t Code : C.Glyphs)
            C.GlyphIndex.emplace(Code, static_cast<std::uint32_t>(C.GlyphIndex.size()));

    TBytes Body;
    WriteRect(Body, TSwfRect{0, Twips(FMovie.GetWidth(), "the stage width"), 0,
                             Twips(FMovie.GetHeight(), "the stage height")});
    PutUI16(Body,
            CheckUI16(RoundHalfEven(FMovie.GetFPS() * 256.0L), "the frame rate (in 1/256 fps)"));
    PutUI16(Body, FrameCount);
    WriteTag(Body, tagFileAttributes, {0x00, 0x00, 0x00, 0x00}); // AVM1: frame actions run
    const recRGBA Bg = FMovie.BackgroundColor();
    WriteTag(Body, tagSetBackgroundColor, {Bg.R, Bg.G, Bg.B});
    for (std::size_t Index : FOrder)
        WriteDefinition(Body, FChars[Index]);
    PutBytes(Body, ControlTags(Root));
    WriteEnd(Body);

    const std::uint64_t FileLength = 8 + static_cast<std::uint64_t>(Body.size());
    if (FileLength > 0xFFFFFFFFu)
        throw Exception("the movie is larger than the 4 GB an SWF file can hold");
    TBytes File = {static_cast<std::uint8_t>(FMovie.Compressed() ? 'C' : 'F'), 'W', 'S',
                   kSwfVersion};
    PutUI32(File, static_cast<std::uint32_t>(FileLength));
    if (!FMovie.Compressed()) {
        PutBytes(File, Body);
        return File;
    }
    uLongf Size = compressBound(static_cast<uLong>(Body.size()));
    File.resize(8 + Size);
    if (compress2(File.data() + 8, &Size, Body.data(), static_cast<uLong>(Body.size()), 9) != Z_OK)
        throw Exception("cannot compress the movie");
    File.resize(8 + Size);
    return File;
}

} // namespace

void TFlashMovie::SaveToStream(std::ostream& Out) const {
    const TBytes File = TMovieEncoder(*this).Encode();
    Out.write(reinterpret_cast<const char*>(File.data()),
              static_cast<std::streamsize>(File.size()));
    if (!Out)
        throw Exception("cannot write the movie to its stream");
}

void TFlashMovie::SaveToFile(const std::string& Path) const {
    // Encode first: a movie that cannot be encoded creates no file.
    const TBytes File = TMovieEncoder(*this).Encode();
    std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
    if (!Out)
        throw Exception("cannot open \"" + Path + "\" for writing");
    Out.write(reinterpret_cast<const char*>(File.data()),
              static_cast<std::streamsize>(File.size()));
    Out.close();
    if (!Out) {
        std::remove(Path.c_str()); // leave no truncated file behind
        throw Exception("cannot write the movie to \"" + Path + "\"");
    }
}

} // namespace kirotext
