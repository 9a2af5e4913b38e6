/*
 * Finds an installed font for a family and style, then reads its metrics, advances and outlines in
 * font units. TSystemFontSource::Open drives it: FindFontFile asks fontconfig for a file and face
 * index, and TFreeTypeFace loads that face and adds whatever bold or slant it lacks. Matches and
 * faces are kept in process-wide maps under one lock. Each face has its own lock around FreeType,
 * whose glyph slot is overwritten by every load, while known advances are read without it.
 */
#include "FontFace.h"

#include "kirotext/KiroRtl.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <memory>

namespace kirotext {

namespace {

bool HasCacheFolder(FcConfig* Config) {
    FcStrList* Folders = FcConfigGetCacheDirs(Config);
    // A null list counts as having no folder, which sends LoadFontConfiguration to fontconfig's
    // own start-up.
    if (!Folders)
        return false;
    const bool Any = FcStrListNext(Folders) != nullptr;
    FcStrListDone(Folders);
    return Any;
}

// Reading fontconfig's configuration and the list of installed fonts costs
// milliseconds, a match does not: the configuration is read once per process
// and released at exit.
FcConfig* SharedConfig() {
    // A null result is kept too: once loading fails, every later FindFontFile in the process
    // throws without trying again. The static's initialisation lets concurrent first callers wait
    // for a single load.
    static const std::unique_ptr<FcConfig, decltype(&FcConfigDestroy)> Config(
        LoadFontConfiguration(), FcConfigDestroy);
    return Config.get();
}

} // namespace

FcConfig* LoadFontConfiguration() {
    // fontconfig's own start-up (FcInitLoadConfigAndFonts) reads the
    // configuration and the fonts, and in between parses every file of its
    // template folder, the ones not enabled included, only to describe them
    // to tools that list configuration files: that pass is as long as the
    // configuration itself and no match reads what it keeps. The rest is done
    // as that start-up does it. A configuration that cannot be read, or one
    // that names no cache folder (which the start-up completes with defaults
    // and a warning), is left to fontconfig's start-up and its fallbacks.
    FcConfig* Config = FcConfigCreate();
    // The order matters: parsing names the font folders that FcConfigBuildFonts then scans. Any
    // step that fails ends the chain, and the half-built configuration is destroyed below before
    // the fallback makes a new one.
    if (Config && FcConfigParseAndLoad(Config, nullptr, FcTrue) && HasCacheFolder(Config) &&
        FcConfigBuildFonts(Config))
        return Config;
    if (Config)
        FcConfigDestroy(Config);
    return FcInitLoadConfigAndFonts();
}

FcPattern* MatchFont(FcConfig* Config, const std::string& Family, bool Bold, bool Italic) {
    FcPattern* Pattern = FcPatternCreate();
    if (!Pattern)
        throw Exception("out of memory matching the font \"" + Family + "\"");
    // Frees the request pattern on return; the match is a separate pattern and outlives it.
    std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> PatternGuard(Pattern, FcPatternDestroy);
    FcPatternAddString(Pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(Family.c_str()));
    FcPatternAddInteger(Pattern, FC_WEIGHT, Bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(Pattern, FC_SLANT, Italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // This is a preference that fontconfig weighs, not a filter, so the TFreeTypeFace constructor
    // still checks that the face is scalable.
    FcPatternAddBool(Pattern, FC_OUTLINE, FcTrue);
    // FcFontMatch needs both substitutions done first: the configuration's rules may add aliases
    // and substitutes for the family, then the defaults fill what is still unset.
    FcConfigSubstitute(Config, Pattern, FcMatchPattern);
    FcDefaultSubstitute(Pattern);
    FcResult Result = FcResultNoMatch;
    return FcFontMatch(Config, Pattern, &Result);
}

TFontLocation FindFontFile(const std::string& Family, bool Bold, bool Italic) {
    FcConfig* Config = SharedConfig();
    if (!Config)
        throw Exception("cannot read the font configuration");

    FcPattern* Match = MatchFont(Config, Family, Bold, Italic);
    if (!Match)
        throw Exception("no font is installed that could stand for \"" + Family + "\"");
    // The strings read below belong to the match, so they are copied into Location before this
    // guard destroys it.
    std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> MatchGuard(Match, FcPatternDestroy);

    TFontLocation Location;
    FcChar8* File = nullptr;
    if (FcPatternGetString(Match, FC_FILE, 0, &File) != FcResultMatch || !File)
        throw Exception("no font file found for \"" + Family + "\"");
    Location.Path = reinterpret_cast<const char*>(File);
    int Index = 0;
    // A match without an index keeps 0, the first face of the file.
    if (FcPatternGetInteger(Match, FC_INDEX, 0, &Index) == FcResultMatch)
        Location.FaceIndex = Index;
    FcChar8* Found = nullptr;
    if (FcPatternGetString(Match, FC_FAMILY, 0, &Found) == FcResultMatch && Found)
        Location.Family = reinterpret_cast<const char*>(Found);
    return Location;
}

TFreeTypeFace::TFreeTypeFace(const std::string& Path, int FaceIndex, bool Bold, bool Italic) {
    if (FT_Init_FreeType(&FLibrary) != 0)
        throw Exception("cannot start the font engine");
    // FFace is only examined once the load has succeeded. A bitmap-only face opens without error
    // but is refused here, because there would be no outlines to read.
    if (FT_New_Face(FLibrary, Path.c_str(), FaceIndex, &FFace) != 0 || !FT_IS_SCALABLE(FFace)) {
        // A throwing constructor gets no destructor call, so the face, if one was opened, and then
        // the library are released by hand.
        if (FFace)
            FT_Done_Face(FFace);
        FT_Done_FreeType(FLibrary);
        throw Exception("cannot read the font file \"" + Path + "\" as an outline font");
    }
    FT_Select_Charmap(FFace, FT_ENCODING_UNICODE);
    FUnitsPerEm = FFace->units_per_EM > 0 ? FFace->units_per_EM : 1000;
    FAscender = FFace->ascender;
    // FreeType gives the descender as negative below the baseline; the sign is turned, so -200 is
    // kept as 200.
    FDescender = -FFace->descender;
    FUnderlineThickness =
        FFace->underline_thickness > 0 ? FFace->underline_thickness : FUnitsPerEm / 14;
    // FreeType gives the centre of the underline stem; keep its top edge.
    FUnderlinePosition = FFace->underline_position + FUnderlineThickness / 2;
    auto* Os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(FFace, FT_SFNT_OS2));
    // Formats without an OS/2 table give null here. The fallback then borrows the underline's
    // thickness and centres the bar at a third of the ascender: 900 and 50 give a top edge of 300
    // + 25 = 325.
    if (Os2 && Os2->yStrikeoutSize > 0) {
        FStrikeoutThickness = Os2->yStrikeoutSize;
        FStrikeoutPosition = Os2->yStrikeoutPosition;
    } else {
        FStrikeoutThickness = FUnderlineThickness;
        FStrikeoutPosition = FAscender / 3 + FStrikeoutThickness / 2;
    }
    if (FFace->family_name)
        FFamily = FFace->family_name;
    // The face's own style decides: a bold face is drawn as it is, a regular
    // one asked to be bold is emboldened by a 24th of the em, as FreeType's
    // own synthetic bold.
    if (Bold && !(FFace->style_flags & FT_STYLE_FLAG_BOLD))
        FEmbolden = FUnitsPerEm / 24;
    FSlant = Italic && !(FFace->style_flags & FT_STYLE_FLAG_ITALIC);
}

TFreeTypeFace::~TFreeTypeFace() {
    // Relaxed loads are enough, since no other thread may still be using a face that is being
    // destroyed. Only planes and pages that were asked for exist, so null entries are skipped.
    for (std::atomic<TAdvancePlane*>& Plane : FAdvancePlanes)
        if (TAdvancePlane* P = Plane.load(std::memory_order_relaxed)) {
            for (std::atomic<TAdvancePage*>& Page : P->Pages)
                delete Page.load(std::memory_order_relaxed);
            delete P;
        }
    // The face goes before the library that owns it; FT_Done_FreeType would free the face itself
    // and leave FFace dangling.
    FT_Done_Face(FFace);
    FT_Done_FreeType(FLibrary);
}

// A character the font lacks gives index 0, the missing-glyph shape, so its advance and outline
// are those of that glyph.
unsigned TFreeTypeFace::GlyphIndex(char32_t Char) const { return FT_Get_Char_Index(FFace, Char); }

// Loads the glyph unscaled, so the advance is in font units, and adds FEmbolden to keep room for
// the widened outline. A glyph that fails to load counts as 0 wide. The caller must hold FLock,
// because the load replaces the face's glyph slot.
int TFreeTypeFace::ReadAdvance(char32_t Char) const {
    if (FT_Load_Glyph(FFace, GlyphIndex(Char), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0)
        return 0;
    return static_cast<int>(FFace->glyph->metrics.horiAdvance) + FEmbolden;
}

// Looks the code up without the lock first, and takes FLock only when the plane, page or entry is
// still missing. Two threads missing the same code both read it, one after the other, and store
// the same number. Codes from kCodeSpace up are read afresh each time.
int TFreeTypeFace::Advance(char32_t Char) const {
    const bool Kept = Char < kCodeSpace;
    // For example 0x1F600 splits into plane 1, page 0xF6 and entry 0x00. For a code beyond
    // kCodeSpace PlaneOf would overrun the array, so it is used only when Kept holds.
    const std::size_t PlaneOf = Char >> 16, PageOf = (Char >> 8) & 0xFF, Entry = Char & 0xFF;
    if (Kept)
        if (const TAdvancePlane* Plane = FAdvancePlanes[PlaneOf].load(std::memory_order_acquire))
            if (const TAdvancePage* Page = Plane->Pages[PageOf].load(std::memory_order_acquire)) {
                // Relaxed is enough for the entry: the number stands alone, and the acquire on the
                // page already made its initial kUnknown values visible.
                const int Known = Page->Advance[Entry].load(std::memory_order_relaxed);
                if (Known != kUnknown)
                    return Known;
            }
    const std::lock_guard<std::mutex> Guard(FLock);
    const int Advance = ReadAdvance(Char);
    if (Kept) {
        // Planes and pages are only made under the lock: none is made twice.
        TAdvancePlane* Plane = FAdvancePlanes[PlaneOf].load(std::memory_order_relaxed);
        if (!Plane) {
            Plane = new TAdvancePlane;
            FAdvancePlanes[PlaneOf].store(Plane, std::memory_order_release);
        }
        TAdvancePage* Page = Plane->Pages[PageOf].load(std::memory_order_relaxed);
        if (!Page) {
            Page = new TAdvancePage;
            // Every entry must be kUnknown before the page is published, or a reader without the
            // lock could take an unset entry for an advance. Zero cannot serve as the mark because
            // it is a valid advance.
            for (std::atomic<int>& A : Page->Advance)
                A.store(kUnknown, std::memory_order_relaxed);
            Plane->Pages[PageOf].store(Page, std::memory_order_release);
        }
        Page->Advance[Entry].store(Advance, std::memory_order_relaxed);
    }
    return Advance;
}

namespace {

// Receives FreeType's walk over an outline and appends one segment per call to Out, in drawing
// order. X and Y are the end point; X1, Y1 and X2, Y2 are control points, set for curves only.
// Each callback returns 0, since any other value would stop the walk.
struct TDecomposer {
    std::vector<TOutlineSegment>* Out;
    static int Move(const FT_Vector* To, void* User) {
        auto* D = static_cast<TDecomposer*>(User);
        TOutlineSegment S{TOutlineSegment::TKind::Move};
        S.X = To->x;
        S.Y = To->y;
        D->Out->push_back(S);
        return 0;
    }
    static int Line(const FT_Vector* To, void* User) {
        auto* D = static_cast<TDecomposer*>(User);
        TOutlineSegment S{TOutlineSegment::TKind::Line};
        S.X = To->x;
        S.Y = To->y;
        D->Out->push_back(S);
        return 0;
    }
    static int Conic(const FT_Vector* C, const FT_Vector* To, void* User) {
        auto* D = static_cast<TDecomposer*>(User);
        TOutlineSegment S{TOutlineSegment::TKind::Conic};
        S.X1 = C->x;
        S.Y1 = C->y;
        S.X = To->x;
        S.Y = To->y;
        D->Out->push_back(S);
        return 0;
    }
    static int Cubic(const FT_Vector* C1, const FT_Vector* C2, const FT_Vector* To, void* User) {
        auto* D = static_cast<TDecomposer*>(User);
        TOutlineSegment S{TOutlineSegment::TKind::Cubic};
        S.X1 = C1->x;
        S.Y1 = C1->y;
        S.X2 = C2->x;
        S.Y2 = C2->y;
        S.X = To->x;
        S.Y = To->y;
        D->Out->push_back(S);
        return 0;
    }
};

} // namespace

// Gives the glyph in font units with y up, emboldened and slanted where the face lacks the style.
// The result is empty when the glyph cannot be loaded, is not an outline, or has no contours, as
// for a space. The lock is held to the end because the slot's outline is changed in place and then
// read.
std::vector<TOutlineSegment> TFreeTypeFace::Outline(char32_t Char) const {
    const std::lock_guard<std::mutex> Guard(FLock);
    std::vector<TOutlineSegment> Segments;
    if (FT_Load_Glyph(FFace, GlyphIndex(Char), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0)
        return Segments;
    if (FFace->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return Segments;
    FT_Outline* Outline = &FFace->glyph->outline;
    // Emboldening comes before the slant, so the stems are thickened upright and then sheared
    // along with the rest.
    if (FEmbolden > 0)
        FT_Outline_EmboldenXY(Outline, FEmbolden, FEmbolden);
    if (FSlant) {
        // The slant of FreeType's synthetic oblique: x += 0.2126 y.
        FT_Matrix Shear{0x10000, 0x0366A, 0, 0x10000};
        FT_Outline_Transform(Outline, &Shear);
    }
    TDecomposer D{&Segments};
    // Zeroed shift and delta make FreeType pass the coordinates on unscaled.
    FT_Outline_Funcs Funcs{};
    Funcs.move_to = &TDecomposer::Move;
    Funcs.line_to = &TDecomposer::Line;
    Funcs.conic_to = &TDecomposer::Conic;
    Funcs.cubic_to = &TDecomposer::Cubic;
    FT_Outline_Decompose(Outline, &Funcs, &D);
    return Segments;
}

// Adds the advances one by one, without kerning, in font units; an empty text gives 0.
long double FontFace::TextAdvance(const std::u32string& Text) const {
    long double Units = 0;
    for (char32_t C : Text)
        Units += Advance(C);
    return Units;
}

namespace {

// What the installed fonts gave so far, for the whole process.
struct TInstalledFonts {
    std::mutex Lock;
    // Keyed by the name and style asked for, so a substituted family is remembered under the
    // requested name.
    std::map<std::tuple<std::string, bool, bool>, TFontLocation> Matches;
    // Keyed by the file found, so two names that lead to the same file share a face. The style is
    // part of the key because one file can serve both as it is and with added bold or slant.
    std::map<std::tuple<std::string, int, bool, bool>, std::shared_ptr<const FontFace>> Faces;
};

TInstalledFonts& InstalledFonts() {
    static TInstalledFonts Fonts;
    return Fonts;
}

} // namespace

std::shared_ptr<const FontFace> TSystemFontSource::Open(const TFont& Font) {
    const bool Bold = Font.Style.Contains(TFontStyle::fsBold);
    const bool Italic = Font.Style.Contains(TFontStyle::fsItalic);
    TInstalledFonts& Fonts = InstalledFonts();
    // Held through the match and the opening of the file, so threads asking for the same font at
    // once cannot load it twice.
    const std::lock_guard<std::mutex> Guard(Fonts.Lock);
    auto Match = Fonts.Matches.find(std::make_tuple(Font.Name, Bold, Italic));
    // FindFontFile runs before anything is inserted; if it throws, no entry is left and the next
    // call tries again.
    if (Match == Fonts.Matches.end())
        Match = Fonts.Matches
                    .emplace(std::make_tuple(Font.Name, Bold, Italic),
                             FindFontFile(Font.Name, Bold, Italic))
                    .first;
    const TFontLocation& Location = Match->second;
    auto Key = std::make_tuple(Location.Path, Location.FaceIndex, Bold, Italic);
    auto It = Fonts.Faces.find(Key);
    if (It != Fonts.Faces.end())
        return It->second;
    auto Face =
        std::make_shared<const TFreeTypeFace>(Location.Path, Location.FaceIndex, Bold, Italic);
    // The map keeps its own reference, so a face stays loaded after every caller has let go of it.
    // A constructor that throws never gets here, and the failure is not remembered.
    Fonts.Faces.emplace(Key, Face);
    return Face;
}

} // namespace kirotext
