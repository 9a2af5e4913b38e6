#include "kirotext/KiroRtl.h"
#include "kirotext/PolFunction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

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

// The rounding the library used before, with the floating-point environment
// saved and restored around every call: the reference for the fast one.
std::optional<std::int64_t> ReferenceRound(long double X) {
    const long double R = std::nearbyintl(X);
    if (!std::isfinite(R) || R < -0x1p63L || R >= 0x1p63L)
        return std::nullopt;
    return static_cast<std::int64_t>(R);
}

TEST(RoundHalfEven, AgreesWithTheEnvironmentSavingRoundingOnTiesNegativesAndHugeValues) {
    std::vector<long double> Values = {
        0.0L,
        -0.0L,
        0.49999999999999999997L,
        -2.5L,
        -3.5L,
        1e-4000L,
        -1e-4000L,
        0x1p52L + 0.5L,
        0x1p53L - 1.0L, // around 2^53, beyond which whole numbers have no exact double
        0x1p53L - 0.5L,
        0x1p53L + 1.0L,
        -0x1p53L - 1.0L,
        0x1p53L + 1.5L,
        -0x1p60L - 0.5L,
        0x1p62L + 0.5L, // a tie where the 64-bit mantissa still holds halves
        0x1p62L + 1.5L,
        -0x1p62L - 2.5L,
        0x1p63L - 1.0L,  // the largest value that fits (2^63 - 1 has no exact double)
        0x1p63L - 0.5L,  // a tie that goes to the even 2^63, which does not fit
        -0x1p63L,        // the smallest value that fits
        -0x1p63L + 0.5L, // a tie that goes to the even -2^63
        -0x1p63L - 1.0L,
        0x1p63L,
        1e30L,
        -1e30L,
        std::numeric_limits<long double>::max(),
        std::numeric_limits<long double>::lowest(),
        std::numeric_limits<long double>::quiet_NaN(),
        std::numeric_limits<long double>::infinity(),
        -std::numeric_limits<long double>::infinity()};
    // The halves around 2^Exp, of both signs, and their two neighbours.
    for (int Exp = 0; Exp <= 62; Exp += 2)
        for (int K = -20; K <= 20; ++K)
            for (long double Sign : {1.0L, -1.0L}) {
                const long double V = Sign * (std::ldexp(1.0L, Exp) + K / 2.0L);
                Values.push_back(V);
                Values.push_back(std::nextafter(V, 0x1p70L));
                Values.push_back(std::nextafter(V, -0x1p70L));
            }
    for (long double V : Values) {
        SCOPED_TRACE(::testing::Message() << std::hexfloat << V);
        const std::optional<std::int64_t> Want = ReferenceRound(V);
        if (Want)
            EXPECT_EQ(RoundHalfEven(V), *Want);
        else
            EXPECT_THROW(RoundHalfEven(V), Exception);
    }
    EXPECT_EQ(RoundHalfEven(-0x1p63L + 0.5L), std::numeric_limits<std::int64_t>::min());
    EXPECT_THROW(RoundHalfEven(0x1p63L - 0.5L), Exception);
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
