// The glyphs a font embeds in a file, as every output draws them: the writer
// encodes these records, the raster renderer fills them. Internal to the
// platform library.
#pragma once

#include "kirotext/KiroFlash.h"
#include "swf/SwfRecords.h"

#include <vector>

namespace kirotext {

// The shape records of the glyph the file embeds for Code in Face: its outline
// with the bars asked for (TFlashFont::BarsOf) across its advance, in the
// 20480-unit em square with y down and the origin on the baseline at the pen.
std::vector<swf::TSwfShapeRecord> EmbeddedGlyph(const FontFace& Face, char16_t Code, bool Underline,
                                                bool StrikeOut);

// The glyph of Code as a text in Font draws it: with the font's bars, or
// without them when Bars is false (a blank that pads a line: TTextLayout).
std::vector<swf::TSwfShapeRecord> EmbeddedGlyph(const TFlashFont& Font, char16_t Code, bool Bars);

} // namespace kirotext
