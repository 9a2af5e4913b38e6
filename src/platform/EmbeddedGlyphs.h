// The glyphs a font embeds in a file, as every output draws them: the writer
// encodes these records, the other outputs fill them. Internal to the
// platform library.
#pragma once

#include "kirotext/KiroFlash.h"
#include "swf/SwfRecords.h"

#include <vector>

namespace kirotext {

// The shape records of the glyph of Code in Face, in the 20480-unit em square
// with y down and the origin on the baseline at the pen position: the face's
// outline with the bars of the style asked for (underline, strike-out)
// across the glyph's advance.
std::vector<swf::TSwfShapeRecord> EmbeddedGlyph(const FontFace& Face, char16_t Code, bool Underline,
                                                bool StrikeOut);

// The glyph of Code as a text in Font draws it: with the font's bars, or
// without them (Bars false: a blank that pads a line, TTextLayout::TGlyph).
std::vector<swf::TSwfShapeRecord> EmbeddedGlyph(const TFlashFont& Font, char16_t Code,
                                                bool Bars = true);

} // namespace kirotext
