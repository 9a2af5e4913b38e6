// Reading an .swf file this library wrote back into a movie.
//
// 1. The header gives the stage (twips, whole pixels), the rate (8.8 fixed)
//    and the root's frames; SetBackgroundColor the background.
// 2. Each font becomes a face whose outlines are the embedded glyph shapes
//    (20480 units to the em, y turned up again) and whose advances and
//    ascent are the font's layout values; a font is made for each text height
//    the texts draw it at. Its glyphs already carry any underline or
//    strike-out bar, so the font asks for neither.
// 3. A text becomes one left-aligned text object with its baseline where the
//    file has it; a shape a rectangle with rectangular holes; a sprite a
//    sprite whose timeline is replayed; a one-frame sprite that only shows an
//    object through a mask (what the writer makes of a masked placement)
//    becomes that masked placement again.
// 4. Timelines replay the file's places, modifies, removes, frame actions and
//    frames on the model; a modify keeps what it does not give.
#include "FontFace.h"
#include "kirotext/KiroMovieReader.h"
#include "kirotext/KiroSwfInfo.h"
#include "swf/SwfActions.h"
#include "swf/SwfReader.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <numbers>
#include <unordered_map>
#include <variant>

namespace kirotext {

namespace {

using namespace swf;

constexpr int kEm = 20480; // DefineFont3 em square
constexpr int kTwipsPerPixel = 20;
constexpr int kMostNesting = 64; // timelines inside one another

// A face made of an embedded font's glyphs, in its own 20480-unit em.
class TEmbeddedFace : public FontFace {
public:
    TEmbeddedFace(const TSwfDefineFont3& Font) : FFamily(Font.FontName) {
        FAscender = Font.Ascent;
        FDescender = Font.Descent;
        for (std::size_t I = 0; I < Font.CodeTable.size(); ++I) {
            TGlyph& G = FGlyphs[Font.CodeTable[I]];
            G.Advance = I < Font.AdvanceTable.size() ? Font.AdvanceTable[I] : 0;
            G.Outline = OutlineOf(ReadShape(Font.GlyphShapes[I]));
        }
    }
    int UnitsPerEm() const override { return kEm; }
    int Ascender() const override { return FAscender; }
    int Descender() const override { return FDescender; }
    int UnderlinePosition() const override { return 0; }
    int UnderlineThickness() const override { return 0; }
    int StrikeoutPosition() const override { return 0; }
    int StrikeoutThickness() const override { return 0; }
    const std::string& Family() const override { return FFamily; }
    int Advance(char32_t Char) const override {
        auto It = FGlyphs.find(Char);
        return It == FGlyphs.end() ? 0 : It->second.Advance;
    }
    std::vector<TOutlineSegment> Outline(char32_t Char) const override {
        auto It = FGlyphs.find(Char);
        return It == FGlyphs.end() ? std::vector<TOutlineSegment>{} : It->second.Outline;
    }

private:
    // Shape records (y down) as outline segments (y up), point for point.
    static std::vector<TOutlineSegment> OutlineOf(const std::vector<TSwfShapeRecord>& Records) {
        using K = TOutlineSegment::TKind;
        std::vector<TOutlineSegment> Out;
        auto D = [](std::int64_t V) { return static_cast<double>(V); };
        WalkShapeRecords(
            Records,
            [&](std::int64_t X, std::int64_t Y) {
                Out.push_back(TOutlineSegment{K::Move, 0, 0, 0, 0, D(X), -D(Y)});
            },
            [&](std::int64_t X, std::int64_t Y) {
                Out.push_back(TOutlineSegment{K::Line, 0, 0, 0, 0, D(X), -D(Y)});
            },
            [&](std::int64_t CX, std::int64_t CY, std::int64_t X, std::int64_t Y) {
                Out.push_back(TOutlineSegment{K::Conic, D(CX), -D(CY), 0, 0, D(X), -D(Y)});
            });
        return Out;
    }

