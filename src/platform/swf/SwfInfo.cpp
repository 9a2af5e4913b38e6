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

void CountControl(TSwfTimelineInfo& T, const TSwfTag& Tag, std::uint32_t& Pending) {
    switch (Tag.Code) {
    case tagShowFrame:
        ++T.ShownFrames;
        Pending = 0;
        return;
    case tagEnd:
        return;
    case tagPlaceObject2: {
        const TSwfPlaceObject2 P = ReadPlaceObject2(Tag.Body);
        if (P.CharacterId) {
            ++(P.Move ? T.Replaces : T.Places);
            if (std::find(T.Characters.begin(), T.Characters.end(), *P.CharacterId) ==
                T.Characters.end())
                T.Characters.push_back(*P.CharacterId);
        } else {
            ++T.Modifies;
        }
        if (P.ClipDepth)
            ++T.Masks;
        T.MaxDepth = std::max(T.MaxDepth, P.Depth);
        break;
    }
    case tagRemoveObject2: {
        TByteReader In(Tag.Body);
        T.MaxDepth = std::max(T.MaxDepth, In.UI16());
        ++T.Removes;
        break;
    }
    case tagDoAction: {
        static const TBytes Stop{0x07, 0x00};
        static const TBytes StopAll = StopAllActions();
        ++(Tag.Body == Stop ? T.Stops : Tag.Body == StopAll ? T.StopAlls : T.Actions);
        break;
    }
    default:
        throw Exception("a timeline holds a tag of code " + std::to_string(Tag.Code) +
                        ", which is no control tag this reader knows");
    }
    ++Pending;
}

TSwfTimelineInfo TimelineOf(const std::vector<TSwfTag>& Tags, bool Root) {
    TSwfTimelineInfo T;
    std::uint32_t Pending = 0;
    for (const TSwfTag& Tag : Tags) {
        // The root's definition tags and file-level tags sit among its control tags.
        if (Root && Tag.Code != tagShowFrame && Tag.Code != tagEnd && Tag.Code != tagPlaceObject2 &&
            Tag.Code != tagRemoveObject2 && Tag.Code != tagDoAction)
            continue;
        CountControl(T, Tag, Pending);
    }
    T.AfterLast = Pending;
    return T;
}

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
    const TSwfDefineFont3* Font = nullptr;
    for (const TSwfTextRecord& R : T.TextRecords) {
        if (R.FontId) {
            auto It = Fonts.find(*R.FontId);
            Font = It == Fonts.end() ? nullptr : &It->second;
        }
        for (const TSwfGlyphEntry& G : R.GlyphEntries) {
            if (!Font || G.GlyphIndex >= Font->CodeTable.size())
                return std::nullopt;
            Text += static_cast<char16_t>(Font->CodeTable[G.GlyphIndex]);
        }
    }
    return WideToUtf8(Text);
}

} // namespace

TSwfInfo ReadSwfInfo(const std::vector<std::uint8_t>& Data) {
    const TSwfFile File = ReadSwfFile(Data);
    TSwfInfo Info;
    Info.Signature = File.Signature;
    Info.Version = File.Version;
    Info.FileLength = File.FileLength;
    Info.Width = (File.FrameSize.XMax - File.FrameSize.XMin) / 20.0;
    Info.Height = (File.FrameSize.YMax - File.FrameSize.YMin) / 20.0;
    Info.FrameRate = File.FrameRate / 256.0;
    Info.FrameCount = File.FrameCount;
    Info.TagCount = static_cast<std::uint32_t>(File.Tags.size());

    std::map<std::uint16_t, TSwfDefineFont3> Fonts;
    std::map<std::uint16_t, bool> Defined;
    for (std::size_t I = 0; I < File.Tags.size(); ++I) {
        const TSwfTag& Tag = File.Tags[I];
        TSwfCharacterInfo C;
        C.TagIndex = static_cast<std::uint32_t>(I);
        C.Id = DefinedCharacterId(Tag);
        switch (Tag.Code) {
        case tagFileAttributes:
            if (Tag.Body.empty())
                throw Exception("the FileAttributes tag is empty");
            Info.HasFileAttributes = true;
            Info.ActionScript3 = Tag.Body[0] & 0x08;
            continue;
        case tagSetBackgroundColor: {
            TByteReader In(Tag.Body);
            const std::uint32_t R = In.UI8(), G = In.UI8(), B = In.UI8();
            Info.Background = (R << 16) | (G << 8) | B;
            continue;
        }
        case tagDefineFont3: {
            TSwfDefineFont3 F = ReadDefineFont3(Tag.Body);
            C.Kind = TSwfCharacterInfo::TKind::Font;
            C.FontName = F.FontName;
            C.Glyphs = static_cast<std::uint32_t>(F.CodeTable.size());
            C.Bold = F.Bold;
            C.Italic = F.Italic;
            Fonts[F.FontId] = std::move(F);
            break;
        }
        case tagDefineText2: {
            const TSwfDefineText2 T = ReadDefineText2(Tag.Body);
            C.Kind = TSwfCharacterInfo::TKind::Text;
            if (!T.TextRecords.empty() && T.TextRecords.front().FontId)
                C.FontId = *T.TextRecords.front().FontId;
            C.Text = TextString(T, Fonts);
            SetBounds(C, T.TextBounds);
            break;
        }
        case tagDefineShape3: {
            const TSwfDefineShape3 S = ReadDefineShape3(Tag.Body);
            C.Kind = TSwfCharacterInfo::TKind::Shape;
            const auto Contours =
                std::count_if(S.Records.begin(), S.Records.end(),
                              [](const TSwfShapeRecord& R) { return R.HasMoveTo; });
            C.Holes = Contours > 1 ? static_cast<std::uint32_t>(Contours - 1) : 0;
            SetBounds(C, S.ShapeBounds);
            break;
        }
        case tagDefineSprite: {
            const TSwfDefineSprite S = ReadDefineSprite(Tag.Body);
            C.Kind = TSwfCharacterInfo::TKind::Sprite;
            C.FrameCount = S.FrameCount;
            C.Timeline = TimelineOf(S.ControlTags, false);
            break;
        }
        case tagShowFrame:
        case tagEnd:
        case tagPlaceObject2:
        case tagRemoveObject2:
        case tagDoAction:
            continue;
        default:
            ++Info.OtherTags;
            continue;
        }
        if (Defined[C.Id])
            throw Exception("character " + std::to_string(C.Id) + " is defined twice");
        Defined[C.Id] = true;
        Info.Characters.push_back(std::move(C));
    }
    Info.Root = TimelineOf(File.Tags, true);
    return Info;
}

} // namespace kirotext
