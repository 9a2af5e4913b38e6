// A host program built against the installed package alone: it reads the
// catalogue, and supplies fonts of its own through a font source (square
// glyphs with fixed advances), builds an effect with them and reads the saved
// movie back.
#include <kirotext/KiroFontSource.h>
#include <kirotext/KiroSwfInfo.h>
#include <kirotext/KiroTextManager.h>

#include <iostream>
#include <sstream>

namespace {

using namespace kirotext;

// Every character is a square 600 units wide on a 1000-unit em.
class TSquareFace : public FontFace {
public:
    // The face's other measures are in these units. At a font size of 20 pixels an advance of 600
    // is 12 pixels.
    int UnitsPerEm() const override { return 1000; }
    int Ascender() const override { return 800; }
    // Given as a positive distance below the baseline. With the ascender it adds up to the full
    // em, which main relies on when it expects a 20-pixel line.
    int Descender() const override { return 200; }
    int UnderlinePosition() const override { return -100; }
    int UnderlineThickness() const override { return 50; }
    int StrikeoutPosition() const override { return 300; }
    int StrikeoutThickness() const override { return 50; }
    const std::string& Family() const override { return FFamily; }
    int Advance(char32_t) const override { return 600; }
    std::vector<TOutlineSegment> Outline(char32_t) const override {
        // The count lets main compare outlines read with glyphs embedded. It is mutable because
        // Outline is const.
        ++Outlines;
        using K = TOutlineSegment::TKind;
        // The last two numbers of a segment are its end point. The contour runs from (50, 0) round
        // the square and back to its start, so it is closed explicitly.
        return {{K::Move, 0, 0, 0, 0, 50, 0},
                {K::Line, 0, 0, 0, 0, 50, 500},
                {K::Line, 0, 0, 0, 0, 550, 500},
                {K::Line, 0, 0, 0, 0, 550, 0},
                {K::Line, 0, 0, 0, 0, 50, 0}};
    }
    mutable int Outlines = 0;

private:
    std::string FFamily = "Host Squares";
};

class THostFonts : public TFontSource {
public:
    // Hands out the same face for any request and remembers only the latest name asked for.
    std::shared_ptr<const FontFace> Open(const TFont& Font) override {
        Asked = Font.Name;
        return Face;
    }
    // Keeps the concrete type so that main can still read the outline count after the library has
    // used the face.
    std::shared_ptr<TSquareFace> Face = std::make_shared<TSquareFace>();
    std::string Asked;
};

int Fail(const std::string& What) {
    std::cerr << "consumer: " << What << "\n";
    return 1;
}

} // namespace

int main() {
    const int Count = TKiroTextManager::EffectCount();
    const int Id = TKiroTextManager::EffectId(u"snap_wink");
    // Both numbers are fixed expectations, so a change to the catalogue's size or order has to be
    // matched here.
    if (Count != 26 || Id != 20)
        return Fail("catalogue: " + std::to_string(Count) + " effects, snap_wink is " +
                    std::to_string(Id));

    auto Fonts = std::make_shared<THostFonts>();
    TFlashMovie Movie(400, 300, 12);
    // Set before the effect is built, so that its text is measured with the host's face.
    Movie.SetFontSource(Fonts);
    TTextEffectParam Param;
    // Param only points to the movie, which must outlive its use.
    Param.Movie = &Movie;
    Param.Text = u"Hi";
    Param.Font.Name = u"Anything";
    Param.Font.Size = 20;
    Param.InTime = Param.HoldTime = Param.OutTime = 0.5;
    TGPSizeF Size;
    TFlashSprite* Effect =
        TKiroTextManager::MakeEffect(TKiroTextManager::EffectId(u"Fade"), Param, Size);
    Movie.Root()->PlaceObject(Effect, 1);
    // Shows the root for as many frames as the effect has, so that it plays to its end.
    Movie.Root()->ShowFrame(static_cast<std::uint16_t>(Effect->GetFrameCount()));
    std::ostringstream Out;
    Movie.SaveToStream(Out);
    const std::string Bytes = Out.str();
    const TSwfInfo Info = ReadSwfInfo(std::vector<std::uint8_t>(Bytes.begin(), Bytes.end()));

    if (Fonts->Asked != "Anything")
        return Fail("the source was asked for \"" + Fonts->Asked + "\"");
    // Line height: (800 + 200) / 1000 of 20 pixels.
    if (Size.Height != 20)
        return Fail("the text block is " + std::to_string(Size.Height) + " pixels high");
    // Points into Info.Characters, so Info has to stay alive and unchanged. With several fonts the
    // last one would win.
    const TSwfCharacterInfo* Font = nullptr;
    for (const TSwfCharacterInfo& C : Info.Characters)
        if (C.Kind == TSwfCharacterInfo::TKind::Font)
            Font = &C;
    if (!Font || Font->FontName != "Host Squares" || Font->Glyphs == 0)
        return Fail("the movie holds no font of the host's face");
    // Equal numbers mean one outline read per embedded glyph; reading a glyph twice would fail
    // here.
    if (Fonts->Face->Outlines != static_cast<int>(Font->Glyphs))
        return Fail("the file embeds " + std::to_string(Font->Glyphs) + " glyphs, " +
                    std::to_string(Fonts->Face->Outlines) + " outlines were read");
    std::cout << Count << " " << Id << " " << Font->FontName << "\n";
    return 0;
}
