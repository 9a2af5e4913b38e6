#include "FontFace.h"
#include "kirotext/KiroFlash.h"

#include <gtest/gtest.h>

#include <algorithm>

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

} // namespace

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
