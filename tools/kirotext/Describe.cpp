// kirotext inspect FILE.swf [--json]: the header, the dictionary and the
// timelines of an .swf file, as the library's reader decodes them.
#include "Command.h"
#include "Json.h"

#include "kirotext/KiroRtl.h"
#include "kirotext/KiroSwfInfo.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sys/stat.h>

namespace kirotext {

namespace {

const char* const kInspectAbout =
    R"(Describes an .swf file: the header (version, compression, stage, frame rate,
frames), the dictionary (each character's id and kind: a font with its glyph
count, a text with its string, a shape with its bounds, a sprite with its frame
count and timeline) and the root timeline. It reads the tags this library
writes and counts the others. A file that cannot be read, or is no SWF file
this reader decodes, exits with status 2.)";

// A string quoted for the listing, with the escapes of JSON.
std::string Quoted(const std::string& S) {
    std::string Out = "\"";
    // The bytes are read as unsigned so that those of UTF-8 sequences, 0x80 and up, do not turn
    // negative and pass the C < 0x20 test. They are copied unchanged.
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

// The shortest decimal that reads back as D: every digit it has, no more.
std::string Number(double D) {
    // to_chars without a precision gives the shortest form: 24.0 becomes "24" and 0.1 stays "0.1".
    // A double needs at most 24 characters this way, so the buffer suffices. No terminator is
    // written, hence the string is built from the end pointer.
    char Digits[32];
    const auto Written = std::to_chars(Digits, Digits + sizeof Digits, D);
    return std::string(Digits, Written.ptr);
}

std::string Hex(std::uint32_t RGB) {
    char Buf[8];
    // The mask drops anything above 24 bits, so there are exactly six digits and the buffer cannot
    // be outgrown: 0xFF gives "0000FF".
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
    // Reached by a value outside the enumerators. With no default label in the switch, a compiler
    // that checks enum switches can point out a kind added later.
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
        // "masked" has no plural and "modify" has an irregular one; the other words take an "s".
        // Places 12, Modifies 3 and Masks 2 give "12 places, 3 modifies, 2 masked".
        if (N != 1 && Name != "masked")
            Name = Name == "modify" ? "modifies" : Name + "s";
        Out += (Out.empty() ? "" : ", ") + std::to_string(N) + " " + Name;
    }
    // This is the highest depth rather than a count, so it is worded apart from the items above.
    if (T.MaxDepth > 0)
        Out +=
            (Out.empty() ? "" : ", ") + std::string("depths up to ") + std::to_string(T.MaxDepth);
    if (T.AfterLast > 0)
        Out += (Out.empty() ? "" : ", ") + Plural(T.AfterLast, "control tag") +
               " after the last frame";
    return Out.empty() ? "empty" : Out;
}

