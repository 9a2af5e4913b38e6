// Where a movie's fonts come from. A font source turns a font description
// into a face: the metrics, advances and glyph outlines of one font face, in
// font units. The movie reads the installed fonts unless the host gives it a
// source of its own (TFlashMovie::SetFontSource), so a host can supply fonts
// through this header alone.
#pragma once

#include "kirotext/KiroRtl.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#pragma GCC visibility push(default) // the public API: exported from the shared library
namespace kirotext {

// One segment of a glyph outline, in font units with y up, as the font has it.
// Each contour starts with a Move and is closed back to that point; a segment
// starts where the one before it ended.
struct TOutlineSegment {
    enum class TKind : std::uint8_t { Move, Line, Conic, Cubic };
    TKind Kind;
    double X1 = 0, Y1 = 0; // control point (Conic, Cubic)
    double X2 = 0, Y2 = 0; // second control point (Cubic)
    double X = 0, Y = 0;   // end point
};

// The metrics and outlines of one font face, in font units. A face is shared
// may be handed to several fonts; they only read it.
class FontFace {
public:
    virtual ~FontFace() = default;

    virtual int UnitsPerEm() const = 0;
    virtual int Ascender() const = 0;          // above the baseline, positive
    virtual int Descender() const = 0;         // below the baseline, positive
    virtual int UnderlinePosition() const = 0; // top of the bar, y up
    virtual int UnderlineThickness() const = 0;
    virtual int StrikeoutPosition() const = 0; // top of the bar, y up
    virtual int StrikeoutThickness() const = 0;
    virtual const std::string& Family() const = 0;

    // Advance width of a character in font units (the missing-glyph box for a
    // character the face lacks).
    virtual int Advance(char32_t Char) const = 0;
    // The advances of a whole string summed, in font units: what measuring
    // the string means. Text is a sequence of characters (pairs decoded).
    // An override must give that sum: the letter layout and the writer add
    // advances up themselves.
    virtual long double TextAdvance(const std::u32string& Text) const;
    // The outline of a character's glyph.
    virtual std::vector<TOutlineSegment> Outline(char32_t Char) const = 0;
};

// Turns a font description into a face. A source and its faces used by movies
// built in several threads at once must be safe for that; the installed fonts
// are (their matches, faces and converted glyphs are shared by the process).
class TFontSource {
public:
    virtual ~TFontSource() = default;
    // Raises Exception when no face can be found or read.
    virtual std::shared_ptr<const FontFace> Open(const TFont& Font) = 0;
};

} // namespace kirotext
#pragma GCC visibility pop
