#include "kirotext/KiroTextEffObj.h"

#include "EffectMath.h"

#include "kirotext/PolFunction.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace kirotext {

TBaseTextEffect::TBaseTextEffect(const TTextEffectParam& Param) : FParam(Param) {
    // Every effect builds into the movie; a request without one cannot be served.
    if (!FParam.Movie)
        throw Exception("the effect request names no movie");
}

TFlashFont* TBaseTextEffect::AddFlashFont() {
    if (FFlashFont)
        return FFlashFont;
    TFont Font; // released on every path when it goes out of scope
    Font.Name = WideToAnsi(FParam.Font.Name);
    Font.Size = FParam.Font.Size;
    Font.Color = FParam.Font.Color;
    if (FParam.Font.Bold)
        Font.Style.Include(TFontStyle::fsBold);
    if (FParam.Font.Italic)
        Font.Style.Include(TFontStyle::fsItalic);
    if (FParam.Font.Underline)
        Font.Style.Include(TFontStyle::fsUnderline);
    if (FParam.Font.StrikeOut)
        Font.Style.Include(TFontStyle::fsStrikeOut);
    FFlashFont = GetMovie()->AddFont(Font, true);
    return FFlashFont;
}

double TBaseTextEffect::GetTextH() {
    if (FTextHeight != 0)
        return FTextHeight;
    FTextHeight = TwipsToPixels(AddFlashFont()->GetTextExtentPointW(u"A").Y);
    return FTextHeight;
}

std::int32_t FrameCountOf(const TBasedSWFStream& Movie, double Seconds, const char* What) {
    // The product keeps a 64-bit mantissa: at 25 frames per second 0.1 s
    // (stored just above 0.1) gives 3 frames, where a double product would
    // land exactly on 2.5 and round to 2.
    long double Frames = static_cast<long double>(Movie.GetFPS()) * Seconds;
    long double Rounded = std::rintl(Frames); // the default mode: ties to even
    if (!std::isfinite(Rounded) ||
        Rounded < static_cast<long double>(std::numeric_limits<std::int32_t>::min()) ||
        Rounded > static_cast<long double>(std::numeric_limits<std::int32_t>::max()))
        throw Exception(std::string(What) + " of " + std::to_string(Seconds) + " s at " +
                        std::to_string(Movie.GetFPS()) +
                        " frames per second gives no frame count (not a finite 32-bit number)");
    return static_cast<std::int32_t>(Rounded);
}

std::int32_t TBaseTextEffect::FrameCount(double Seconds, const char* What) const {
    return FrameCountOf(*GetMovie(), Seconds, What);
}

std::int32_t TBaseTextEffect::GetFrameCount1() const {
    return FrameCount(FParam.InTime, "the in time");
}
std::int32_t TBaseTextEffect::GetFrameCount2() const {
    return FrameCount(FParam.HoldTime, "the hold time");
}
std::int32_t TBaseTextEffect::GetFrameCount3() const {
    return FrameCount(FParam.OutTime, "the out time");
}

namespace {

std::string Padded(const std::string& Line) { return Space(2) + Line + Space(2); }

// A padded line as a text: the blanks on both sides pad it, so they draw no
// underline or strike-out.
TFlashText* MarkPadded(TFlashText* Line) {
    const std::size_t Pad = AnsiToWide(Space(2)).size();
    Line->SetPadding(Pad, Pad);
    return Line;
}

} // namespace

TGPSizeF TBaseTextEffect::CalStaticTextSize() {
    TGPSizeF Result = MakeSize(0, 0);
    if (FParam.Text.empty())
        return Result;
    TFlashFont* Font = AddFlashFont();
    const TStringList& Lines = TextLines();
    if (Lines.Count() == 0)
        return Result;
    TPoint Extent;
    for (int I = 0; I < Lines.Count(); ++I) {
        Extent = Font->GetTextExtentPoint(Padded(Lines[I]));
        Result.Width = std::max(Result.Width, static_cast<float>(TwipsToPixels(Extent.X)));
    }
    Result.Height = static_cast<float>(Lines.Count() * TwipsToPixels(Extent.Y));
    if (FTextHeight == 0)
        FTextHeight = TwipsToPixels(Extent.Y);
    return Result;
}