    struct TGlyph {
        int Advance = 0;
        std::vector<TOutlineSegment> Outline;
    };
    std::string FFamily;
    int FAscender = 0, FDescender = 0;
    std::unordered_map<char32_t, TGlyph> FGlyphs;
};

// Hands the movie the embedded faces by the names the reader gives them.
class TEmbeddedFontSource : public TFontSource {
public:
    std::map<std::string, std::shared_ptr<const FontFace>> Faces;
    std::shared_ptr<const FontFace> Open(const TFont& Font) override {
        auto It = Faces.find(Font.Name);
        if (It == Faces.end())
            throw Exception("the file's texts use a font it does not define");
        return It->second;
    }
};

// Whether a placement works on the instance standing at its depth (a modify
// or a replace) rather than placing a new one.
bool Moves(const TSwfPlaceObject2& P) { return !std::holds_alternative<TSwfPlace>(P.Placement); }

recRGBA ColorOf(const TSwfRGBA& C) { return recRGBA{C.R, C.G, C.B, C.A}; }

std::int32_t WholePixels(std::int64_t Twips, const char* What) {
    if (Twips % kTwipsPerPixel != 0)
        throw Exception(std::string(What) + " (" + std::to_string(Twips) +
                        " twips) is not a whole number of pixels");
    return static_cast<std::int32_t>(Twips / kTwipsPerPixel);
}

class TMovieReader {
public:
    explicit TMovieReader(const TBytes& Data) : FFile(ReadSwfFile(Data)) {}
    std::unique_ptr<TFlashMovie> Read();

private:
    struct TCharacter {
        TFlashVisualObject* Object = nullptr;
        TFlashVisualObject* Mask = nullptr; // a masked placement's wrapper
        int Nesting = 0;                    // timelines inside one another, itself included
    };
    struct TFontDef {
        TSwfDefineFont3 Tag;
        std::map<std::uint16_t, TFlashFont*> BySize; // text height in twips -> font
    };
    void Define(const TSwfTag& Tag);
    TFlashFont* FontAt(std::uint16_t Id, std::uint16_t TextHeight);
    // Replays the tags on Sprite; returns how deep the timelines it places nest.
    int Replay(TFlashSprite& Sprite, const std::vector<TSwfTag>& Tags);
    const TCharacter& CharacterOf(std::uint16_t Id) const;
    bool ReadWrapper(const TSwfDefineSprite& Sprite);

