// The installed fonts: fontconfig finds a face, FreeType reads its metrics,
// advances and glyph outlines in font units. Internal to the platform library.
#pragma once

#include "kirotext/KiroFontSource.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

struct FT_FaceRec_;
struct FT_LibraryRec_;
struct _FcConfig;
struct _FcPattern;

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

// A new fontconfig configuration with the installed fonts, as fontconfig's
// start-up reads it, for matching only; nullptr when none can be read. The
// caller destroys it (FcConfigDestroy).
_FcConfig* LoadFontConfiguration();

// fontconfig's match in Config for the family and style FindFontFile asks
// for: a new pattern the caller destroys (FcPatternDestroy), or nullptr.
_FcPattern* MatchFont(_FcConfig* Config, const std::string& Family, bool Bold, bool Italic);

// A face read from a font file with FreeType. Safe to use from several
// threads at once: FreeType's face is used under the face's own lock, and
// an advance once read is kept where every thread finds it without the lock.
class TFreeTypeFace : public FontFace {
public:
    // Raises Exception when the file cannot be read as an outline font.
    // Bold and Italic are the style asked for: when the face is not bold (a
    // family without a bold face) its outlines are emboldened and its advances
    // widened; when it is not italic its outlines are slanted.
    TFreeTypeFace(const std::string& Path, int FaceIndex, bool Bold = false, bool Italic = false);
    ~TFreeTypeFace() override;
    TFreeTypeFace(const TFreeTypeFace&) = delete;
    TFreeTypeFace& operator=(const TFreeTypeFace&) = delete;

    int UnitsPerEm() const override { return FUnitsPerEm; }
    int Ascender() const override { return FAscender; }
    int Descender() const override { return FDescender; }
    int UnderlinePosition() const override { return FUnderlinePosition; }
    int UnderlineThickness() const override { return FUnderlineThickness; }
    int StrikeoutPosition() const override { return FStrikeoutPosition; }
    int StrikeoutThickness() const override { return FStrikeoutThickness; }
    const std::string& Family() const override { return FFamily; }
    int Advance(char32_t Char) const override;
    std::vector<TOutlineSegment> Outline(char32_t Char) const override;
    bool Emboldened() const { return FEmbolden > 0; }
    bool Slanted() const { return FSlant; }

private:
    // The advances read so far, by code point: planes of 256 pages of 256
    // advances, each made when one of its codes is first asked for and kept
    // to the end of the face. Planes and pages are made under FLock and
    // published whole (release, acquire); an entry is an atomic word, so a
    // reader without the lock finds either kUnknown or the advance.
    static constexpr char32_t kCodeSpace = 0x110000; // codes beyond are not kept
    static constexpr int kUnknown = -0x7FFFFFFF - 1;
    struct TAdvancePage {
        std::atomic<int> Advance[256];
    };
    struct TAdvancePlane {
        std::atomic<TAdvancePage*> Pages[256] = {};
    };

    unsigned GlyphIndex(char32_t Char) const;
    int ReadAdvance(char32_t Char) const; // under FLock

    FT_LibraryRec_* FLibrary = nullptr;
    FT_FaceRec_* FFace = nullptr;
    int FUnitsPerEm = 1000;
    int FAscender = 0, FDescender = 0;
    int FUnderlinePosition = 0, FUnderlineThickness = 0;
    int FStrikeoutPosition = 0, FStrikeoutThickness = 0;
    int FEmbolden = 0; // font units added to every outline's width and advance
    bool FSlant = false;
    std::string FFamily;
    mutable std::mutex FLock; // FFace's glyph slot; making advance planes and pages
    mutable std::atomic<TAdvancePlane*> FAdvancePlanes[kCodeSpace >> 16] = {};
};

// The installed fonts: fontconfig finds the face closest to the family and
// style (a family that is not installed gets a substitute), FreeType reads it.
// Matches and faces are shared by every movie of the process (the font
// configuration is read once per process, so a match never changes), and
// the source may be used from several threads at once.
class TSystemFontSource : public TFontSource {
public:
    std::shared_ptr<const FontFace> Open(const TFont& Font) override;
};

} // namespace kirotext
