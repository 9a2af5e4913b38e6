#include "EmbeddedGlyphs.h"

#include "FontFace.h"
#include "swf/SwfGlyphs.h"

namespace kirotext {

std::vector<swf::TSwfShapeRecord> EmbeddedGlyph(const TFlashFont& Font, char16_t Code) {
    const FontFace& Face = Font.Face();
    // The font's underline and strike-out bars are part of every glyph.
    std::vector<swf::TGlyphBar> Bars;
    if (Font.Underline())
        Bars.push_back(swf::TGlyphBar{Face.UnderlinePosition(), Face.UnderlineThickness()});
    if (Font.StrikeOut())
        Bars.push_back(swf::TGlyphBar{Face.StrikeoutPosition(), Face.StrikeoutThickness()});
    return swf::GlyphRecords(Face.Outline(Code), Face.UnitsPerEm(), Face.Advance(Code), Bars);
}

} // namespace kirotext
