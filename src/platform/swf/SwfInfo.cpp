// ReadSwfInfo: the reader of SwfReader.h turned into a description of a file.
#include "kirotext/KiroSwfInfo.h"

#include "SwfActions.h"
#include "SwfReader.h"
#include "kirotext/KiroRtl.h"

#include <algorithm>
#include <map>

namespace kirotext {

namespace {

using namespace swf;

// Adds one tag to the timeline's counts. Pending is the caller's count of control tags since the
// last ShowFrame: ShowFrame clears it, End leaves it alone and the other known tags raise it by
// one at the bottom.
void CountControl(TSwfTimelineInfo& T, const TSwfTagView& Tag, std::uint32_t& Pending) {
    switch (Tag.Code) {
    case tagShowFrame:
        ++T.ShownFrames;
        Pending = 0;
        return;
    case tagEnd:
        return;
    case tagPlaceObject2: {
        const TSwfPlaceObject2 P = ReadPlaceObject2(Tag.Body());
        if (const std::optional<std::uint16_t> Id = PlacedCharacter(P.Placement)) {
            ++(std::holds_alternative<TSwfReplace>(P.Placement) ? T.Replaces : T.Places);
            // Characters lists each id once, in the order of first placement, while Places and
            // Replaces count the repeats too.
            if (std::find(T.Characters.begin(), T.Characters.end(), *Id) == T.Characters.end())
                T.Characters.push_back(*Id);
        } else {
            ++T.Modifies;
        }
        if (P.ClipDepth)
            ++T.Masks;
        T.MaxDepth = std::max(T.MaxDepth, P.Depth);
        break;
    }
    case tagRemoveObject2: {
        TByteReader In = Tag.Reader();
        T.MaxDepth = std::max(T.MaxDepth, In.UI16());
        ++T.Removes;
        break;
    }
    case tagDoAction: {
        // The whole body is compared, so a stop followed by further actions counts under Actions.
        // The two reference bodies are built once and reused.
        static const TBytes Stop = StopActions();
        static const TBytes StopAll = StopAllActions();
        const TBytes Body = Tag.Body();
        ++(Body == Stop ? T.Stops : Body == StopAll ? T.StopAlls : T.Actions);
        break;
    }
    default:
        throw Exception("a timeline holds a tag of code " + std::to_string(Tag.Code) +
                        ", which is no control tag this reader knows");
    }
    ++Pending;
}

// The timeline of the tags In holds (a sprite's control tags, or the whole
// file for the root, whose definition and file-level tags sit among them).
TSwfTimelineInfo TimelineOf(TByteReader In, bool Root) {
    // What is left in Pending after the walk belongs to no shown frame. For Place, ShowFrame,
    // Place, Place, End the result is ShownFrames 1 and AfterLast 2. In the root other tags are
    // passed over; in a sprite they reach CountControl, which throws.
    TSwfTimelineInfo T;
    std::uint32_t Pending = 0;
    ForEachTag(In, [&](const TSwfTagView& Tag) {
        if (Root && Tag.Code != tagShowFrame && Tag.Code != tagEnd && Tag.Code != tagPlaceObject2 &&
            Tag.Code != tagRemoveObject2 && Tag.Code != tagDoAction)
            return;
        CountControl(T, Tag, Pending);
    });
    T.AfterLast = Pending;
    return T;
}

// Coordinates are in twips, 20 to the pixel, so 250 becomes 12.5. Dividing by a double keeps the
// fraction.
void SetBounds(TSwfCharacterInfo& C, const TSwfRect& R) {
    C.Left = R.XMin / 20.0;
    C.Right = R.XMax / 20.0;
    C.Top = R.YMin / 20.0;
    C.Bottom = R.YMax / 20.0;
}

// The string of a text, through the code tables of the fonts its records name.
std::optional<std::string> TextString(const TSwfDefineText2& T,
                                      const std::map<std::uint16_t, TSwfDefineFont3>& Fonts) {
    std::u16string Text;
    // The font carries over from record to record, since a record names one only when it changes.
    const TSwfDefineFont3* Font = nullptr;
    for (const TSwfTextRecord& R : T.TextRecords) {
        if (R.FontId) {
            auto It = Fonts.find(*R.FontId);
            // An unknown id clears the font, so glyphs are not decoded through the table of the
            // one before. The text as a whole then has no string, unless no glyph follows.
            Font = It == Fonts.end() ? nullptr : &It->second;
        }
        for (const TSwfGlyphEntry& G : R.GlyphEntries) {
            if (!Font || G.GlyphIndex >= Font->CodeTable.size())
                return std::nullopt;
            Text += static_cast<char16_t>(Font->CodeTable[G.GlyphIndex]);
        }
    }
    // Converted once, after the last record, so that a surrogate pair split between two glyphs or
    // records is joined first.
    return WideToUtf8(Text);
}

} // namespace

// Goes over the tags twice: the first walk describes the definitions and file-level tags, the
// second counts the root timeline. Malformed data raises an exception, so no partly filled
// description is returned.
TSwfInfo ReadSwfInfo(const std::vector<std::uint8_t>& Data, const TSwfReadLimits& Limits) {
    // Must stay alive until the end, because the readers below point into its bytes and hold no
    // copy.
    const TSwfBody Body = ReadSwfBody(Data, Limits);
    TByteReader Head(Body.Data, Body.Size);
    const TSwfRect FrameSize = ReadRect(Head);
    TSwfInfo Info;
    Info.Signature = Body.Signature;
    Info.Version = Body.Version;
    Info.FileLength = Body.FileLength;
    Info.Width = (FrameSize.XMax - FrameSize.XMin) / 20.0;
    Info.Height = (FrameSize.YMax - FrameSize.YMin) / 20.0;
    // The rate is 8.8 fixed point: 0x1E80, or 7808, gives 30.5 frames a second.
    Info.FrameRate = Head.UI16() / 256.0;
    Info.FrameCount = Head.UI16();
    const TByteReader Tags(Body.Data + Head.Pos(), Body.Size - Head.Pos());

    std::map<std::uint16_t, TSwfDefineFont3> Fonts;
    std::map<std::uint16_t, bool> Defined;
    std::uint32_t Index = 0;
    // The walk uses a copy, which leaves Tags at the first tag for the root timeline below.
    TByteReader Walk = Tags;
    ForEachTag(Walk, [&](const TSwfTagView& Tag) {
        TSwfCharacterInfo C;
        C.TagIndex = Index++;
        C.Id = DefinedCharacterId(Tag);
        switch (Tag.Code) {
        case tagFileAttributes:
            // Checked before the first byte is read for its flags.
            if (Tag.Size == 0)
                throw Exception("the FileAttributes tag is empty");
            Info.HasFileAttributes = true;
            Info.ActionScript3 = Tag.Data[0] & 0x08;
            return;
        case tagSetBackgroundColor: {
            TByteReader In = Tag.Reader();
            const std::uint32_t R = In.UI8(), G = In.UI8(), B = In.UI8();
            // Packed as 0xRRGGBB: 255, 128, 0 gives 0xFF8000.
            Info.Background = (R << 16) | (G << 8) | B;
            return;
        }
        case tagDefineFont3: {
            TSwfDefineFont3 F = ReadDefineFont3(Tag.Body());
            C.Kind = TSwfCharacterInfo::TKind::Font;
            C.FontName = F.FontName;
            C.Glyphs = static_cast<std::uint32_t>(F.CodeTable.size());
            C.Bold = F.Bold;
            C.Italic = F.Italic;
            // Kept for the texts that come later in this walk. F is moved from here, so the fields
            // C needs are copied out first.
            Fonts[F.FontId] = std::move(F);
            break;
        }
        case tagDefineText2: {
            const TSwfDefineText2 T = ReadDefineText2(Tag.Body());
            C.Kind = TSwfCharacterInfo::TKind::Text;
            if (!T.TextRecords.empty() && T.TextRecords.front().FontId)
                C.FontId = *T.TextRecords.front().FontId;
            // Only fonts defined earlier in the file are in the map yet; a text placed before its
            // font gets no string.
            C.Text = TextString(T, Fonts);
            SetBounds(C, T.TextBounds);
            break;
        }
        case tagDefineShape3: {
            const TSwfDefineShape3 S = ReadDefineShape3(Tag.Body());
            C.Kind = TSwfCharacterInfo::TKind::Shape;
            const auto Contours =
                std::count_if(S.Records.begin(), S.Records.end(),
                              [](const TSwfShapeRecord& R) { return R.HasMoveTo; });
            // Based on the number of MoveTo records alone: 3 of them give 2 holes, one or none
            // gives 0.
            C.Holes = Contours > 1 ? static_cast<std::uint32_t>(Contours - 1) : 0;
            SetBounds(C, S.ShapeBounds);
            break;
        }
        case tagDefineSprite: {
            TByteReader In = Tag.Reader();
            C.Kind = TSwfCharacterInfo::TKind::Sprite;
            In.UI16(); // the id, read above
            C.FrameCount = In.UI16();
            // The sprite's own tags start after the id and the frame count, 4 bytes into the body.
            C.Timeline = TimelineOf(TByteReader(Tag.Data + In.Pos(), Tag.Size - In.Pos()), false);
            break;
        }
        case tagShowFrame:
        case tagEnd:
        case tagPlaceObject2:
        case tagRemoveObject2:
        case tagDoAction:
            return;
        default:
            ++Info.OtherTags;
            return;
        }
        // Only the four definition cases reach this point, the others having returned. The lookup
        // inserts false for a new id, so the first definition passes and a second one throws.
        if (Defined[C.Id])
            throw Exception("character " + std::to_string(C.Id) + " is defined twice");
        Defined[C.Id] = true;
        Info.Characters.push_back(std::move(C));
    });
    Info.TagCount = Index;
    Info.Root = TimelineOf(Tags, true);
    return Info;
}

} // namespace kirotext
