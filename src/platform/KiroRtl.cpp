/*
 * Converts text between UTF-8 and UTF-16, compares strings without regard to ASCII case and splits
 * text into lines. Malformed input does not stop a conversion: a replacement character takes its
 * place, so damaged text does not survive a round trip. The line list is filled by SetText, which
 * drops the earlier lines, and then read by zero-based index through Get.
 */
#include "kirotext/KiroRtl.h"

#include <cmath>
#include <limits>

namespace kirotext {

// The system's 8-bit code page is UTF-8, as on Linux. Every conversion between
// it and UTF-16 goes through the two functions below, so another code page
// could be chosen in this one place.

std::string WideToAnsi(const std::u16string& Text) { return WideToUtf8(Text); }

std::u16string AnsiToWide(const std::string& Text) { return Utf8ToWide(Text); }

std::u16string Utf8ToWide(const std::string& Text) {
    std::u16string Out;
    std::size_t I = 0;
    const std::size_t N = Text.size();
    auto Byte = [&](std::size_t K) { return static_cast<unsigned char>(Text[K]); };
    while (I < N) {
        unsigned char B = Byte(I);
        char32_t C;
        int More;
        if (B < 0x80) {
            C = B;
            More = 0;
        } else if ((B & 0xE0) == 0xC0) {
            C = B & 0x1F;
            More = 1;
        } else if ((B & 0xF0) == 0xE0) {
            C = B & 0x0F;
            More = 2;
        } else if ((B & 0xF8) == 0xF0) {
            C = B & 0x07;
            More = 3;
        } else {
            Out += u'\uFFFD';
            ++I;
            continue;
        }
        bool Ok = true;
        // The bounds test comes before the read, so a sequence cut off by the end of the text
        // fails here instead of reading past it.
        for (int K = 1; Ok && K <= More; ++K) {
            if (I + K >= N || (Byte(I + K) & 0xC0) != 0x80)
                Ok = false;
            else
                C = (C << 6) | (Byte(I + K) & 0x3F);
        }
        // Smallest value allowed for each count of continuation bytes. The bytes C0 80 decode to
        // 0, below 0x80, so this overlong form is refused.
        static constexpr char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
        if (!Ok || C < kMin[More] || C > 0x10FFFF || (C >= 0xD800 && C <= 0xDFFF)) {
            Out += u'\uFFFD';
            // Only the lead byte is skipped, so decoding resumes at the very next byte: a
            // truncated E2 82 gives two U+FFFD, and a valid character after a bad lead byte is
            // kept.
            ++I;
            continue;
        }
        I += More + 1;
        if (C >= 0x10000) {
            // U+1F600 leaves 0xF600 here: the upper ten bits, 0x3D, give D83D and the lower ten,
            // 0x200, give DE00.
            C -= 0x10000;
            Out += static_cast<char16_t>(0xD800 + (C >> 10));
            Out += static_cast<char16_t>(0xDC00 + (C & 0x3FF));
        } else {
            Out += static_cast<char16_t>(C);
        }
    }
    return Out;
}

std::string WideToUtf8(const std::u16string& Text) {
    std::string Out;
    for (std::size_t I = 0; I < Text.size(); ++I) {
        char32_t C = Text[I];
        if (C >= 0xD800 && C <= 0xDBFF && I + 1 < Text.size() && Text[I + 1] >= 0xDC00 &&
            Text[I + 1] <= 0xDFFF) {
            C = 0x10000 + ((C - 0xD800) << 10) + (Text[I + 1] - 0xDC00);
            ++I;
        } else if (C >= 0xD800 && C <= 0xDFFF) {
            C = '?'; // an unpaired surrogate is no character
        }
        if (C < 0x80) {
            Out += static_cast<char>(C);
        } else if (C < 0x800) {
            Out += static_cast<char>(0xC0 | (C >> 6));
            Out += static_cast<char>(0x80 | (C & 0x3F));
        } else if (C < 0x10000) {
            Out += static_cast<char>(0xE0 | (C >> 12));
            Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
            Out += static_cast<char>(0x80 | (C & 0x3F));
        } else {
            Out += static_cast<char>(0xF0 | (C >> 18));
            Out += static_cast<char>(0x80 | ((C >> 12) & 0x3F));
            Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
            Out += static_cast<char>(0x80 | (C & 0x3F));
        }
    }
    return Out;
}

bool SameText(const std::string& A, const std::string& B) {
    if (A.size() != B.size())
        return false;
    // Only a to z are folded, so bytes of multi-byte UTF-8 characters must match exactly. Folding
    // keeps the length, which is why unequal sizes can be refused first.
    auto Fold = [](char C) { return (C >= 'a' && C <= 'z') ? static_cast<char>(C - 32) : C; };
    for (std::size_t I = 0; I < A.size(); ++I)
        if (Fold(A[I]) != Fold(B[I]))
            return false;
    return true;
}

void RaiseNotRoundable() {
    throw Exception("cannot round a value that is not a finite 64-bit number");
}

void TStringList::SetText(const std::string& Text) {
    FLines.clear();
    // The text ends at its first NUL, if it has one; what follows is ignored.
    std::size_t End = Text.find('\0');
    if (End == std::string::npos)
        End = Text.size();
    std::size_t I = 0;
    while (I < End) {
        std::size_t Start = I;
        while (I < End && Text[I] != '\r' && Text[I] != '\n')
            ++I;
        // A break ends a line rather than starting one: "a\n" gives one line, "a\n\nb" gives three
        // with an empty one in the middle, and empty text gives none.
        FLines.push_back(Text.substr(Start, I - Start));
        // CR LF is one break; LF CR is two.
        if (I < End && Text[I] == '\r') {
            ++I;
            if (I < End && Text[I] == '\n')
                ++I;
        } else if (I < End) {
            ++I;
        }
    }
}

const std::string& TStringList::Get(int Index) const {
    if (Index < 0 || Index >= Count())
        throw EStringListError("List index out of bounds (" + std::to_string(Index) + ")");
    // The reference points into the list, so it must not be used after the next SetText.
    return FLines[static_cast<std::size_t>(Index)];
}

} // namespace kirotext