void TBaseTextEffect::FadeOut(TFlashSprite* Sprite, TFlashVisualObject* Obj, std::int32_t Frames) {
    // The free depth is taken once, before the first frame, and wraps in 16 bits.
    const std::uint16_t Depth = static_cast<std::uint16_t>(Sprite->MaxDepth() + 1);
    // A frame and a placement a step.
    const auto Steps = static_cast<std::size_t>(std::clamp(Frames, 0, kMaxTimelineFrames));
    Sprite->Reserve(Steps, Steps);
    for (std::int32_t I = 1; I <= Frames; ++I) {
        TFlashPlaceObject* Place = Sprite->PlaceObject(Obj, Depth);
        // 64-bit arithmetic: ties (127.5 at Frames 2 and 4) go to the even neighbour.
        const double Alpha = 255.0 - (static_cast<double>(I) / Frames) * 255.0;
        Place->SetAlpha(static_cast<std::uint8_t>(RoundHalfEven(Alpha)));
        Place->SetRemoveDepth(I > 1);
        Sprite->ShowFrame(1);
    }
}

void TBaseTextEffect::CheckCharacterLimit(std::int32_t PerLetter) const {
    const TStringList& Lines = TextLines();
    const std::int64_t Letters = Lines.Count() > 0 ? FirstLine().size() : 0;
    // The block's texts and its sprite, the font, the result sprite and a
    // composite around it.
    const std::int64_t Own = Lines.Count() + (Lines.Count() > 1 ? 1 : 0) + 3;
    const std::int64_t Characters = Letters * PerLetter + Own;
    if (Characters > kMaxCharacters)
        throw ELimitError("the text has " + std::to_string(Lines.Count()) + " lines and " +
                          std::to_string(Letters) +
                          " letters in its first line; the effect would need " +
                          std::to_string(Characters) + " characters, more than the " +
                          std::to_string(kMaxCharacters) + " an SWF file holds");
}

TFlashVisualObject* TBaseTextEffect::MakeStaticText(TGPSizeF& Size) {
    if (FParam.Text.empty()) {
        Size = MakeSize(0, 0);
        return GetMovie()->AddSprite(nullptr);
    }
    CheckCharacterLimit(0);
    TFlashFont* Font = AddFlashFont();
    const TStringList& Lines = TextLines();
    const WideString First = AnsiToWide(Padded(Lines[0])); // raises for a text with no line
    const int N = Lines.Count();

    const TPoint E0 = Font->GetTextExtentPointW(First);
    Size.Width = static_cast<float>(TwipsToPixels(E0.X));
    Size.Height = static_cast<float>(TwipsToPixels(E0.Y));
    const double H = Size.Height; // the stored 32-bit height places the lines
    if (FTextHeight == 0)
        FTextHeight = TwipsToPixels(E0.Y);

    const recRGBA Color = SWFRGBA(FParam.Font.Color, 255);
    TFlashText* T0 = MarkPadded(GetMovie()->AddTextW(First, Color, Font, 0.0, -(N * H) / 2, 2));
    if (N == 1)
        return T0;

    TFlashSprite* Block = GetMovie()->AddSprite(nullptr);
    Block->PlaceObject(T0, static_cast<std::uint16_t>(Block->MaxDepth() + 1));
    for (int I = 1; I < N; ++I) {
        TFlashText* Line = MarkPadded(GetMovie()->AddTextW(AnsiToWide(Padded(Lines[I])), Color,
                                                           Font, 0.0, I * H - N * H / 2, 2));
        Size.Width =
            std::max(Size.Width, static_cast<float>(TwipsToPixels(Line->GetTextExtentPoint().X)));
        Block->PlaceObject(Line, static_cast<std::uint16_t>(Block->MaxDepth() + 1));
    }
    Size.Height = static_cast<float>(N * H);
    // No frame is shown: the placements are the block's whole content.
    return Block;
}

const TStringList& TBaseTextEffect::TextLines() const {
    if (!FLines) {
        TStringList Lines;
        Lines.SetText(WideToAnsi(FParam.Text));
        FLines = std::move(Lines);
    }
    return *FLines;
}

