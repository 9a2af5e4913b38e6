// What an .swf file holds, as this library's own reader decodes it: the header,
// the dictionary (fonts, texts, shapes, sprites) and a summary of the root and
// sprite timelines. It reads the tags and record forms the library writes;
// other tags are only counted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#pragma GCC visibility push(default) // the public API: exported from the shared library
namespace kirotext {

// The control tags of one timeline, counted.
struct TSwfTimelineInfo {
    std::uint32_t ShownFrames = 0; // ShowFrame tags
    std::uint32_t Places = 0;      // new placements
    std::uint32_t Modifies = 0;    // changes of what stands at a depth
    std::uint32_t Replaces = 0;    // a new character at an occupied depth
    std::uint32_t Removes = 0;
    std::uint32_t Masks = 0;               // placements with a clip depth
    std::uint32_t Stops = 0;               // frame actions that stop this timeline
    std::uint32_t StopAlls = 0;            // ... and every clip below it
    std::uint32_t Actions = 0;             // other frame actions
    std::uint32_t AfterLast = 0;           // control tags after the last ShowFrame
    std::uint16_t MaxDepth = 0;            // highest depth used (0 when none)
    std::vector<std::uint16_t> Characters; // placed, in first-use order
};

struct TSwfCharacterInfo {
    enum class TKind : std::uint8_t { Font, Text, Shape, Sprite };
    std::uint16_t Id = 0;
    TKind Kind = TKind::Shape;
    std::uint32_t TagIndex = 0; // position among the file's tags
    // Font.
    std::string FontName; // UTF-8
    std::uint32_t Glyphs = 0;
    bool Bold = false, Italic = false;
    // Text: the font of its first record, its string (UTF-8) when every glyph
    // maps to a code of a font defined before it.
    std::uint16_t FontId = 0;
    std::optional<std::string> Text;
    // Text and shape: bounds in pixels.
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
    std::uint32_t Holes = 0; // shape: contours after the first
    // Sprite.
    std::uint16_t FrameCount = 0;
    TSwfTimelineInfo Timeline;
};

struct TSwfInfo {
    std::string Signature; // "FWS" or "CWS"
    std::uint8_t Version = 0;
    std::uint32_t FileLength = 0; // uncompressed, header included
    double Width = 0, Height = 0; // stage, pixels
    double FrameRate = 0;         // frames per second
    std::uint16_t FrameCount = 0; // as the header says
    std::uint32_t TagCount = 0;   // top-level tags, End included
    std::uint32_t OtherTags = 0;  // tags this reader does not decode
    bool HasFileAttributes = false, ActionScript3 = false;
    std::optional<std::uint32_t> Background;   // 0xRRGGBB
    std::vector<TSwfCharacterInfo> Characters; // in file order
    TSwfTimelineInfo Root;
};

// What the reader takes on: its memory is bounded by these, whatever a file
// claims.
struct TSwfReadLimits {
    // The largest body (the file after its 8-byte header, inflated for CWS)
    // it reads. A file that says it is longer is refused before any of it
    // is inflated.
    std::size_t MaxBodyBytes = std::size_t{256} << 20; // 256 MiB
};

// Decodes an .swf file held in memory. Raises Exception with a message saying
// what is wrong for data that is not an SWF file this reader decodes (too
// short, an unknown signature, bad compressed data, a record that runs past
// its tag, a character defined twice), and ELimitError for a file larger
// than the limits. Tags are walked where they lie, never copied as a whole.
TSwfInfo ReadSwfInfo(const std::vector<std::uint8_t>& Data, const TSwfReadLimits& Limits = {});

} // namespace kirotext
#pragma GCC visibility pop
