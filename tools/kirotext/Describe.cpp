// kirotext inspect FILE.swf [--json]: the header, the dictionary and the
// timelines of an .swf file, as the library's reader decodes them.
#include "Describe.h"

#include "kirotext/KiroRtl.h"
#include "kirotext/KiroSwfInfo.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>

namespace kirotext {

const char* const kInspectHelp = R"(usage: kirotext inspect FILE.swf [--json]

Describes an .swf file: the header (version, compression, stage, frame rate,
frames), the dictionary (each character's id and kind: a font with its glyph
count, a text with its string, a shape with its bounds, a sprite with its frame
count and timeline) and the root timeline. It reads the tags this library
writes and counts the others. A file that cannot be read, or is no SWF file
this reader decodes, exits with status 2.

options:
  --json         print one JSON object instead (keys: file, signature, version,
                 fileLength, width, height, frameRate, frameCount, background,
                 tags, otherTags, characters, root)
  -h, --help     show this help
)";

namespace {

constexpr int kExitBadInput = 2;

// A string quoted for JSON (and for the listing: the same escapes).
std::string Quoted(const std::string& S) {
    std::string Out = "\"";
    for (unsigned char C : S) {
        if (C == '"' || C == '\\') {
            Out += '\\';
            Out += static_cast<char>(C);
        } else if (C == '\n') {
            Out += "\\n";
        } else if (C < 0x20 || C == 0x7F) {
            char Buf[8];
            std::snprintf(Buf, sizeof Buf, "\\u%04x", C);
            Out += Buf;
        } else {
            Out += static_cast<char>(C);
        }
    }
    return Out + "\"";
}

std::string Number(double D) {
    std::ostringstream S;
    S << D;
    return S.str();
}

std::string Hex(std::uint32_t RGB) {
    char Buf[8];
    std::snprintf(Buf, sizeof Buf, "%06X", RGB & 0xFFFFFF);
    return Buf;
}

// "1 frame", "2 frames".
std::string Plural(std::uint32_t N, const std::string& Word) {
    return std::to_string(N) + " " + Word + (N == 1 ? "" : "s");
}

const char* KindName(TSwfCharacterInfo::TKind K) {
    switch (K) {
    case TSwfCharacterInfo::TKind::Font:
        return "font";
    case TSwfCharacterInfo::TKind::Text:
        return "text";
    case TSwfCharacterInfo::TKind::Shape:
        return "shape";
    case TSwfCharacterInfo::TKind::Sprite:
        return "sprite";
    }
    return "?";
}

std::string Bounds(const TSwfCharacterInfo& C) {
    return Number(C.Left) + "," + Number(C.Top) + " .. " + Number(C.Right) + "," + Number(C.Bottom);
}

// "12 places, 1 stop", the counts that are not zero.
std::string Counts(const TSwfTimelineInfo& T) {
    const std::pair<std::uint32_t, const char*> Items[] = {
        {T.Places, "place"},      {T.Modifies, "modify"},     {T.Replaces, "replace"},
        {T.Removes, "remove"},    {T.Masks, "masked"},        {T.Stops, "stop"},
        {T.StopAlls, "stop-all"}, {T.Actions, "other action"}};
    std::string Out;
    for (const auto& [N, Word] : Items) {
        if (N == 0)
            continue;
        std::string Name = Word;
        if (N != 1 && Name != "masked")
            Name = Name == "modify" ? "modifies" : Name + "s";
        Out += (Out.empty() ? "" : ", ") + std::to_string(N) + " " + Name;
    }
    if (T.MaxDepth > 0)
        Out +=
            (Out.empty() ? "" : ", ") + std::string("depths up to ") + std::to_string(T.MaxDepth);
    if (T.AfterLast > 0)
        Out += (Out.empty() ? "" : ", ") + Plural(T.AfterLast, "control tag") +
               " after the last frame";
    return Out.empty() ? "empty" : Out;
}

void PrintListing(const std::string& Path, const TSwfInfo& I) {
    std::cout << Path << ": SWF " << int(I.Version) << ", "
              << (I.Signature == "CWS" ? "zlib-compressed (CWS)" : "uncompressed (FWS)") << ", "
              << I.FileLength << " bytes uncompressed\n";
    std::cout << "stage " << Number(I.Width) << " x " << Number(I.Height) << " px";
    if (I.Background)
        std::cout << ", background #" << Hex(*I.Background);
    std::cout << ", " << Number(I.FrameRate) << " fps, " << Plural(I.FrameCount, "frame") << "\n";
    if (!I.HasFileAttributes)
        std::cout << "no FileAttributes tag\n";
    else if (I.ActionScript3)
        std::cout << "marked ActionScript 3: frame actions do not run\n";
    std::cout << "dictionary: "
              << Plural(static_cast<std::uint32_t>(I.Characters.size()), "character") << "\n";
    for (const TSwfCharacterInfo& C : I.Characters) {
        char Head[32];
        std::snprintf(Head, sizeof Head, "  %5u  %-8s", unsigned(C.Id), KindName(C.Kind));
        std::cout << Head;
        switch (C.Kind) {
        case TSwfCharacterInfo::TKind::Font:
            std::cout << Quoted(C.FontName) << (C.Bold ? " bold" : "")
                      << (C.Italic ? " italic" : "") << ", " << Plural(C.Glyphs, "glyph");
            break;
        case TSwfCharacterInfo::TKind::Text:
            std::cout << (C.Text ? Quoted(*C.Text) : std::string("(glyphs without codes)"))
                      << " in font " << C.FontId << ", bounds " << Bounds(C);
            break;
        case TSwfCharacterInfo::TKind::Shape:
            std::cout << "bounds " << Bounds(C);
            if (C.Holes)
                std::cout << ", " << C.Holes << (C.Holes == 1 ? " hole" : " holes");
            break;
        case TSwfCharacterInfo::TKind::Sprite:
            std::cout << Plural(C.FrameCount, "frame");
            if (C.Timeline.ShownFrames != C.FrameCount)
                std::cout << " (" << C.Timeline.ShownFrames << " shown)";
            std::cout << ": " << Counts(C.Timeline);
            break;
        }
        std::cout << "\n";
    }
    std::cout << "root timeline: " << Plural(I.Root.ShownFrames, "frame") << ": " << Counts(I.Root)
              << "\n";
    if (I.OtherTags)
        std::cout << Plural(I.OtherTags, "other tag") << " not decoded\n";
}

std::string TimelineJson(const TSwfTimelineInfo& T) {
    std::string Chars;
    for (std::uint16_t Id : T.Characters)
        Chars += (Chars.empty() ? "" : ", ") + std::to_string(Id);
    return "{\"frames\": " + std::to_string(T.ShownFrames) +
           ", \"places\": " + std::to_string(T.Places) +
           ", \"modifies\": " + std::to_string(T.Modifies) +
           ", \"replaces\": " + std::to_string(T.Replaces) +
           ", \"removes\": " + std::to_string(T.Removes) +
           ", \"masked\": " + std::to_string(T.Masks) + ", \"stops\": " + std::to_string(T.Stops) +
           ", \"stopAlls\": " + std::to_string(T.StopAlls) +
           ", \"otherActions\": " + std::to_string(T.Actions) +
           ", \"afterLastFrame\": " + std::to_string(T.AfterLast) +
           ", \"maxDepth\": " + std::to_string(T.MaxDepth) + ", \"characters\": [" + Chars + "]}";
}

void PrintJson(const std::string& Path, const TSwfInfo& I) {
    std::cout << "{\"file\": " << Quoted(Path) << ", \"signature\": " << Quoted(I.Signature)
              << ", \"version\": " << int(I.Version) << ", \"fileLength\": " << I.FileLength
              << ", \"width\": " << Number(I.Width) << ", \"height\": " << Number(I.Height)
              << ", \"frameRate\": " << Number(I.FrameRate) << ", \"frameCount\": " << I.FrameCount
              << ", \"background\": "
              << (I.Background ? Quoted(Hex(*I.Background).insert(0, 1, '#')) : std::string("null"))
              << ", \"tags\": " << I.TagCount << ", \"otherTags\": " << I.OtherTags
              << ",\n \"characters\": [";
    for (std::size_t K = 0; K < I.Characters.size(); ++K) {
        const TSwfCharacterInfo& C = I.Characters[K];
        std::cout << (K ? ",\n  " : "\n  ") << "{\"id\": " << C.Id << ", \"kind\": \""
                  << KindName(C.Kind) << "\"";
        switch (C.Kind) {
        case TSwfCharacterInfo::TKind::Font:
            std::cout << ", \"name\": " << Quoted(C.FontName) << ", \"glyphs\": " << C.Glyphs
                      << ", \"bold\": " << (C.Bold ? "true" : "false")
                      << ", \"italic\": " << (C.Italic ? "true" : "false");
            break;
        case TSwfCharacterInfo::TKind::Text:
            std::cout << ", \"text\": " << (C.Text ? Quoted(*C.Text) : std::string("null"))
                      << ", \"font\": " << C.FontId;
            break;
        case TSwfCharacterInfo::TKind::Shape:
            std::cout << ", \"holes\": " << C.Holes;
            break;
        case TSwfCharacterInfo::TKind::Sprite:
            std::cout << ", \"frames\": " << C.FrameCount
                      << ", \"timeline\": " << TimelineJson(C.Timeline);
            break;
        }
        if (C.Kind == TSwfCharacterInfo::TKind::Text || C.Kind == TSwfCharacterInfo::TKind::Shape)
            std::cout << ", \"bounds\": [" << Number(C.Left) << ", " << Number(C.Top) << ", "
                      << Number(C.Right) << ", " << Number(C.Bottom) << "]";
        std::cout << "}";
    }
    std::cout << (I.Characters.empty() ? "]" : "\n ]") << ",\n \"root\": " << TimelineJson(I.Root)
              << "}\n";
}

// The bytes of a file; false with errno set when it cannot be read (a
// directory included).
bool ReadWholeFile(const std::string& Path, std::vector<std::uint8_t>& Data) {
    std::FILE* F = std::fopen(Path.c_str(), "rb");
    if (!F)
        return false;
    std::uint8_t Buf[65536];
    std::size_t N;
    while ((N = std::fread(Buf, 1, sizeof Buf, F)) > 0)
        Data.insert(Data.end(), Buf, Buf + N);
    const bool Failed = std::ferror(F);
    const int Error = errno;
    std::fclose(F);
    errno = Error;
    return !Failed;
}

int BadInput(const std::string& Message) {
    std::cerr << "kirotext: " << Message << "\n";
    return kExitBadInput;
}

} // namespace

int RunInspect(const std::vector<std::string>& Args) {
    bool Json = false;
    std::string Path;
    bool HavePath = false;
    for (const std::string& A : Args) {
        if (A == "-h" || A == "--help") {
            std::cout << kInspectHelp;
            return 0;
        } else if (A == "--json") {
            Json = true;
        } else if (A.size() > 1 && A[0] == '-') {
            return BadInput("unknown option '" + A + "' for 'kirotext inspect'");
        } else if (!HavePath) {
            Path = A;
            HavePath = true;
        } else {
            return BadInput("unexpected argument '" + A + "'");
        }
    }
    if (!HavePath)
        return BadInput("'kirotext inspect' needs a file (see 'kirotext inspect --help')");

    std::vector<std::uint8_t> Data;
    if (!ReadWholeFile(Path, Data))
        return BadInput("cannot read '" + Path + "': " + std::strerror(errno));
    TSwfInfo Info;
    try {
        Info = ReadSwfInfo(Data);
    } catch (const Exception& E) {
        return BadInput("'" + Path + "' is not an SWF file this reader decodes: " + E.Message());
    }
    if (Json)
        PrintJson(Path, Info);
    else
        PrintListing(Path, Info);
    return 0;
}

} // namespace kirotext
