/*
 * Runs the base text effect on small movies and reads back what it built. A fixture supplies the
 * movie and the parameters, an effect made from those parameters adds its font, texts and sprites
 * to that movie, and the checks then look at objects, placements, sizes and alphas. Two pieces of
 * state link the operations: the font, added on first need, and the line height, which the first
 * measuring operation caches for later ones. The later tests swap in a synthetic font source
 * before the effect first needs its font, so that positions can be worked out by hand and the
 * measured strings listed.
 */
#include "EffectTestSupport.h"

using namespace kirotext;
using namespace kirotext::testing;

TEST(FrameCounts, RoundTheExtendedProductHalfToEven) {
    struct Case {
        double FPS;
        double Seconds;
        std::int32_t Frames;
    };
    // The first row holds exact products: 12 x 0.125 = 1.5 goes to 2 and 12 x 0.375 = 4.5 to 4,
    // both to the even neighbour. The second row needs extended precision. The double nearest 0.1
    // lies just above it, so 25 x 0.1 is just over 2.5 and gives 3; the double nearest 0.3 lies
    // just below, so 7.49... gives 7. A product rounded to a double first would be exactly 2.5 or
    // 7.5 and give 2 or 8.
    const std::vector<Case> Cases = {
        {12, 0.125, 2}, {12, 0.375, 4}, {12, 0, 0},    {12, -0.5, -6},
        {25, 0.1, 3},   {25, 0.3, 7},   {25, 0.7, 17}, {25, 0.9, 23},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(::testing::Message() << C.FPS << " fps, " << C.Seconds << " s");
        EffectFixture F(u"x", C.FPS);
        // The same length goes into all three periods, so a count function that read or rounded
        // its own period differently would show up.
        F.Param.InTime = C.Seconds;
        F.Param.HoldTime = C.Seconds;
        F.Param.OutTime = C.Seconds;
        TBaseTextEffect E(F.Param);
        EXPECT_EQ(E.GetFrameCount1(), C.Frames);
        EXPECT_EQ(E.GetFrameCount2(), C.Frames);
        EXPECT_EQ(E.GetFrameCount3(), C.Frames);
    }
}

namespace {

// Gives the tests access to the line-height cache.
class TProbe : public TTextEffectObject {
public:
    using TTextEffectObject::TTextEffectObject;
    // Overwrites the cached height with a value no measurement would give, so that a test can tell
    // an operation that reads the cache from one that measures again.
    void PresetTextHeight(double H) { FTextHeight = H; }
};

// Extents are in twips, 20 to the pixel, while the effect keeps its line height in pixels. The
// letter doesn't matter, since the height belongs to the font and not to the string.
double LineHeight(TFlashFont* Font) { return Font->GetTextExtentPointW(u"A").Y / 20.0; }

// Gives the text of the exception that Fn throws, or an empty string when it throws nothing, so a
// search for words in the result also fails when no error came.
std::string Message(const std::function<void()>& Fn) {
    try {
        Fn();
    } catch (const std::exception& E) {
        return E.what();
    }
    return "";
}

} // namespace

TEST(FrameCounts, ADurationWithoutAFrameCountIsAnError) {
    // NaN and infinity have no frame count at all; 1e12 seconds is finite, but at 12 fps it would
    // be 1.2e13 frames, beyond a 32-bit count.
    for (double Bad : {std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::infinity(), 1e12}) {
        EffectFixture F(u"x");
        F.Param.HoldTime = Bad;
        // Construction accepts the bad time. The error comes only when the count of that period is
        // asked for, and the entry period still answers.
        TBaseTextEffect E(F.Param);
        EXPECT_EQ(E.GetFrameCount1(), 0);
        EXPECT_NE(Message([&] { E.GetFrameCount2(); }).find("the hold time"), std::string::npos);
    }
}

TEST(EffectFont, IsAddedOnceAndFollowsTheStyle) {
    EffectFixture F(u"Hello");
    TBaseTextEffect E(F.Param);
    TFlashFont* Font = E.AddFlashFont();
    // A second call must hand back the same font object; another one would put a duplicate font
    // into the movie.
    EXPECT_EQ(E.AddFlashFont(), Font);
    EXPECT_EQ(F.Movie->FontCount(), 1u);
    EXPECT_EQ(Font->SizePoints(), 20);

    EffectFixture Bold(u"Hello");
    Bold.Param.Font.Bold = true;
    Bold.Param.Font.Underline = true;
    TBaseTextEffect B(Bold.Param);
    EXPECT_TRUE(B.AddFlashFont()->Bold());
    EXPECT_TRUE(B.AddFlashFont()->Underline());
    EXPECT_FALSE(B.AddFlashFont()->Italic());
    // The flags alone would not prove that the bold face is used for measuring, so the width of
    // the same word must differ too.
    EXPECT_NE(B.AddFlashFont()->GetTextExtentPointW(u"Hello").X,
              Font->GetTextExtentPointW(u"Hello").X);
}

