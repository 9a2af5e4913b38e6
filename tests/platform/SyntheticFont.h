// A synthetic font face with exact advances, for tests whose numbers must not
// depend on an installed font: every measured string is recorded.
#pragma once

#include "kirotext/KiroFontSource.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kirotext::testing {

class TSyntheticFace : public FontFace {
public:
    // Advances in font units; with UnitsPerEm = 20 x the font size in points
    // one unit is one twip.
    TSyntheticFace(std::map<char32_t, int> Advances, int UnitsPerEm, int Ascender, int Descender,
                   int DefaultAdvance = 100)
        : FAdvances(std::move(Advances)), FUnitsPerEm(UnitsPerEm), FAscender(Ascender),
          FDescender(Descender), FDefault(DefaultAdvance) {}

    int UnitsPerEm() const override { return FUnitsPerEm; }
    int Ascender() const override { return FAscender; }
    int Descender() const override { return FDescender; }
    int UnderlinePosition() const override { return -FDescender / 2; }
    int UnderlineThickness() const override { return FUnitsPerEm / 20; }
    int StrikeoutPosition() const override { return FAscender / 3; }
    int StrikeoutThickness() const override { return FUnitsPerEm / 20; }
    const std::string& Family() const override { return FFamily; }
    int Advance(char32_t Char) const override {
        auto It = FAdvances.find(Char);
        return It == FAdvances.end() ? FDefault : It->second;
    }
    long double TextAdvance(const std::u32string& Text) const override {
        FMeasured.push_back(Text);
        return FontFace::TextAdvance(Text);
    }
    // A box of the advance's width, from the baseline up to the ascender.
    std::vector<TOutlineSegment> Outline(char32_t Char) const override {
        const double W = Advance(Char), A = FAscender;
        using K = TOutlineSegment::TKind;
        return {{K::Move, 0, 0, 0, 0, 0, 0},
                {K::Line, 0, 0, 0, 0, 0, A},
                {K::Line, 0, 0, 0, 0, W, A},
                {K::Line, 0, 0, 0, 0, W, 0},
                {K::Line, 0, 0, 0, 0, 0, 0}};
    }

    // Every string measured so far, in order.
    const std::vector<std::u32string>& Measured() const { return FMeasured; }

private:
    std::map<char32_t, int> FAdvances;
    int FUnitsPerEm, FAscender, FDescender, FDefault;
    std::string FFamily = "Synthetic";
    mutable std::vector<std::u32string> FMeasured;
};

class TSyntheticFontSource : public TFontSource {
public:
    explicit TSyntheticFontSource(std::shared_ptr<const TSyntheticFace> Face)
        : FFace(std::move(Face)) {}
    std::shared_ptr<const FontFace> Open(const TFont&) override { return FFace; }

private:
    std::shared_ptr<const TSyntheticFace> FFace;
};

} // namespace kirotext::testing
