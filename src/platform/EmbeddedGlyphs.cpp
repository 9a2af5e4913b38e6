/*
 * Turns one character of a face into shape records, passing its outline, em size and advance to
 * swf::GlyphRecords with whatever underline and strikeout bars apply.
 */
#include "EmbeddedGlyphs.h"

#include "FontFace.h"
#include "swf/SwfGlyphs.h"

namespace kirotext {

std::vector<swf::TSwfShapeRecord> EmbeddedGlyph(const FontFace& Face, char16_t Code, bool Underline,
                                                bool StrikeOut) {
    std::vector<swf::TGlyphBar> Bars;
    for (const TFlashFont::TBar& B : TFlashFont::BarsOf(Face, Underline, StrikeOut))
        Bars.push_back(swf::TGlyphBar{B.TopUnits, B.Thickness});
    return swf::GlyphRecords(Face.Outline(Code), Face.UnitsPerEm(), Face.Advance(Code), Bars);
}

std::vector<swf::TSwfShapeRecord> EmbeddedGlyph(const TFlashFont& Font, char16_t Code, bool Bars) {
    // Bars can only switch the font's own bars off, never add one.
    return EmbeddedGlyph(Font.Face(), Code, Bars && Font.Underline(), Bars && Font.StrikeOut());
}

} // namespace kirotext