TEST(LineHeight, IsMeasuredOnceByWhicheverOperationRunsFirst) {
    EffectFixture F(u"Hello");
    TProbe E(F.Param);
    const double H = E.GetTextH();
    EXPECT_EQ(H, LineHeight(E.FlashFont()));
    // From here the cache says 99 while the font still measures H, so each result below shows
    // which of the two it came from.
    E.PresetTextHeight(99);
    EXPECT_EQ(E.GetTextH(), 99);
    TGPSizeF Size;
    E.MakeStaticText(Size);
    EXPECT_EQ(Size.Height, static_cast<float>(H)); // the block uses its own measurement
    EXPECT_EQ(E.TextHeight(), 99);                 // and leaves the cache alone
    E.MakeLetters2(false);
    // The bottom-aligned letters take their Y from the cached height, hence -99 and not -H.
    EXPECT_EQ(E.Letters()[0]->Y(), -99.0);

    // Each pass starts with a new object whose height is not yet measured, and a different
    // operation has to fill the cache with the same H.
    for (int Op = 0; Op < 3; ++Op) {
        TProbe Fresh(F.Param);
        TGPSizeF S;
        if (Op == 0)
            Fresh.CalStaticTextSize();
        else if (Op == 1)
            Fresh.MakeStaticText(S);
        else
            Fresh.MakeLetters(false);
        EXPECT_EQ(Fresh.TextHeight(), H) << "operation " << Op;
    }
}

TEST(StaticTextSize, MeasuresThePaddedLinesWithoutBuilding) {
    EffectFixture Empty(u"");
    TBaseTextEffect E0(Empty.Param);
    // Empty text returns a zero size before a font is needed: none is added to the movie and the
    // cached height stays 0.
    TGPSizeF S0 = E0.CalStaticTextSize();
    EXPECT_EQ(S0.Width, 0);
    EXPECT_EQ(S0.Height, 0);
    EXPECT_EQ(Empty.Movie->FontCount(), 0u);
    EXPECT_EQ(E0.TextHeight(), 0);

    EffectFixture F(u"ab\r\nlonger line");
    TBaseTextEffect E(F.Param);
    TGPSizeF S = E.CalStaticTextSize();
    TFlashFont* Font = E.FlashFont();
    // The width is that of the widest line with two blanks on each side, here the second line,
    // rounded to the 32-bit float of the size.
    EXPECT_EQ(S.Width, static_cast<float>(Font->GetTextExtentPoint("  longer line  ").X / 20.0));
    EXPECT_EQ(S.Height, static_cast<float>(2 * LineHeight(Font)));
    EXPECT_TRUE(F.Movie->Objects().size() == 1u); // the font only
}

TEST(StaticText, OneLineIsTheTextObjectItself) {
    // A line break at the end opens no further line, so both texts must give the same single
    // padded line.
    for (std::u16string Text : {u"Hello", u"Hello\r\n"}) {
        EffectFixture F(Text);
        TBaseTextEffect E(F.Param);
        TGPSizeF Size;
        auto* T = dynamic_cast<TFlashText*>(E.MakeStaticText(Size));
        ASSERT_NE(T, nullptr);
        const TPoint Extent = E.FlashFont()->GetTextExtentPointW(u"  Hello  ");
        EXPECT_EQ(T->Text(), u"  Hello  ");
        // The blanks on both sides pad the line: they draw no underline.
        EXPECT_EQ(PaddingOf(*T), TPadding(2, 2));
        EXPECT_EQ(T->X(), 0.0);
        // The height is narrowed to 32 bits before it is halved, and Y is minus that half, which
        // puts the middle of the line on the origin. Halving the 64-bit height could differ in the
        // last digits.
        EXPECT_EQ(T->Y(), -static_cast<double>(static_cast<float>(Extent.Y / 20.0)) / 2);
        EXPECT_EQ(T->Alignment(), 2);
        EXPECT_EQ(Size.Width, static_cast<float>(Extent.X / 20.0));
        EXPECT_EQ(Size.Height, static_cast<float>(Extent.Y / 20.0));
    }
}

