#include "FontFace.h"
#include "kirotext/KiroFlash.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace kirotext;

namespace {

struct TExtent {
    double MinX = 1e9, MaxX = -1e9, TopX = 0, TopY = -1e9;
};

// Horizontal extent of a glyph's points, and the x of its highest point.
TExtent ExtentOf(const std::vector<TOutlineSegment>& Outline) {
    TExtent E;
    for (const TOutlineSegment& S : Outline) {
        E.MinX = std::min(E.MinX, S.X);
        E.MaxX = std::max(E.MaxX, S.X);
        if (S.Y > E.TopY) {
            E.TopY = S.Y;
            E.TopX = S.X;
        }
    }
    return E;
}

using TConfig = std::unique_ptr<FcConfig, decltype(&FcConfigDestroy)>;
using TPattern = std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)>;

std::vector<std::string> Strings(FcStrList* List) {
    std::vector<std::string> Out;
    if (!List)
        return Out;
    while (FcChar8* S = FcStrListNext(List))
        Out.emplace_back(reinterpret_cast<const char*>(S));
    FcStrListDone(List);
    return Out;
}

std::string Unparsed(FcPattern* Pattern) {
    if (!Pattern)
        return "(no match)";
    FcChar8* Name = FcNameUnparse(Pattern);
    std::string Out = Name ? reinterpret_cast<const char*>(Name) : "?";
    FcStrFree(Name);
    return Out;
}

// A character's advance in font units as FreeType reads it from the file.
int FreeTypeAdvance(FT_Face Face, char32_t Char, int Embolden) {
    if (FT_Load_Glyph(Face, FT_Get_Char_Index(Face, Char), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING))
        return 0;
    return static_cast<int>(Face->glyph->metrics.horiAdvance) + Embolden;
}

} // namespace

// A face keeps the advances it has read: asked again, in another order, for
// codes of the same and of other pages, for characters the face lacks, lone
// surrogates and codes beyond Unicode, it must give what FreeType gives.
TEST(FontFaces, KeptAdvancesAreFreeTypesOwn) {
    // Codes of other planes and pages with the same low bits come after the
    // code they would be mistaken for.
    const char32_t Codes[] = {U'A',    U'a',     U' ',     0,        0x7F,       0xFF,      0x100,
                              0x141,   0x301,    0x20AC,   0xD400,   0xD800,     0xDBFF,    0xDC00,
                              0xDFFF,  0xFFFD,   0xFFFF,   0x10000,  0x10041,    0x1D400,   0x1F600,
                              0x20041, 0x10FFFF, 0x110000, 0x110041, 0x7FFFFFFF, 0xFFFFFFFF};
    FT_Library Library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&Library), 0);
    for (const char* Family : {"DejaVu Sans", "DejaVu Math TeX Gyre"}) {
        const TFontLocation L = FindFontFile(Family, true, false);
        const TFreeTypeFace Face(L.Path, L.FaceIndex, true, false);
        FT_Face Reference = nullptr;
        ASSERT_EQ(FT_New_Face(Library, L.Path.c_str(), L.FaceIndex, &Reference), 0);
        FT_Select_Charmap(Reference, FT_ENCODING_UNICODE);
        const int Embolden = Face.Emboldened() ? Face.UnitsPerEm() / 24 : 0;
        int Missing = 0;
        for (char32_t C : Codes)
            Missing += FT_Get_Char_Index(Reference, C) == 0;
        EXPECT_GT(Missing, 3) << Family;
        for (int Round = 0; Round < 2; ++Round)
            for (std::size_t I = 0; I < std::size(Codes); ++I) {
                const char32_t C = Round == 0 ? Codes[I] : Codes[std::size(Codes) - 1 - I];
                EXPECT_EQ(Face.Advance(C), FreeTypeAdvance(Reference, C, Embolden))
                    << Family << " U+" << std::hex << static_cast<std::uint32_t>(C);
            }
        FT_Done_Face(Reference);
    }
    FT_Done_FreeType(Library);
}

