#include "kirotext/KiroRtl.h"
#include "kirotext/PolFunction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kirotext;
using namespace std::string_literals;

TEST(StringList, SplitsLinesAtCrLfAndTheirPair) {
    struct Case {
        std::string Text;
        std::vector<std::string> Lines;
    };
    const std::vector<Case> Cases = {
        {"", {}},
        {"one", {"one"}},
        {"one\r\n", {"one"}},       // a final break opens no line
        {"a\r\nb", {"a", "b"}},     // CR LF is one break
        {"a\n\rb", {"a", "", "b"}}, // LF CR is two
        {"a\rb\nc", {"a", "b", "c"}},
        {"\r\nx", {"", "x"}},
        {"\n", {""}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\0b"s, {"a"}}, // NUL ends the text
        {"\0b"s, {}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Text);
        TStringList List;
        List.SetText(C.Text);
        ASSERT_EQ(List.Count(), static_cast<int>(C.Lines.size()));
        for (int I = 0; I < List.Count(); ++I)
            EXPECT_EQ(List[I], C.Lines[I]);
    }
}

TEST(StringList, RaisesItsIndexErrorOutsideItsLines) {
    TStringList List;
    List.SetText("only");
    EXPECT_THROW(List.Get(1), EStringListError);
    EXPECT_THROW(List.Get(-1), EStringListError);
    try {
        TStringList Empty;
        Empty.Get(0);
        FAIL();
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), "List index out of bounds (0)");
    }
}

TEST(CodePage, IsUtf8AndKeepsTheBasicPlaneUnchanged) {
    const std::u16string Basic = u"Abc \u00E9\u20AC\u4E2D\uFFFD";
    EXPECT_EQ(AnsiToWide(WideToAnsi(Basic)), Basic);
    EXPECT_EQ(WideToAnsi(u"h\u00E9"), "h\xC3\xA9");
    EXPECT_EQ(WideToAnsi(u"\U0001F600"), "\xF0\x9F\x98\x80"); // a pair is one character
    EXPECT_EQ(WideToAnsi(std::u16string(1, u'\xD83D')), "?"); // a lone half is none
    EXPECT_EQ(WideToAnsi(std::u16string{u'a', u'\xDE00', u'b'}), "a?b");
    EXPECT_EQ(AnsiToWide("\xFF"), u"\uFFFD");
    EXPECT_EQ(AnsiToWide("\xC3"), u"\uFFFD");                     // cut short
    EXPECT_EQ(AnsiToWide("\xE0\x80\x80"), u"\uFFFD\uFFFD\uFFFD"); // overlong
}

TEST(SameText, FoldsOnlyAsciiLetters) {
    EXPECT_TRUE(SameText("Snap_Piano", "SNAP_piano"));
    EXPECT_FALSE(SameText("Fade", "Fade "));
    EXPECT_FALSE(SameText("\xE0", "\xC0"));
    EXPECT_TRUE(SameText("", ""));
}

TEST(RoundHalfEven, RoundsTiesToEvenAndRejectsWhatIsNotANumber) {
    EXPECT_EQ(RoundHalfEven(0.5L), 0);
    EXPECT_EQ(RoundHalfEven(1.5L), 2);
    EXPECT_EQ(RoundHalfEven(2.5L), 2);
    EXPECT_EQ(RoundHalfEven(-0.5L), 0);
    EXPECT_EQ(RoundHalfEven(-1.5L), -2);
    EXPECT_EQ(RoundHalfEven(2.4999L), 2);
    EXPECT_THROW(RoundHalfEven(std::numeric_limits<long double>::quiet_NaN()), Exception);
    EXPECT_THROW(RoundHalfEven(std::numeric_limits<long double>::infinity()), Exception);
    EXPECT_THROW(RoundHalfEven(1e30L), Exception);
}

TEST(Helpers, SpaceAndStepValue) {
    EXPECT_EQ(Space(2), "  ");
    EXPECT_EQ(Space(0), "");
    // Step Count is exactly ToValue, up and down.
    const double From = 10.0 / 3.0, To = 10.0 / 3.0 - 4 * 7.3;
    EXPECT_EQ(StepValue(From, To, 7, 7), To);
    EXPECT_EQ(StepValue(0.8, 0.0, 3, 3), 0.0);
    EXPECT_DOUBLE_EQ(StepValue(0.8, 2.0, 4, 1), 1.1);
    EXPECT_DOUBLE_EQ(StepValue(2.0, 1.0, 2, 1), 1.5);
}
