// Bytes of a fuzz input taken apart into the values of a request. Past the
// end every value reads as zero, so any input, even an empty one, decodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace kirotext::fuzz {

class TFuzzInput {
public:
    TFuzzInput(const std::uint8_t* Data, std::size_t Size) : FData(Data), FSize(Size) {}

    std::uint8_t U8() { return FPos < FSize ? FData[FPos++] : 0; }
    std::uint16_t U16() { return static_cast<std::uint16_t>(U8() | (U8() << 8)); }
    std::uint32_t U32() { return U16() | (static_cast<std::uint32_t>(U16()) << 16); }
    double Raw64() {
        const std::uint64_t Bits = U32() | (static_cast<std::uint64_t>(U32()) << 32);
        double D;
        std::memcpy(&D, &Bits, sizeof D);
        return D;
    }
    // One of the N values of Table, or (for a selector past the table) what
    // Raw gives: the table keeps the interesting values likely.
    template <class T, std::size_t N, class TRaw> T Pick(const T (&Table)[N], TRaw&& Raw) {
        const std::uint8_t Selector = U8();
        return Selector < N ? Table[Selector] : Selector < 0xF0 ? Table[Selector % N] : Raw();
    }
    std::size_t Left() const { return FSize - FPos; }

private:
    const std::uint8_t* FData;
    std::size_t FSize;
    std::size_t FPos = 0;
};

} // namespace kirotext::fuzz
