// One font file opened with FreeType: metrics, advances and glyph outlines in
// font units. Internal to the platform library.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct FT_FaceRec_;
struct FT_LibraryRec_;

namespace kirotext {

// Where fontconfig found a face for a family and style.
struct TFontLocation {
    std::string Path;
    int FaceIndex = 0;
    std::string Family; // the family actually found (may be a substitute)
};

// Finds the installed face closest to Family with the given weight and slant.
// Raises Exception when fontconfig knows no font at all.
TFontLocation FindFontFile(const std::string& Family, bool Bold, bool Italic);

// One segment of a glyph outline, in font units with y up, as the font has it.
struct TOutlineSegment {
    enum class TKind : std::uint8_t { Move, Line, Conic, Cubic };
    TKind Kind;
    double X1 = 0, Y1 = 0; // control point (Conic, Cubic)
    double X2 = 0, Y2 = 0; // second control point (Cubic)
    double X = 0, Y = 0;   // end point
};

class FontFace {
public:
    // Raises Exception when the file cannot be read as a font.
    FontFace(const std::string& Path, int FaceIndex);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    int UnitsPerEm() const { return FUnitsPerEm; }
    int Ascender() const { return FAscender; }   // above the baseline, positive
    int Descender() const { return FDescender; } // below the baseline, positive
    int UnderlinePosition() const { return FUnderlinePosition; } // top of the bar, y up
    int UnderlineThickness() const { return FUnderlineThickness; }
    int StrikeoutPosition() const { return FStrikeoutPosition; } // top of the bar, y up
    int StrikeoutThickness() const { return FStrikeoutThickness; }
    const std::string& Family() const { return FFamily; }

    // Advance width of a character in font units (the missing-glyph box for a
    // character the font lacks).
    int Advance(char32_t Char) const;
    // The outline of a character's glyph.
    std::vector<TOutlineSegment> Outline(char32_t Char) const;

private:
    unsigned GlyphIndex(char32_t Char) const;

    FT_LibraryRec_* FLibrary = nullptr;
    FT_FaceRec_* FFace = nullptr;
    int FUnitsPerEm = 1000;
    int FAscender = 0, FDescender = 0;
    int FUnderlinePosition = 0, FUnderlineThickness = 0;
    int FStrikeoutPosition = 0, FStrikeoutThickness = 0;
    std::string FFamily;
    mutable std::unordered_map<char32_t, int> FAdvances;
};

} // namespace kirotext
