// Encoding of the movie model as an .swf file:
// 0. the translations that move out of sprites are worked out, so that clips
//    alike but for where they stand are written once (SwfSharing.h);
// 1. the root timeline is lowered into control tags, frame by frame the
//    difference of what the timeline player shows (SwfTimeline.h);
// 2. the dictionary takes in every character those tags place and what they
//    refer to, and orders and numbers them (SwfDictionary.h);
// 3. FileAttributes, SetBackgroundColor, the definitions, the root's control
//    tags and End go into the file's frame, compressed (CWS) unless the movie
//    asks for a plain file (swf/SwfFile.h).
// Nothing is written before all of it is encoded, so a movie that cannot be
// encoded leaves no partial file.
#include "SwfDictionary.h"
#include "SwfSharing.h"
#include "SwfTimeline.h"
#include "kirotext/KiroFlash.h"
#include "kirotext/KiroSave.h"
#include "swf/SwfFile.h"

#include <ostream>

namespace kirotext {

namespace {

using namespace swf;

constexpr std::uint8_t kSwfVersion = 8; // DefineFont3 needs 8

std::int32_t StageTwips(std::int32_t Pixels, const char* What) {
    return static_cast<std::int32_t>(
        CheckRange(std::int64_t{Pixels} * 20, 0, (std::int64_t{1} << 30) - 1, What));
}

TBytes Encode(const TFlashMovie& Movie) {
    const TSpriteOffsets Offsets(Movie);
    TLoweredTimeline Root = LowerTimeline(*Movie.Root(), &Offsets);
    TSwfHeader Header;
    Header.Compressed = Movie.Compressed();
    Header.Version = kSwfVersion;
    Header.FrameCount = CheckUI16(Root.FrameCount, "the frame count of the main timeline");
    TDictionary Dictionary(Movie, &Offsets);
    Dictionary.Collect(Root.Uses);
    Header.FrameSize = TSwfRect{0, StageTwips(Movie.GetWidth(), "the stage width"), 0,
                                StageTwips(Movie.GetHeight(), "the stage height")};
    Header.FrameRate =
        CheckUI16(RoundHalfEven(Movie.GetFPS() * 256.0L), "the frame rate (in 1/256 fps)");

    TBytes Tags;
    // The definitions, the root's tags and the few tags around them.
    Tags.reserve(Dictionary.DefinitionBytesHint() + Root.Tags.size() + 64);
    WriteTag(Tags, tagFileAttributes, {0x00, 0x00, 0x00, 0x00}); // AVM1: frame actions run
    const recRGBA Bg = Movie.BackgroundColor();
    WriteTag(Tags, tagSetBackgroundColor, {Bg.R, Bg.G, Bg.B});
    Dictionary.WriteDefinitions(Tags);
    std::vector<std::uint16_t> Ids;
    Ids.reserve(Root.Uses.size());
    for (const TCharacterKey& Use : Root.Uses)
        Ids.push_back(Dictionary.IdOf(Use));
    PutBytes(Tags, ControlTags(Root, Ids));
    WriteEnd(Tags);
    return WriteSwfFile(Header, Tags);
}

} // namespace

void TFlashMovie::SaveToStream(std::ostream& Out) const {
    const TBytes File = Encode(*this);
    Out.write(reinterpret_cast<const char*>(File.data()),
              static_cast<std::streamsize>(File.size()));
    if (!Out)
        throw Exception("cannot write the movie to its stream");
}

void TFlashMovie::SaveToFile(const std::string& Path) const {
    // Encode first: a movie that cannot be encoded touches no file.
    CheckSaveTarget(Path);
    const TBytes File = Encode(*this);
    SaveFileAtomically(Path, File);
}

} // namespace kirotext