// The configuration fonts are matched in is read with less work than
// fontconfig's own start-up does: it must hold the same files, folders and
// fonts, and give every request the same match, down to the last property.
TEST(FontFaces, TheMatchingConfigurationMatchesAsFontconfigsOwnStartUp) {
    const TConfig Lean(LoadFontConfiguration(), FcConfigDestroy);
    const TConfig Own(FcInitLoadConfigAndFonts(), FcConfigDestroy);
    ASSERT_TRUE(Lean && Own);
    EXPECT_FALSE(Strings(FcConfigGetConfigFiles(Lean.get())).empty());
    EXPECT_EQ(Strings(FcConfigGetConfigFiles(Lean.get())),
              Strings(FcConfigGetConfigFiles(Own.get())));
    EXPECT_EQ(Strings(FcConfigGetConfigDirs(Lean.get())),
              Strings(FcConfigGetConfigDirs(Own.get())));
    EXPECT_EQ(Strings(FcConfigGetFontDirs(Lean.get())), Strings(FcConfigGetFontDirs(Own.get())));
    EXPECT_EQ(Strings(FcConfigGetCacheDirs(Lean.get())), Strings(FcConfigGetCacheDirs(Own.get())));
    EXPECT_EQ(FcConfigGetRescanInterval(Lean.get()), FcConfigGetRescanInterval(Own.get()));
    const FcFontSet* LeanFonts = FcConfigGetFonts(Lean.get(), FcSetSystem);
    const FcFontSet* OwnFonts = FcConfigGetFonts(Own.get(), FcSetSystem);
    ASSERT_TRUE(LeanFonts && OwnFonts);
    ASSERT_EQ(LeanFonts->nfont, OwnFonts->nfont);
    for (int I = 0; I < LeanFonts->nfont; ++I)
        EXPECT_TRUE(FcPatternEqual(LeanFonts->fonts[I], OwnFonts->fonts[I]))
            << Unparsed(LeanFonts->fonts[I]);

    // Installed families in other spellings, generic names, the metric and
    // script aliases of the configuration, families nothing stands for.
    const char* const Families[] = {
        "DejaVu Sans",
        "dejavu sans",
        "DejaVu Serif",
        "DejaVu Sans Mono",
        "DejaVu Sans Condensed",
        "DejaVu Sans Light",
        "DejaVu Math TeX Gyre",
        "sans-serif",
        "serif",
        "monospace",
        "sans",
        "mono",
        "cursive",
        "fantasy",
        "system-ui",
        "emoji",
        "math",
        "Arial",
        "Helvetica",
        "Times New Roman",
        "Courier New",
        "Bitstream Vera Sans",
        "Nazli",
        "Noto Sans CJK JP",
        "Unifont",
        "Tahoma",
        "No Such Family 4711",
        "",
    };
    for (const char* Family : Families)
        for (int Style = 0; Style < 4; ++Style) {
            const bool Bold = Style & 1, Italic = Style & 2;
            const TPattern A(MatchFont(Lean.get(), Family, Bold, Italic), FcPatternDestroy);
            const TPattern B(MatchFont(Own.get(), Family, Bold, Italic), FcPatternDestroy);
            ASSERT_TRUE(A && B) << Family;
            EXPECT_TRUE(FcPatternEqual(A.get(), B.get()))
                << "'" << Family << "' bold " << Bold << " italic " << Italic << ":\n  "
                << Unparsed(A.get()) << "\n  " << Unparsed(B.get());
        }
}

TEST(FontFaces, StylesComeFromTheFamilysFacesOrAreSynthesised) {
    const TFontLocation Bold = FindFontFile("DejaVu Sans", true, true);
    EXPECT_EQ(Bold.Family, "DejaVu Sans");
    EXPECT_NE(Bold.Path, FindFontFile("DejaVu Sans", false, false).Path);
    const TFreeTypeFace BoldFace(Bold.Path, Bold.FaceIndex, true, true);
    EXPECT_FALSE(BoldFace.Emboldened()); // the family has a bold oblique face
    EXPECT_FALSE(BoldFace.Slanted());

    // A family with a regular face only.
    const TFontLocation Math = FindFontFile("DejaVu Math TeX Gyre", true, true);
    ASSERT_EQ(Math.Family, "DejaVu Math TeX Gyre");
    const TFreeTypeFace Both(Math.Path, Math.FaceIndex, true, true);
    EXPECT_TRUE(Both.Emboldened());
    EXPECT_TRUE(Both.Slanted());

    const TFreeTypeFace Plain(Math.Path, Math.FaceIndex);
    const TFreeTypeFace Emboldened(Math.Path, Math.FaceIndex, true, false);
    const TFreeTypeFace Slanted(Math.Path, Math.FaceIndex, false, true);
    EXPECT_EQ(Emboldened.Advance(U'H'), Plain.Advance(U'H') + Plain.UnitsPerEm() / 24);
    EXPECT_EQ(Slanted.Advance(U'H'), Plain.Advance(U'H'));
    const TExtent P = ExtentOf(Plain.Outline(U'l'));
    const TExtent B = ExtentOf(Emboldened.Outline(U'l'));
    const TExtent I = ExtentOf(Slanted.Outline(U'l'));
    EXPECT_GT(B.MaxX - B.MinX, P.MaxX - P.MinX);
    EXPECT_GT(I.TopX, P.TopX + 0.2 * P.TopY * 0.9); // the top leans right
}

TEST(FontFaces, AnUnknownFamilyGetsASubstitute) {
    const TFontLocation L = FindFontFile("No Such Family 4711", false, false);
    EXPECT_FALSE(L.Path.empty());
    EXPECT_NE(L.Family, "No Such Family 4711");
}

TEST(FontFaces, InstalledFacesAreSharedByEveryMovieOfTheProcess) {
    TFont Regular;
    Regular.Name = "DejaVu Sans";
    TFont Bold = Regular;
    Bold.Style.Include(TFontStyle::fsBold);
    TFont Underlined = Regular; // underline is drawn by the writer, not the face
    Underlined.Style.Include(TFontStyle::fsUnderline);
    TFont Substitute = Regular;
    Substitute.Name = "No Such Family 4711";

    TFlashMovie First, Second;
    const FontFace* Face = &First.AddFont(Regular)->Face();
    EXPECT_EQ(&Second.AddFont(Regular)->Face(), Face);
    EXPECT_EQ(&Second.AddFont(Underlined)->Face(), Face);
    EXPECT_NE(&Second.AddFont(Bold)->Face(), Face);
    EXPECT_EQ(&First.AddFont(Bold)->Face(), &Second.AddFont(Bold)->Face());
    // A family that is not installed shares the face that stands in for it.
    const FontFace* Stand = &First.AddFont(Substitute)->Face();
    EXPECT_EQ(&Second.AddFont(Substitute)->Face(), Stand);
}
