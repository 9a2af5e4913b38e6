// The glyphs a font embeds in a file, as every output draws them: the writer
// encodes these records, the raster renderer fills them. Internal to the
// platform library.
#pragma once

#include "kirotext/KiroFlash.h"
#include "swf/SwfRecords.h"

#include <vector>

namespace kirotext {

// The shape records of the glyph the file embeds for Code in Font: the face's
// outline with the font's underline and strike-out bars, in the 20480-unit em
// square with y down and the origin on the baseline at the pen position.
std::vector<swf::TSwfShapeRecord> EmbeddedGlyph(const TFlashFont& Font, char16_t Code);

} // namespace kirotext