const WideString& TBaseTextEffect::FirstLine() const {
    if (!FFirstLine)
        FFirstLine = AnsiToWide(TextLines()[0]);
    return *FFirstLine;
}

void TBaseTextEffect::MakeLetters(bool WithWidths) { LayOutLetters(WithWidths, false); }

void TBaseTextEffect::MakeLetters2(bool WithWidths) { LayOutLetters(WithWidths, true); }

void TBaseTextEffect::LayOutLetters(bool WithWidths, bool BottomOrigin) {
    // Raises for an empty text: nothing changed yet.
    const WideString& Line = FirstLine();
    // A first line without characters (the text begins with a line break)
    // gives the empty layout: no letters and FLetterCount 0. The letter
    // effects then run without letters.
    const std::size_t Count = Line.size();
    FLetters.assign(Count, nullptr);
    FLetterPos.assign(Count, 0.0);
    if (WithWidths)
        FLetterWidths.assign(Count, 0.0);

    TFlashFont* Font = AddFlashFont();
    const WideString Pad = AnsiToWide(Space(2));
    const TPoint PadExtent = Font->GetTextExtentPointW(Pad);
    // Kept in extended precision: each position is rounded once, when stored.
    const long double Margin = TwipsToPixels<long double>(PadExtent.X);
    if (FTextHeight == 0)
        FTextHeight = TwipsToPixels(PadExtent.Y);
    if (Count > 0)
        FLetterPos[0] = static_cast<double>(Margin);

    // The width of every prefix of the line, as measuring each would give it.
    const std::vector<std::int32_t> Prefixes = Font->PrefixWidths(Line);
    const recRGBA Color = SWFRGBA(FParam.Font.Color, 255);
    // A letter's text and width depend on its code unit alone: each is worked
    // out once for every distinct unit of the line (found by the unit itself
    // below 128, through a map above).
    struct TLetterShape {
        WideString Text;
        double Width = 0;
    };
    std::vector<TLetterShape> Shapes;
    Shapes.reserve(Count); // at most one per letter
    std::array<std::int32_t, 128> AsciiShapes;
    AsciiShapes.fill(-1);
    std::unordered_map<char16_t, std::int32_t> OtherShapes;
    for (std::size_t I = 0; I < Count; ++I) {
        const char16_t Unit = Line[I];
        std::int32_t& Known =
            Unit < 128 ? AsciiShapes[Unit] : OtherShapes.try_emplace(Unit, -1).first->second;
        if (Known < 0) {
            Known = static_cast<std::int32_t>(Shapes.size());
            TLetterShape& Shape = Shapes.emplace_back();
            // The letter as the 8-bit text gives it back, then the padding;
            // below 128 a unit passes both ways unchanged.
            Shape.Text = Unit < 128 ? WideString(1, Unit) + Pad
                                    : AnsiToWide(WideToAnsi(Line.substr(I, 1)) + Space(2));
            if (WithWidths)
                Shape.Width = TwipsToPixels(Font->GetTextExtentPointW(Line.substr(I, 1)).X);
        }
        const TLetterShape& Shape = Shapes[static_cast<std::size_t>(Known)];
        const WideString& Letter = Shape.Text;
        FLetters[I] = BottomOrigin ? GetMovie()->AddTextW(Letter, Color, Font, 0.0, -FTextHeight, 0)
                                   : GetMovie()->AddTextW(Letter, Color, Font, TPoint{0, 0}, 0);
        // The blanks after the letter pad it: no bar runs on under the next letters.
        FLetters[I]->SetPadding(0, Pad.size());
        // Each position is the width of the whole prefix, rounded once, so
        // rounding never accumulates over the line.
        if (I + 1 < Count)
            FLetterPos[I + 1] =
                static_cast<double>(TwipsToPixels<long double>(Prefixes[I + 1]) + Margin);
        if (WithWidths)
            FLetterWidths[I] = Shape.Width;
    }
    FLetterCount = static_cast<std::int32_t>(FLetters.size());
}

} // namespace kirotext