TEST(StaticText, SeveralLinesStackInABlockSpriteCentredOnItsOrigin) {
    struct Case {
        std::u16string Text;
        std::vector<std::u16string> Lines;
        std::vector<double> TopsInLineHeights;
    };
    const std::vector<Case> Cases = {
        {u"ab\r\ncd", {u"  ab  ", u"  cd  "}, {-1, 0}},
        {u"a\nbb\rc", {u"  a  ", u"  bb  ", u"  c  "}, {-1.5, -0.5, 0.5}},
        {u"\r\nx", {u"    ", u"  x  "}, {-1, 0}},
        {u"one\n\ntwo", {u"  one  ", u"    ", u"  two  "}, {-1.5, -0.5, 0.5}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(WideToUtf8(C.Text));
        EffectFixture F(C.Text);
        TBaseTextEffect E(F.Param);
        TGPSizeF Size;
        auto* Block = dynamic_cast<TFlashSprite*>(E.MakeStaticText(Size));
        ASSERT_NE(Block, nullptr);
        EXPECT_EQ(Block->GetFrameCount(), 0); // content only
        const double H = LineHeight(E.FlashFont());
        TDisplayList Content = Block->DisplayListAt(0);
        ASSERT_EQ(Content.size(), C.Lines.size());
        float Widest = 0;
        for (std::size_t I = 0; I < C.Lines.size(); ++I) {
            // Lines take the depths 1, 2, 3 and so on in text order, so depth I + 1 finds line I.
            const TFlashPlaceObject* P = Content.at(static_cast<std::uint16_t>(I + 1)).Place;
            auto* T = dynamic_cast<TFlashText*>(P->Object());
            ASSERT_NE(T, nullptr);
            EXPECT_EQ(T->Text(), C.Lines[I]);
            // Every line is padded, an empty one too (its four blanks are all padding).
            EXPECT_EQ(PaddingOf(*T), TPadding(2, 2));
            // The tops follow from the 32-bit height stored in Size.
            EXPECT_DOUBLE_EQ(T->Y(), C.TopsInLineHeights[I] * static_cast<float>(H));
            // The line's offset is in the text object's own Y; the placement carries no transform,
            // alpha or replacement.
            EXPECT_FALSE(P->HasTranslate() || P->HasScale() || P->Alpha() || P->RemoveDepth());
            Widest = std::max(Widest, static_cast<float>(T->GetTextExtentPoint().X / 20.0));
        }
        EXPECT_EQ(Size.Width, Widest);
        // n times the first line's height as the 32-bit size holds it
        const double H32 = static_cast<float>(H);
        // The product is formed in 64 bits from the already narrowed height and narrowed once
        // more, so the expected value has to take the same steps to be equal exactly.
        EXPECT_EQ(Size.Height, static_cast<float>(C.Lines.size() * H32));
    }
}

TEST(StaticText, EmptyTextIsAnEmptySpriteAndATextWithoutLinesFails) {
    EffectFixture F(u"");
    TBaseTextEffect E(F.Param);
    // Starts at 5 x 5 so that the zeros below prove the size was written and not merely left
    // alone.
    TGPSizeF Size{5, 5};
    auto* S = dynamic_cast<TFlashSprite*>(E.MakeStaticText(Size));
    ASSERT_NE(S, nullptr);
    EXPECT_TRUE(S->Blocks().empty() && S->OpenBlock().Records.empty());
    EXPECT_EQ(Size.Width, 0);
    EXPECT_EQ(Size.Height, 0);
    EXPECT_EQ(F.Movie->FontCount(), 0u);

    // The explicit length keeps the leading NUL and the letters after it. Without it the string
    // would end at the NUL and be plain empty text, which takes the empty sprite path above
    // instead of throwing.
    EffectFixture Nul(std::u16string(u"\0abc", 4));
    TBaseTextEffect N(Nul.Param);
    EXPECT_THROW(N.MakeStaticText(Size), EStringListError);
}

TEST(Letters, OneObjectPerCharacterOfTheFirstLinePositionedByPrefix) {
    // At 20 points the prefixes "Hel" and "Hell" plus the margin round
    // differently when the sum is first rounded to a double.
    EffectFixture F(u"Hell o\r\nCDE");
    TBaseTextEffect E(F.Param);
    E.MakeLetters(true);
    TFlashFont* Font = E.FlashFont();
    // Prefix width plus margin is summed in extended precision and rounded
    // once into the 64-bit position.
    const long double Margin = Font->GetTextExtentPointW(u"  ").X / 20.0L;
    // Only the first line becomes letters; the CDE after the break must leave no trace in the
    // count or the positions.
    const std::u16string Line = u"Hell o";
    ASSERT_EQ(E.LetterCount(), 6);
    for (int I = 0; I < 6; ++I) {
        SCOPED_TRACE(I);
        const TFlashText* T = E.Letters()[I];
        EXPECT_EQ(T->Text(), Line.substr(I, 1) + u"  ");
        // The blanks after the letter pad it; the letter, the caller's blank
        // at 4 included, does not.
        EXPECT_EQ(PaddingOf(*T), TPadding(0, 2));
        EXPECT_EQ(T->X(), 0.0);
        EXPECT_EQ(T->Y(), 0.0);
        EXPECT_EQ(T->Alignment(), 0);
        // The first letter stands at the margin itself, and each later one at the width of the
        // letters before it plus the margin. The sum stays in long double until the final cast, as
        // in the effect.
        const long double Pos =
            I == 0 ? Margin : Font->GetTextExtentPointW(Line.substr(0, I)).X / 20.0L + Margin;
        EXPECT_EQ(E.LetterPos()[I], static_cast<double>(Pos));
        EXPECT_EQ(E.LetterWidths()[I], Font->GetTextExtentPointW(Line.substr(I, 1)).X / 20.0);
    }

    // The other variant moves the letters up by one line height and keeps the same positions.
    // Passing false leaves the width list empty.
    TBaseTextEffect Bottom(F.Param);
    Bottom.MakeLetters2(false);
    EXPECT_TRUE(Bottom.LetterWidths().empty());
    EXPECT_EQ(Bottom.Letters()[1]->Y(), -Bottom.TextHeight());
    EXPECT_EQ(Bottom.LetterPos(), E.LetterPos());
}

// Letters of the same code unit share their text and width, found once per
// unit; units below 128, above it and surrogate halves (each alone is no
// character: '?') are told apart however they mix.
TEST(Letters, EachCodeUnitGetsTheTextAndWidthOfItsOwn) {
    struct Case {
        std::u16string Line;
        std::vector<std::u16string> Texts;
    };
    // Repeated units are interleaved with others, so a text kept for one unit would be caught if
    // it were given to another. The emoji is two code units and therefore two letters, each shown
    // as a question mark, next to a real question mark at the end.
    const std::vector<Case> Cases = {
        {u"a\u00E9a\u00E9\u20ACa", {u"a  ", u"\u00E9  ", u"a  ", u"\u00E9  ", u"\u20AC  ", u"a  "}},
        {u"\u00E9\U0001F600a\u00E9?", {u"\u00E9  ", u"?  ", u"?  ", u"a  ", u"\u00E9  ", u"?  "}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(WideToUtf8(C.Line));
        EffectFixture F(C.Line);
        TBaseTextEffect E(F.Param);
        E.MakeLetters(true);
        ASSERT_EQ(E.LetterCount(), static_cast<std::int32_t>(C.Texts.size()));
        for (std::size_t I = 0; I < C.Texts.size(); ++I) {
            SCOPED_TRACE(I);
            EXPECT_EQ(E.Letters()[I]->Text(), C.Texts[I]);
            EXPECT_EQ(E.LetterWidths()[I],
                      E.FlashFont()->GetTextExtentPointW(C.Line.substr(I, 1)).X / 20.0);
        }
    }
}

TEST(Letters, EmptyFirstLineGivesNoLettersAndEmptyTextFails) {
    EffectFixture F(u"\r\nabc");
    TBaseTextEffect E(F.Param);
    // An empty first line is still a line, so this succeeds with no letters; only a text without
    // any line throws.
    E.MakeLetters(true);
    EXPECT_EQ(E.LetterCount(), 0);
    EXPECT_TRUE(E.Letters().empty() && E.LetterPos().empty());

    EffectFixture Empty(u"");
    TBaseTextEffect N(Empty.Param);
    EXPECT_THROW(N.MakeLetters(false), EStringListError);
    EXPECT_EQ(N.LetterCount(), 0);
    // The failure comes before anything is added, so the movie does not even hold a font.
    EXPECT_TRUE(Empty.Movie->Objects().empty());
}

TEST(FadeOut, FallsLinearlyToZeroAboveEverythingInTheSprite) {
    const std::vector<std::vector<int>> Table = {
        {0},
        {128, 0},
        {170, 85, 0},
        {191, 128, 64, 0},
        {212, 170, 128, 85, 42, 0},
        {230, 204, 178, 153, 128, 102, 76, 51, 26, 0},
    };
    for (const auto& Alphas : Table) {
        const int Frames = static_cast<int>(Alphas.size());
        SCOPED_TRACE(Frames);
        EffectFixture F;
        TBaseTextEffect E(F.Param);
        TFlashSprite* S = F.Movie->AddSprite();
        TFlashSprite* Obj = F.Movie->AddSprite();
        // Occupies depth 3, so the fading object has to go to 4, the next depth above what the
        // sprite already holds.
        S->PlaceObject(F.Movie->AddSprite(), 3);
        E.FadeOut(S, Obj, Frames);
        ASSERT_EQ(S->GetFrameCount(), Frames);
        auto Places = PlacesByFrame(*S);
        for (int I = 0; I < Frames; ++I) {
            const TFlashPlaceObject* P = Places[I].back();
            EXPECT_EQ(P->Depth(), 4);
            EXPECT_EQ(P->Object(), Obj);
            EXPECT_EQ(P->Alpha(), Alphas[I]);
            // The first frame puts the object on a free depth; from the second on, the placement
            // must replace the one already there.
            EXPECT_EQ(P->RemoveDepth(), I > 0);
            EXPECT_FALSE(P->HasTranslate() || P->HasScale() || P->HasRotate());
        }
    }
    // Zero or negative lengths do nothing: no frame is shown and no record waits in the open
    // block.
    for (int None : {0, -3}) {
        EffectFixture F;
        TBaseTextEffect E(F.Param);
        TFlashSprite* S = F.Movie->AddSprite();
        E.FadeOut(S, S, None);
        EXPECT_EQ(S->GetFrameCount(), 0);
        EXPECT_TRUE(S->OpenBlock().Records.empty());
    }
}

#include "../platform/SyntheticFont.h"

namespace {

// At 20 points one font unit of the synthetic face is one twip: a blank is
// 100, so Space(2) is 200; H 160, i 60, t 80; lines are 300 + 100 = 400 high.
std::shared_ptr<kirotext::testing::TSyntheticFace> WorkedFace() {
    // The 400 units of the em match 20 points, which are 400 twips. The face also records the
    // strings it measures, so each test makes its own to start with an empty record.
    return std::make_shared<kirotext::testing::TSyntheticFace>(
        std::map<char32_t, int>{{U' ', 100}, {U'H', 160}, {U'i', 60}, {U't', 80}}, 400, 300, 100);
}

} // namespace

TEST(Letters, WorkedLayoutSumsThePrefixesAndNeverMeasuresTheWholeLine) {
    auto Face = WorkedFace();
    EffectFixture F(u"Hit");
    F.Movie->SetFontSource(std::make_shared<kirotext::testing::TSyntheticFontSource>(Face));
    TBaseTextEffect E(F.Param);
    E.MakeLetters(true);
    // In twips the margin is 200, then 200 + 160 = 360 after H and 360 + 60 = 420 after i; divided
    // by 20 these are 10, 18 and 21.
    EXPECT_EQ(E.LetterPos(), (std::vector<double>{10, 18, 21}));
    EXPECT_EQ(E.LetterWidths(), (std::vector<double>{8, 3, 4}));
    EXPECT_EQ(E.TextHeight(), 20);
    // The margin and each letter alone; the prefixes come from one running sum.
    EXPECT_EQ(Face->Measured(), (std::vector<std::u32string>{U"  ", U"H", U"i", U"t"}));
}

TEST(StaticText, SyntheticBlockPositionsAndSize) {
    auto Face = WorkedFace();
    EffectFixture F(u"Hi\r\ntitt\r\nH");
    F.Movie->SetFontSource(std::make_shared<kirotext::testing::TSyntheticFontSource>(Face));
    TBaseTextEffect E(F.Param);
    TGPSizeF Size;
    auto* Block = dynamic_cast<TFlashSprite*>(E.MakeStaticText(Size));
    ASSERT_NE(Block, nullptr);
    // Widest padded line "  titt  ": 400 + 60 + 240 = 700 twips = 35 px; 3 lines of 20 px.
    EXPECT_EQ(Size.Width, 35);
    EXPECT_EQ(Size.Height, 60);
    TDisplayList Lines = Block->DisplayListAt(0);
    // The block is 60 px high around its origin, so the first top is at -30 and the others follow
    // 20 px apart.
    const std::vector<double> Tops = {-30, -10, 10};
    for (std::uint16_t D = 1; D <= 3; ++D)
        EXPECT_EQ(static_cast<const TFlashText*>(Lines.at(D).Place->Object())->Y(), Tops[D - 1]);
    // A second effect that has built nothing must reach the same size by measuring alone.
    TBaseTextEffect Cal(F.Param);
    TGPSizeF C = Cal.CalStaticTextSize();
    EXPECT_EQ(C.Width, 35);
    EXPECT_EQ(C.Height, 60);
}

TEST(StaticText, OneLineBlockMeasuresAsCalStaticTextSize) {
    // The last text has blanks of its own, which must count the same way in both operations next
    // to the padding.
    for (std::u16string Text : {u"Hello, world", u"W", u"  spaced  "}) {
        EffectFixture F(Text);
        TBaseTextEffect Built(F.Param), Measured(F.Param);
        TGPSizeF Size;
        Built.MakeStaticText(Size);
        const TGPSizeF Cal = Measured.CalStaticTextSize();
        EXPECT_EQ(Size.Width, Cal.Width) << WideToUtf8(Text);
        EXPECT_EQ(Size.Height, Cal.Height) << WideToUtf8(Text);
    }
}

TEST(LineHeight, EachOperationMeasuresItsOwnStringAndFillsTheCache) {
    // Which strings each operation measures on a fresh object, and that a
    // GetTextH after it measures nothing more.
    struct Case {
        const char* Name;
        std::function<void(TBaseTextEffect&)> Run;
        std::vector<std::u32string> Measured;
    };
    // Each operation takes the height from a string it measures anyway, and GetTextH alone needs a
    // string of its own. The height is 20 px in each case, since ascent plus descent is 300 + 100
    // = 400 twips whatever the string.
    const std::vector<Case> Cases = {
        {"GetTextH", [](TBaseTextEffect& E) { E.GetTextH(); }, {U"A"}},
        {"CalStaticTextSize",
         [](TBaseTextEffect& E) { E.CalStaticTextSize(); },
         {U"  Hi  ", U"  tit  "}}, // the last padded line is measured last
        {"MakeStaticText",
         [](TBaseTextEffect& E) {
             TGPSizeF Size;
             E.MakeStaticText(Size);
         },
         {U"  Hi  ", U"  tit  "}}, // the first with the font, the second by its text object
        {"MakeLetters", [](TBaseTextEffect& E) { E.MakeLetters(false); }, {U"  "}},
        {"MakeLetters2", [](TBaseTextEffect& E) { E.MakeLetters2(false); }, {U"  "}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        // A new face for each case, because its record of measured strings would otherwise carry
        // over into the next comparison.
        auto Face = WorkedFace();
        EffectFixture F(u"Hi\r\ntit");
        F.Movie->SetFontSource(std::make_shared<kirotext::testing::TSyntheticFontSource>(Face));
        TBaseTextEffect E(F.Param);
        C.Run(E);
        EXPECT_EQ(Face->Measured(), C.Measured);
        EXPECT_EQ(E.TextHeight(), 20);
        EXPECT_EQ(E.GetTextH(), 20);
        EXPECT_EQ(Face->Measured(), C.Measured); // the cached height is returned
    }
}

TEST(FadeOut, TheFreeDepthWrapsInSixteenBits) {
    EffectFixture F;
    TBaseTextEffect E(F.Param);
    TFlashSprite* S = F.Movie->AddSprite();
    // Takes the highest 16-bit depth, so the next one, 65536, wraps to 0.
    S->PlaceObject(F.Movie->AddSprite(), 65535);
    TFlashSprite* Obj = F.Movie->AddSprite();
    E.FadeOut(S, Obj, 2);
    for (const auto& Places : PlacesByFrame(*S)) {
        ASSERT_FALSE(Places.empty());
        // The fading object is looked up as the last placement of each frame, since at depth 0 it
        // can't be found by being topmost.
        EXPECT_EQ(Places.back()->Object(), Obj);
        EXPECT_EQ(Places.back()->Depth(), 0);
    }
}