    TSwfFile FFile;
    std::unique_ptr<TFlashMovie> FMovie;
    std::shared_ptr<TEmbeddedFontSource> FFonts = std::make_shared<TEmbeddedFontSource>();
    std::map<std::uint16_t, TCharacter> FChars;
    std::map<std::uint16_t, TFontDef> FFontDefs;
};

const TMovieReader::TCharacter& TMovieReader::CharacterOf(std::uint16_t Id) const {
    auto It = FChars.find(Id);
    if (It == FChars.end())
        throw Exception("a placement refers to character " + std::to_string(Id) +
                        ", which is not defined before it");
    return It->second;
}

TFlashFont* TMovieReader::FontAt(std::uint16_t Id, std::uint16_t TextHeight) {
    auto Def = FFontDefs.find(Id);
    if (Def == FFontDefs.end())
        throw Exception("a text uses font " + std::to_string(Id) +
                        ", which is not defined before it");
    auto It = Def->second.BySize.find(TextHeight);
    if (It != Def->second.BySize.end())
        return It->second;
    const std::string Key = "font " + std::to_string(Id);
    if (!FFonts->Faces.count(Key))
        FFonts->Faces[Key] = std::make_shared<TEmbeddedFace>(Def->second.Tag);
    TFont Font;
    Font.Name = Key;
    Font.Size = WholePixels(TextHeight, "a text height");
    if (Def->second.Tag.Bold)
        Font.Style.Include(TFontStyle::fsBold);
    if (Def->second.Tag.Italic)
        Font.Style.Include(TFontStyle::fsItalic);
    TFlashFont* F = FMovie->AddFont(Font);
    Def->second.BySize.emplace(TextHeight, F);
    return F;
}

// A one-frame sprite of exactly: a mask at depth 1 clipping depth 2, an object
// at depth 2, one frame: the writer's form of a masked placement.
bool TMovieReader::ReadWrapper(const TSwfDefineSprite& Sprite) {
    if (Sprite.FrameCount != 1 || Sprite.ControlTags.size() != 4 ||
        Sprite.ControlTags[0].Code != tagPlaceObject2 ||
        Sprite.ControlTags[1].Code != tagPlaceObject2 || Sprite.ControlTags[2].Code != tagShowFrame)
        return false;
    const TSwfPlaceObject2 Mask = ReadPlaceObject2(Sprite.ControlTags[0].Body);
    const TSwfPlaceObject2 Obj = ReadPlaceObject2(Sprite.ControlTags[1].Body);
    // Both placed new, untransformed; the mask clips exactly the object's depth.
    auto Plain = [](const TSwfPlaceObject2& P) {
        return !Moves(P) && (!P.Matrix || *P.Matrix == TSwfMatrix{}) &&
               (!P.ColorTransform || *P.ColorTransform == TSwfColorTransform{});
    };
    if (!Plain(Mask) || !Plain(Obj) || Mask.Depth != 1 ||
        Mask.ClipDepth != std::optional<std::uint16_t>(2) || Obj.Depth != 2 || Obj.ClipDepth)
        return false;
    const TCharacter& M = CharacterOf(*PlacedCharacter(Mask.Placement));
    const TCharacter& O = CharacterOf(*PlacedCharacter(Obj.Placement));
    if (M.Mask || O.Mask)
        return false;
    FChars[Sprite.SpriteId] = TCharacter{O.Object, M.Object, 1 + std::max(O.Nesting, M.Nesting)};
    return true;
}

void TMovieReader::Define(const TSwfTag& Tag) {
    const std::uint16_t Id = DefinedCharacterId(Tag);
    if (FChars.count(Id) || FFontDefs.count(Id))
        throw Exception("character " + std::to_string(Id) + " is defined twice");
    switch (Tag.Code) {
    case tagDefineFont3: {
        TFontDef Def;
        Def.Tag = ReadDefineFont3(Tag.Body);
        FFontDefs.emplace(Id, std::move(Def));
        return;
    }
    case tagDefineText2: {
        const TSwfDefineText2 T = ReadDefineText2(Tag.Body);
        if (T.TextMatrix.ScaleX != 65536 || T.TextMatrix.ScaleY != 65536 ||
            T.TextMatrix.RotateSkew0 != 0 || T.TextMatrix.RotateSkew1 != 0)
            throw Exception("a text's matrix does more than move it");
        if (T.TextRecords.empty() || T.TextRecords.front().GlyphEntries.empty()) {
            FChars[Id] = TCharacter{FMovie->AddRectangle(0, 0, 0, 0), nullptr}; // draws nothing
            return;
        }
        const TSwfTextRecord& First = T.TextRecords.front();
        if (!First.FontId || !First.TextColor || !First.XOffset || !First.YOffset)
            throw Exception("a text's first record does not set its font, colour and position");
        TFlashFont* Font = FontAt(*First.FontId, First.TextHeight);
        const TFontDef& Def = FFontDefs.at(*First.FontId);
        std::u16string Text;
        for (const TSwfTextRecord& R : T.TextRecords) {
            if (&R != &First && (R.FontId || R.TextColor || R.XOffset || R.YOffset))
                throw Exception("a text changes its font, colour or position within it");
            for (const TSwfGlyphEntry& G : R.GlyphEntries) {
                if (G.GlyphIndex >= Def.Tag.CodeTable.size())
                    throw Exception("a text draws a glyph its font does not have");
                Text += static_cast<char16_t>(Def.Tag.CodeTable[G.GlyphIndex]);
            }
        }
        const std::int64_t Left = std::int64_t{*First.XOffset} + T.TextMatrix.TranslateX;
        const std::int64_t Baseline = std::int64_t{*First.YOffset} + T.TextMatrix.TranslateY;
        // The model puts the top at Y and the baseline one ascent below it.
        const std::int64_t Top = Baseline - Font->AscentTwips();
        FChars[Id] = TCharacter{FMovie->AddTextW(Text, ColorOf(*First.TextColor), Font,
                                                 static_cast<double>(Left) / kTwipsPerPixel,
                                                 static_cast<double>(Top) / kTwipsPerPixel, 0),
                                nullptr};
        return;
    }
    case tagDefineShape3: {
        const TSwfDefineShape3 S = ReadDefineShape3(Tag.Body);
        // Closed contours of straight edges, each an axis-parallel rectangle.
        std::vector<TRectI> Boxes;
        std::vector<std::pair<std::int64_t, std::int64_t>> Points;
        auto Finish = [&] {
            if (Points.empty())
                return;
            if (Points.size() != 5 || Points.front() != Points.back())
                throw Exception("a shape is not made of rectangles");
            std::int64_t L = Points[0].first, R = L, T = Points[0].second, B = T;
            for (const auto& [X, Y] : Points) {
                L = std::min(L, X);
                R = std::max(R, X);
                T = std::min(T, Y);
                B = std::max(B, Y);
            }
            for (std::size_t I = 0; I + 1 < Points.size(); ++I)
                if (Points[I].first != Points[I + 1].first &&
                    Points[I].second != Points[I + 1].second)
                    throw Exception("a shape is not made of rectangles");
            Boxes.push_back(
                TRectI{WholePixels(L, "a rectangle's edge"), WholePixels(T, "a rectangle's edge"),
                       WholePixels(R, "a rectangle's edge"), WholePixels(B, "a rectangle's edge")});
            Points.clear();
        };
        WalkShapeRecords(
            S.Records,
            [&](std::int64_t X, std::int64_t Y) {
                Finish();
                Points.emplace_back(X, Y);
            },
            [&](std::int64_t X, std::int64_t Y) {
                // Long edges come split into pieces: extend the side they lie on.
                if (Points.size() >= 2) {
                    const auto& P = Points[Points.size() - 2];
                    const auto& Q = Points.back();
                    if ((P.first == Q.first && Q.first == X) ||
                        (P.second == Q.second && Q.second == Y)) {
                        Points.back() = {X, Y};
                        return;
                    }
                }
                Points.emplace_back(X, Y);
            },
            [](std::int64_t, std::int64_t, std::int64_t, std::int64_t) {
                throw Exception("a shape is not made of rectangles");
            });
        Finish();
        if (Boxes.empty()) {
            FChars[Id] = TCharacter{FMovie->AddRectangle(0, 0, 0, 0), nullptr};
            return;
        }
        TFlashShape* Shape =
            FMovie->AddRectangle(Boxes[0].Left, Boxes[0].Top, Boxes[0].Right, Boxes[0].Bottom);
        if (S.FillStyles.empty())
            throw Exception("a shape has no fill");
        const recRGBA C = ColorOf(S.FillStyles.front());
        Shape->SetSolidColor(C.R, C.G, C.B, C.A);
        for (std::size_t I = 1; I < Boxes.size(); ++I) {
            Shape->Edges().MoveTo(Boxes[I].Left, Boxes[I].Top);
            Shape->Edges().MakeRectangle(Boxes[I].Right - Boxes[I].Left,
                                         Boxes[I].Bottom - Boxes[I].Top);
        }
        FChars[Id] = TCharacter{Shape, nullptr};
        return;
    }
    case tagDefineSprite: {
        const TSwfDefineSprite S = ReadDefineSprite(Tag.Body);
        if (ReadWrapper(S))
            return;
        TFlashSprite* Sprite = FMovie->AddSprite();
        const int Nesting = 1 + Replay(*Sprite, S.ControlTags);
        // Players go down nested clips one by one: refuse what no written
        // movie comes near before it costs that much.
        if (Nesting > kMostNesting)
            throw Exception("sprites nest more than " + std::to_string(kMostNesting) + " deep");
        FChars[Id] = TCharacter{Sprite, nullptr, Nesting};
        return;
    }
    default:
        throw Exception("the file defines a character of a kind (tag " + std::to_string(Tag.Code) +
                        ") this library does not write");
    }
}

// The file's matrix as the model's scale, then rotation, then translation.
void SetTransform(TFlashPlaceObject& P, const TSwfMatrix& M) {
    const long double A = M.ScaleX / 65536.0L, B = M.RotateSkew0 / 65536.0L;
    const long double C = M.RotateSkew1 / 65536.0L, D = M.ScaleY / 65536.0L;
    P.SetTranslateEx(static_cast<float>(M.TranslateX / 20.0L),
                     static_cast<float>(M.TranslateY / 20.0L));
    if (B == 0 && C == 0) {
        if (A != 1 || D != 1)
            P.SetScale(static_cast<float>(A), static_cast<float>(D));
        return;
    }
    long double Theta, SX, SY;
    if (A == 0 && B == 0) {
        Theta = std::atan2(-C, D);
        SX = 0;
        SY = std::hypot(C, D);
    } else {
        Theta = std::atan2(B, A);
        SX = std::hypot(A, B);
        SY = D * std::cos(Theta) - C * std::sin(Theta);
    }
    // A matrix that is not a scale and a rotation (a skew) cannot be expressed.
    const long double Tolerance = 4 / 65536.0L;
    if (std::fabs(SY * -std::sin(Theta) - C) > Tolerance ||
        std::fabs(SY * std::cos(Theta) - D) > Tolerance)
        throw Exception("a placement's matrix skews what it places");
    P.SetScale(static_cast<float>(SX), static_cast<float>(SY));
    P.SetRotate(static_cast<float>(Theta * 180 / std::numbers::pi_v<long double>));
}

std::uint8_t AlphaOf(const TSwfColorTransform& Cx) {
    if (Cx.Add && *Cx.Add != std::array<std::int32_t, 4>{0, 0, 0, 0})
        throw Exception("a colour transform adds to colours");
    if (!Cx.Mult)
        return 255;
    const auto& M = *Cx.Mult;
    if (M[0] != 256 || M[1] != 256 || M[2] != 256 || M[3] < 0 || M[3] > 256)
        throw Exception("a colour transform does more than set the alpha");
    const auto Alpha = static_cast<std::uint8_t>(RoundHalfEven(M[3] * 255.0L / 256));
    return Alpha;
}

int TMovieReader::Replay(TFlashSprite& Sprite, const std::vector<TSwfTag>& Tags) {
    int Nesting = 0;
    struct TStanding {
        TCharacter Char;
        TSwfMatrix Matrix;
        std::uint8_t Alpha = 255;
    };
    std::map<std::uint16_t, TStanding> List;
    std::uint32_t Frames = 0; // frames shown but not yet given to the model
    auto Flush = [&] {
        while (Frames > 0) {
            const std::uint32_t N = std::min<std::uint32_t>(Frames, 0xFFFF);
            Sprite.ShowFrame(static_cast<std::uint16_t>(N));
            Frames -= N;
        }
    };
    const TBytes StopAll = [] {
        TBytes B;
        WriteTag(B, tagDoAction, StopAllActions());
        return B;
    }();
    for (const TSwfTag& Tag : Tags) {
        switch (Tag.Code) {
        case tagShowFrame:
            ++Frames;
            break;
        case tagEnd:
            break;
        case tagPlaceObject2: {
            Flush();
            const TSwfPlaceObject2 P = ReadPlaceObject2(Tag.Body);
            if (P.ClipDepth)
                throw Exception("a clip depth outside a masked placement");
            auto It = List.find(P.Depth);
            const std::optional<std::uint16_t> Placed = PlacedCharacter(P.Placement);
            TStanding S;
            if (Moves(P)) {
                if (It == List.end())
                    break; // a modify of an empty depth does nothing
                S = It->second;
                if (Placed)
                    S.Char = CharacterOf(*Placed);
            } else {
                S.Char = CharacterOf(*Placed);
            }
            if (P.Matrix)
                S.Matrix = *P.Matrix;
            if (P.ColorTransform)
                S.Alpha = AlphaOf(*P.ColorTransform);
            Nesting = std::max(Nesting, S.Char.Nesting);
            TFlashPlaceObject* Place = Sprite.PlaceObject(S.Char.Object, S.Char.Mask, P.Depth);
            Place->SetRemoveDepth(Moves(P));
            SetTransform(*Place, S.Matrix);
            if (S.Alpha != 255)
                Place->SetAlpha(S.Alpha);
            if (!Moves(P) && It != List.end())
                break; // players ignore a new placement on an occupied depth
            List[P.Depth] = S;
            break;
        }
        case tagRemoveObject2: {
            Flush();
            TByteReader In(Tag.Body);
            const std::uint16_t Depth = In.UI16();
            Sprite.RemoveObject(Depth);
            List.erase(Depth);
            break;
        }
        case tagDoAction: {
            Flush();
            TBytes Whole;
            WriteTag(Whole, tagDoAction, Tag.Body);
            if (Tag.Body == TBytes{0x07, 0x00})
                Sprite.GetFrameActions()->Stop();
            else if (Whole == StopAll)
                Sprite.GetFrameActions()->StopAll();
            else
                throw Exception("a frame action other than stop and stop-all");
            break;
        }
        default:
            throw Exception("a timeline holds a tag (code " + std::to_string(Tag.Code) +
                            ") this library does not write");
        }
    }
    Flush();
    return Nesting;
}

std::unique_ptr<TFlashMovie> TMovieReader::Read() {
    const TSwfRect& Frame = FFile.FrameSize;
    if (Frame.XMin != 0 || Frame.YMin != 0)
        throw Exception("the stage does not start at 0, 0");
    if (FFile.FrameRate == 0)
        throw Exception("the frame rate is 0");
    FMovie = std::make_unique<TFlashMovie>(WholePixels(Frame.XMax, "the stage width"),
                                           WholePixels(Frame.YMax, "the stage height"),
                                           FFile.FrameRate / 256.0);
    FMovie->SetFontSource(FFonts);
    FMovie->SetCompressed(FFile.Signature == "CWS");
    std::vector<TSwfTag> Root;
    for (const TSwfTag& Tag : FFile.Tags) {
        switch (Tag.Code) {
        case tagFileAttributes:
            break;
        case tagSetBackgroundColor:
            if (Tag.Body.size() < 3)
                throw Exception("the background colour tag is too short");
            FMovie->SetBackgroundColor(Tag.Body[0], Tag.Body[1], Tag.Body[2]);
            break;
        case tagDefineFont3:
        case tagDefineText2:
        case tagDefineShape3:
        case tagDefineSprite:
            Define(Tag);
            break;
        default:
            Root.push_back(Tag);
        }
    }
    Replay(*FMovie->Root(), Root);
    return std::move(FMovie);
}

} // namespace

std::unique_ptr<TFlashMovie> ReadMovie(const std::vector<std::uint8_t>& SwfFile) {
    return TMovieReader(SwfFile).Read();
}

std::unique_ptr<TFlashMovie> LoadMovie(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    if (!In)
        throw Exception("cannot open \"" + Path + "\"");
    // No file the reader takes is longer than its body limit and the header.
    std::error_code Error;
    const std::uintmax_t Size = std::filesystem::file_size(Path, Error);
    const std::uintmax_t Most = TSwfReadLimits{}.MaxBodyBytes + 8;
    if (!Error && Size > Most)
        throw Exception("\"" + Path + "\" is larger than the " + std::to_string(Most) +
                        " bytes an .swf file may have here");
    std::vector<std::uint8_t> Data((std::istreambuf_iterator<char>(In)),
                                   std::istreambuf_iterator<char>());
    if (In.bad())
        throw Exception("cannot read \"" + Path + "\"");
    return ReadMovie(Data);
}

} // namespace kirotext