void PrintListing(const std::string& Path, const TSwfInfo& I) {
    // The cast makes the version print as a number even when its type is a character type, which
    // the stream would write as a single character.
    std::cout << Path << ": SWF " << int(I.Version) << ", "
              << (I.Signature == "CWS" ? "zlib-compressed (CWS)" : "uncompressed (FWS)") << ", "
              << I.FileLength << " bytes uncompressed\n";
    std::cout << "stage " << Number(I.Width) << " x " << Number(I.Height) << " px";
    if (I.Background)
        std::cout << ", background #" << Hex(*I.Background);
    std::cout << ", " << Number(I.FrameRate) << " fps, " << Plural(I.FrameCount, "frame") << "\n";
    // The ActionScript 3 mark is looked at only when the file has a FileAttributes tag, so at most
    // one of these two lines is printed.
    if (!I.HasFileAttributes)
        std::cout << "no FileAttributes tag\n";
    else if (I.ActionScript3)
        std::cout << "marked ActionScript 3: frame actions do not run\n";
    std::cout << "dictionary: "
              << Plural(static_cast<std::uint32_t>(I.Characters.size()), "character") << "\n";
    for (const TSwfCharacterInfo& C : I.Characters) {
        char Head[32];
        // Pads the id to 5 places and the kind to 8, so that the details line up. Even a ten-digit
        // id needs just 22 characters and the terminator, well within Head.
        std::snprintf(Head, sizeof Head, "  %5u  %-8s", unsigned(C.Id), KindName(C.Kind));
        std::cout << Head;
        switch (C.Kind) {
        case TSwfCharacterInfo::TKind::Font:
            std::cout << Quoted(C.FontName) << (C.Bold ? " bold" : "")
                      << (C.Italic ? " italic" : "") << ", " << Plural(C.Glyphs, "glyph");
            break;
        case TSwfCharacterInfo::TKind::Text:
            // The substitute is printed without quotes, so it cannot be taken for a string found
            // in the file.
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
            // The sprite's declared frame count is printed first. The number of frames its
            // timeline really shows is added when the two differ, as in "10 frames (8 shown)".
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

TJson TimelineJson(const TSwfTimelineInfo& T) {
    // Used for the root timeline and for sprites, so both have the same keys. Unlike the listing,
    // which leaves out zero counts, this writes all of them, and a script can rely on each key
    // being there.
    TJson J;
    J["frames"] = T.ShownFrames;
    J["places"] = T.Places;
    J["modifies"] = T.Modifies;
    J["replaces"] = T.Replaces;
    J["removes"] = T.Removes;
    J["masked"] = T.Masks;
    J["stops"] = T.Stops;
    J["stopAlls"] = T.StopAlls;
    J["otherActions"] = T.Actions;
    J["afterLastFrame"] = T.AfterLast;
    J["maxDepth"] = T.MaxDepth;
    J["characters"] = T.Characters;
    return J;
}

TJson CharacterJson(const TSwfCharacterInfo& C) {
    // "id" and "kind" are present for every character; the other keys depend on the kind, so a
    // reader of the JSON has to look at "kind" first.
    TJson J;
    J["id"] = C.Id;
    J["kind"] = KindName(C.Kind);
    switch (C.Kind) {
    case TSwfCharacterInfo::TKind::Font:
        J["name"] = C.FontName;
        J["glyphs"] = C.Glyphs;
        J["bold"] = C.Bold;
        J["italic"] = C.Italic;
        break;
    case TSwfCharacterInfo::TKind::Text:
        // null means that the string is not known, which keeps it distinct from a text whose
        // string is empty.
        J["text"] = C.Text ? TJson(*C.Text) : TJson(nullptr);
        J["font"] = C.FontId;
        break;
    case TSwfCharacterInfo::TKind::Shape:
        J["holes"] = C.Holes;
        break;
    case TSwfCharacterInfo::TKind::Sprite:
        J["frames"] = C.FrameCount;
        J["timeline"] = TimelineJson(C.Timeline);
        break;
    }
    // Fonts and sprites get no "bounds" key. For the other two kinds it is an array in the order
    // left, top, right, bottom.
    if (C.Kind == TSwfCharacterInfo::TKind::Text || C.Kind == TSwfCharacterInfo::TKind::Shape)
        J["bounds"] = {C.Left, C.Top, C.Right, C.Bottom};
    return J;
}

// The description as one JSON object; text from the file (names, strings, the
// path) that is not UTF-8 gets U+FFFD in place of the bad bytes.
void PrintJson(const std::string& Path, const TSwfInfo& I) {
    TJson J;
    J["file"] = Path;
    J["signature"] = I.Signature;
    J["version"] = I.Version;
    J["fileLength"] = I.FileLength;
    J["width"] = I.Width;
    J["height"] = I.Height;
    J["frameRate"] = I.FrameRate;
    J["frameCount"] = I.FrameCount;
    J["background"] = I.Background ? TJson("#" + Hex(*I.Background)) : TJson(nullptr);
    J["tags"] = I.TagCount;
    J["otherTags"] = I.OtherTags;
    // Set before the loop so that a file without characters still gets an empty array; otherwise
    // the key would be missing.
    J["characters"] = TJson::array();
    for (const TSwfCharacterInfo& C : I.Characters)
        J["characters"].push_back(CharacterJson(C));
    J["root"] = TimelineJson(I.Root);
    std::cout << DumpJson(J, 1) << "\n";
}

// The bytes of a file; false with errno set when it cannot be read (a
// directory included).
// The whole file, unless it is larger than MaxBytes (then TooLarge is set and
// the reading stops there).
bool ReadWholeFile(const std::string& Path, std::size_t MaxBytes, std::vector<std::uint8_t>& Data,
                   bool& TooLarge) {
    TooLarge = false;
    std::FILE* F = std::fopen(Path.c_str(), "rb");
    if (!F)
        return false;
    struct stat St;
    // The size only saves reallocations; the loop below decides how much is read. Pipes and
    // devices skip this and let Data grow. Capping at MaxBytes keeps a huge file from reserving
    // its full size.
    if (fstat(fileno(F), &St) == 0 && S_ISREG(St.st_mode) && St.st_size >= 0)
        Data.reserve(std::min<std::size_t>(static_cast<std::size_t>(St.st_size), MaxBytes) + 1);
    std::uint8_t Buf[65536];
    std::size_t N;
    // Reading stops after the first block that passes the limit, so Data holds at most MaxBytes
    // plus one buffer.
    while (!TooLarge && (N = std::fread(Buf, 1, sizeof Buf, F)) > 0) {
        Data.insert(Data.end(), Buf, Buf + N);
        TooLarge = Data.size() > MaxBytes;
    }
    const bool Failed = std::ferror(F);
    // fclose may change errno, so the value is saved and put back for the caller's message. A file
    // that is too large still returns true, so the caller must test TooLarge as well.
    const int Error = errno;
    std::fclose(F);
    errno = Error;
    return !Failed;
}

} // namespace

void AddInspectCommand(CLI::App& Main, int& Status) {
    CLI::App* Command =
        NewCommand(Main, "inspect", "describe an .swf file: header, dictionary, root timeline",
                   "FILE.swf [--json]", kInspectAbout);
    // Shared with the callback, because the parser fills in both values after this function has
    // returned.
    auto Path = std::make_shared<std::string>();
    auto Json = std::make_shared<bool>(false);
    Command->add_option("file", *Path)->group("")->type_name("");
    Command->add_flag("--json", *Json,
                      "print one JSON object instead (keys: file, signature, version, "
                      "fileLength, width, height, frameRate, frameCount, background, tags, "
                      "otherTags, characters, root)");
    Command->callback([Command, Path, Json, &Status] {
        RefuseExtras(*Command);
        if (Command->count("file") == 0)
            throw UsageError{"'kirotext inspect' needs a file (see 'kirotext inspect --help')"};
        std::vector<std::uint8_t> Data;
        // No file within the reader's limit is larger than its body, its header
        // and what deflate may add to incompressible data.
        const TSwfReadLimits Limits;
        // One part in 64 is the allowance for deflate and 1024 bytes that for the header: a body
        // limit of 6400 bytes would allow a file of 6400 + 100 + 1024 = 7524.
        const std::size_t MaxFile = Limits.MaxBodyBytes + Limits.MaxBodyBytes / 64 + 1024;
        bool TooLarge = false;
        if (!ReadWholeFile(*Path, MaxFile, Data, TooLarge))
            throw UsageError{"cannot read '" + *Path + "': " + std::strerror(errno)};
        if (TooLarge)
            throw UsageError{"'" + *Path + "' is larger than the " + std::to_string(MaxFile) +
                             " bytes the reader reads"};
        TSwfInfo Info;
        // A decoding error is turned into a UsageError, so a file that is not SWF exits with the
        // status for bad input rather than the one for failed work.
        try {
            Info = ReadSwfInfo(Data, Limits);
        } catch (const Exception& E) {
            throw UsageError{"'" + *Path +
                             "' is not an SWF file this reader decodes: " + E.Message()};
        }
        if (*Json)
            PrintJson(*Path, Info);
        else
            PrintListing(*Path, Info);
        // Set last, so that success is stored only after the description has been written to the
        // stream.
        Status = 0;
    });
}

} // namespace kirotext
