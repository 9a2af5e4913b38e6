// Run-time services the library builds on: the general exception class, the
// string list that splits text into lines, the font object an SWF font is made
// from, the 8-bit code page, case-insensitive comparison and rounding.
#pragma once

#include <cmath>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#pragma GCC visibility push(default) // the public API: exported from the shared library
namespace kirotext {

// The general exception class: every error the library raises carries a message.
class Exception : public std::exception {
public:
    explicit Exception(std::string Message) : FMessage(std::move(Message)) {}
    const char* what() const noexcept override { return FMessage.c_str(); }
    const std::string& Message() const noexcept { return FMessage; }

private:
    std::string FMessage;
};

// Raised where a request goes beyond what an SWF file can hold (more frames in
// a timeline, more characters in a movie, a text wider than its fields): such
// a movie could never be saved, so it is refused before the work is done.
class ELimitError : public Exception {
public:
    using Exception::Exception;
};

// A timeline, or a phase of one, would have more than 65535 frames.
class EFrameLimitError : public ELimitError {
public:
    using ELimitError::ELimitError;
};

// Raised by TStringList for an index outside its lines.
class EStringListError : public Exception {
public:
    using Exception::Exception;
};

// The system's 8-bit code page (UTF-8) and UTF-16. Text of the Basic
// Multilingual Plane passes both ways unchanged; an unpaired surrogate becomes
// '?', and bytes that are not UTF-8 become U+FFFD.
std::string WideToAnsi(const std::u16string& Text);
std::u16string AnsiToWide(const std::string& Text);
std::u16string Utf8ToWide(const std::string& Text);
std::string WideToUtf8(const std::u16string& Text);

// True when A and B have the same length and are equal once the letters a..z are
// folded onto A..Z. No other folding, no trimming, independent of the locale.
bool SameText(const std::string& A, const std::string& B);

// Raises the Exception of RoundHalfEven for a value that is not a finite 64-bit number.
[[noreturn]] void RaiseNotRoundable();

// Rounds to the nearest integer, halves to the even neighbour, in extended
// precision. Raises Exception when X is not finite or does not fit 64 bits.
// The hardware's rounding instruction in the default rounding mode (nearest,
// ties to even), which the library never changes.
inline std::int64_t RoundHalfEven(long double X) {
    const long double R = std::rintl(X);
    // A whole number below 2^53 passes through a double exactly, and the
    // double's conversion needs no switch of the x87 rounding mode, as the
    // truncating conversion of an extended value does (a switch that costs
    // more than the rounding itself).
    if (std::fabs(R) < 0x1p53L)
        return static_cast<std::int64_t>(static_cast<double>(R));
    // NaN fails both comparisons; 2^63 itself does not fit.
    if (!(R >= -0x1p63L && R < 0x1p63L))
        RaiseNotRoundable();
    return static_cast<std::int64_t>(R);
}

// An 8-bit string list whose text is split into lines: a line ends at CR, at LF
// or at the pair CR LF; a break at the very end opens no further line; a NUL
// character ends the text.
class TStringList {
public:
    void SetText(const std::string& Text);
    int Count() const { return static_cast<int>(FLines.size()); }
    // Raises EStringListError "List index out of bounds (I)" outside 0..Count-1.
    const std::string& Get(int Index) const;
    const std::string& operator[](int Index) const { return Get(Index); }

private:
    std::vector<std::string> FLines;
};

// Font styles; the members 0..3 are bold, italic, underline and strike-out.
enum class TFontStyle : std::uint8_t { fsBold = 0, fsItalic = 1, fsUnderline = 2, fsStrikeOut = 3 };

class TFontStyles {
public:
    void Include(TFontStyle S) { FBits |= static_cast<std::uint8_t>(1u << static_cast<int>(S)); }
    bool Contains(TFontStyle S) const { return (FBits >> static_cast<int>(S)) & 1u; }
    bool Empty() const { return FBits == 0; }

private:
    std::uint8_t FBits = 0;
};

using TColor = std::uint32_t; // red in the low byte, then green, then blue

// A font description: the input from which an SWF font is made.
class TFont {
public:
    std::string Name = "DejaVu Sans"; // 8-bit face name
    std::int32_t Size = 8;            // points
    TColor Color = 0;
    TFontStyles Style;
    std::uint8_t Charset = 1; // DEFAULT_CHARSET
    std::uint8_t Pitch = 0;   // default pitch
};

} // namespace kirotext
#pragma GCC visibility pop
