// Glyph outlines as DefineFont3 shape records: font units (y up) mapped to
// the 20480-unit em square (y down), quadratic curves kept, cubic curves
// approximated by quadratics. Internal to the platform library.
#pragma once

#include "SwfRecords.h"
#include "kirotext/KiroFontSource.h"

#include <vector>

namespace kirotext::swf {

// The DefineFont3 em square.
constexpr int kGlyphEm = 20480;

// A horizontal bar across a glyph's advance (underline, strike-out), in
// font units: the y of its top edge (y up) and its thickness.
struct TGlyphBar {
    int TopUnits = 0;
    int Thickness = 0;
};

// Shape records of a glyph outline with the given bars across [0, Advance].
// Each point is mapped and rounded as an absolute position; the first
// contour selects fill style 0, as authoring tools write glyphs. The bars turn
// the way the glyph's outer contours do, so the non-zero winding rule players
// use for glyphs unites them with the glyph.
std::vector<TSwfShapeRecord> GlyphRecords(const std::vector<TOutlineSegment>& Outline,
                                          int UnitsPerEm, int AdvanceUnits,
                                          const std::vector<TGlyphBar>& Bars);

} // namespace kirotext::swf
