// Byte and bit primitives of the SWF format: little-endian integers, bit
// fields written most significant bit first, and the minimal widths of signed
// and unsigned values. Internal to the platform library.
//
// What is checked: every value against the field it goes into (a value that
// does not fit raises Exception, nothing is narrowed). What is not: that a
// record's fields come in the order the format wants; the record writers in
// SwfRecords.h do that.
#pragma once

#include "kirotext/KiroRtl.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace kirotext::swf {

using TBytes = std::vector<std::uint8_t>;

// Bits needed for V as UB[n] (0 for 0).
inline int UBits(std::uint64_t V) { return static_cast<int>(std::bit_width(V)); }

// Bits needed for V as SB[n], sign included (0 for 0, 1 for -1).
inline int SBits(std::int64_t V) {
    if (V == 0)
        return 0;
    const std::uint64_t Magnitude =
        V > 0 ? static_cast<std::uint64_t>(V) : ~static_cast<std::uint64_t>(V);
    return static_cast<int>(std::bit_width(Magnitude)) + 1;
}

// The messages of the checks below, built only when a value is refused.
[[noreturn]] void ThrowOutOfRange(std::int64_t V, std::int64_t Min, std::int64_t Max,
                                  std::string_view What);
[[noreturn]] void ThrowUnsignedBits(int N, std::uint64_t V);
[[noreturn]] void ThrowSignedBits(int N, std::int64_t V);

// V as an integer field of the given range, or Exception naming What.
inline std::int64_t CheckRange(std::int64_t V, std::int64_t Min, std::int64_t Max,
                               std::string_view What) {
    if (V < Min || V > Max) [[unlikely]]
        ThrowOutOfRange(V, Min, Max, What);
    return V;
}

inline std::uint16_t CheckUI16(std::int64_t V, std::string_view What) {
    return static_cast<std::uint16_t>(CheckRange(V, 0, 0xFFFF, What));
}

inline std::int16_t CheckSI16(std::int64_t V, std::string_view What) {
    return static_cast<std::int16_t>(CheckRange(V, -0x8000, 0x7FFF, What));
}

// V as the bits of a UB[N] or SB[N] field, or Exception when it does not fit.
inline std::uint64_t CheckUnsignedBits(int N, std::uint64_t V) {
    if (N < 64 && (V >> N) != 0) [[unlikely]]
        ThrowUnsignedBits(N, V);
    return V;
}

inline std::uint64_t CheckSignedBits(int N, std::int64_t V) {
    if (SBits(V) > N) [[unlikely]]
        ThrowSignedBits(N, V);
    return static_cast<std::uint64_t>(V);
}

inline void PutUI8(TBytes& Out, std::uint8_t V) { Out.push_back(V); }

inline void PutUI16(TBytes& Out, std::uint16_t V) {
    Out.push_back(static_cast<std::uint8_t>(V & 0xFF));
    Out.push_back(static_cast<std::uint8_t>(V >> 8));
}

inline void PutSI16(TBytes& Out, std::int16_t V) { PutUI16(Out, static_cast<std::uint16_t>(V)); }

inline void PutUI32(TBytes& Out, std::uint32_t V) {
    for (int Shift = 0; Shift < 32; Shift += 8)
        Out.push_back(static_cast<std::uint8_t>((V >> Shift) & 0xFF));
}

inline void PutBytes(TBytes& Out, const TBytes& Bytes) {
    Out.insert(Out.end(), Bytes.begin(), Bytes.end());
}

// Bit fields appended to a byte buffer, MSB first, without gaps. Align() (or
// the destructor) closes the run with zero bits up to the next byte.
class TBitWriter {
public:
    explicit TBitWriter(TBytes& Out) : FOut(Out) {}
    ~TBitWriter() { Align(); }
    TBitWriter(const TBitWriter&) = delete;
    TBitWriter& operator=(const TBitWriter&) = delete;

    // UB[N]: V must fit N unsigned bits.
    void UB(int N, std::uint64_t V) { Put(N, CheckUnsignedBits(N, V)); }
    // SB[N] (and FB[N]): V must fit N signed bits.
    void SB(int N, std::int64_t V) { Put(N, CheckSignedBits(N, V)); }
    void Flag(bool B) { Put(1, B ? 1 : 0); }
    void Align() {
        if (FCount > 0) {
            FOut.push_back(static_cast<std::uint8_t>(FBits << (8 - FCount)));
            FBits = 0;
            FCount = 0;
        }
    }

private:
    // The low N bits of V, most significant first: taken in behind the bits
    // still waiting (fewer than 8), each byte written as it fills.
    void Put(int N, std::uint64_t V) {
        if (N > 32) { // the waiting bits and 32 more fit the store
            Put(N - 32, V >> 32);
            N = 32;
        }
        if (N <= 0)
            return;
        FBits = (FBits << N) | (V & ((std::uint64_t{1} << N) - 1));
        FCount += N;
        while (FCount >= 8) {
            FCount -= 8;
            FOut.push_back(static_cast<std::uint8_t>(FBits >> FCount));
        }
    }

    TBytes& FOut;
    std::uint64_t FBits = 0; // the waiting bits are its low FCount bits (above: spent)
    int FCount = 0;
};

// The bit fields of TBitWriter packed into a buffer the caller has sized for
// the record (no capacity checks): a 64-bit accumulator that stores four
// bytes at a time. For the small records written by the thousand (matrices,
// colour transforms, rectangles); the values are checked as TBitWriter
// checks them. Align() closes the run and returns where it ends.
class TBitPacker {
public:
    explicit TBitPacker(std::uint8_t* Out) : FOut(Out) {}
    TBitPacker(const TBitPacker&) = delete;
    TBitPacker& operator=(const TBitPacker&) = delete;

    void UB(int N, std::uint64_t V) { Put(N, CheckUnsignedBits(N, V)); }
    void SB(int N, std::int64_t V) { Put(N, CheckSignedBits(N, V)); }
    void Flag(bool B) { Fit(1, B ? 1 : 0); }
    // The low N bits of V (0 <= N <= 32) where the caller knows the value
    // fits: a width worked out from the values it holds.
    void Fit(int N, std::uint64_t V) {
        // Fewer than 32 bits wait, so 32 more fit the accumulator.
        FBits = (FBits << N) | (V & ((std::uint64_t{1} << N) - 1));
        FCount += N;
        if (FCount >= 32) {
            FCount -= 32;
            const auto Word = static_cast<std::uint32_t>(FBits >> FCount);
            const std::uint32_t BigEndian =
                std::endian::native == std::endian::little ? __builtin_bswap32(Word) : Word;
            std::memcpy(FOut, &BigEndian, 4);
            FOut += 4;
        }
    }
    std::uint8_t* Align() {
        // The waiting bits (fewer than 32) padded with zeros to whole bytes.
        const int Bytes = (FCount + 7) / 8;
        const std::uint64_t Padded = FBits << (8 * Bytes - FCount);
        for (int I = Bytes - 1; I >= 0; --I)
            *FOut++ = static_cast<std::uint8_t>(Padded >> (8 * I));
        FBits = 0;
        FCount = 0;
        return FOut;
    }

    // Align() where the buffer holds 3 bytes beyond the run's end: the
    // waiting bits go out as one word, whose bytes beyond the end are room
    // for what is written next.
    std::uint8_t* AlignInWord() {
        // The waiting bits (fewer than 32) at the top of the word.
        const auto Word = static_cast<std::uint32_t>(FBits << (32 - FCount));
        const std::uint32_t BigEndian =
            std::endian::native == std::endian::little ? __builtin_bswap32(Word) : Word;
        std::memcpy(FOut, &BigEndian, 4);
        FOut += (FCount + 7) / 8;
        FBits = 0;
        FCount = 0;
        return FOut;
    }

private:
    void Put(int N, std::uint64_t V) {
        if (N > 32) {
            Put(N - 32, V >> 32);
            N = 32;
        }
        if (N > 0)
            Fit(N, V);
    }

    std::uint8_t* FOut;
    std::uint64_t FBits = 0; // the waiting bits are its low FCount bits
    int FCount = 0;
};

// A byte buffer written through a raw cursor, for the small records written
// by the thousand: Room(N) gives where the next N bytes go (the buffer grows
// ahead of what is written, so most calls only compare two pointers),
// Advance(End) takes what was written up to End. Take() gives the bytes
// written.
class TByteCursor {
public:
    TByteCursor() = default;
    TByteCursor(const TByteCursor&) = delete; // its pointers are into its own buffer
    TByteCursor& operator=(const TByteCursor&) = delete;

    std::uint8_t* Room(std::size_t N) {
        if (static_cast<std::size_t>(FLimit - FEnd) < N) [[unlikely]]
            Grow(std::max(2 * FBytes.size(), Size() + N + kFirstRoom));
        return FEnd;
    }
    // Room for N bytes in all, made at once.
    void Reserve(std::size_t N) {
        if (FBytes.size() < N)
            Grow(N);
    }
    void Advance(std::uint8_t* End) { FEnd = End; }
    // Bytes written so far.
    std::size_t Size() const { return static_cast<std::size_t>(FEnd - FBytes.data()); }
    // Where At, in the room last given, stands among the bytes.
    std::size_t OffsetOf(const std::uint8_t* At) const {
        return static_cast<std::size_t>(At - FBytes.data());
    }
    TBytes Take() {
        FBytes.resize(Size());
        FEnd = FLimit = nullptr;
        return std::move(FBytes);
    }

private:
    // The buffer made Length bytes long, what was written kept.
    void Grow(std::size_t Length) {
        const std::size_t Written = Size();
        FBytes.resize(Length);
        FEnd = FBytes.data() + Written;
        FLimit = FBytes.data() + FBytes.size();
    }

    static constexpr std::size_t kFirstRoom = 256;
    TBytes FBytes;
    std::uint8_t* FEnd = nullptr;   // FBytes from here on is room, not yet written
    std::uint8_t* FLimit = nullptr; // the end of FBytes
};

// Reads what the writers above produce. Reading past the end raises Exception.
class TByteReader {
public:
    TByteReader(const std::uint8_t* Data, std::size_t Size) : FData(Data), FSize(Size) {}
    explicit TByteReader(const TBytes& Bytes) : TByteReader(Bytes.data(), Bytes.size()) {}

    std::size_t Pos() const { return FPos; }
    std::size_t Size() const { return FSize; }
    bool AtEnd() const { return FPos >= FSize && FBits == 0; }
    const std::uint8_t* Data() const { return FData; }

    std::uint8_t UI8() {
        Align();
        Need(1);
        return FData[FPos++];
    }
    std::uint16_t UI16() {
        std::uint16_t Lo = UI8();
        return static_cast<std::uint16_t>(Lo | (UI8() << 8));
    }
    std::int16_t SI16() { return static_cast<std::int16_t>(UI16()); }
    std::uint32_t UI32() {
        std::uint32_t V = 0;
        for (int Shift = 0; Shift < 32; Shift += 8)
            V |= static_cast<std::uint32_t>(UI8()) << Shift;
        return V;
    }
    TBytes Bytes(std::size_t N) {
        Align();
        Need(N);
        TBytes Result(FData + FPos, FData + FPos + N);
        FPos += N;
        return Result;
    }
    void Skip(std::size_t N) {
        Align();
        Need(N);
        FPos += N;
    }

    std::uint64_t UB(int N) {
        std::uint64_t V = 0;
        for (int I = 0; I < N; ++I) {
            if (FBits == 0) {
                Need(1);
                FByte = FData[FPos++];
                FBits = 8;
            }
            --FBits;
            V = (V << 1) | ((FByte >> FBits) & 1);
        }
        return V;
    }
    std::int64_t SB(int N) {
        if (N == 0)
            return 0;
        std::uint64_t V = UB(N);
        if (V >> (N - 1))
            V |= ~std::uint64_t{0} << N;
        return static_cast<std::int64_t>(V);
    }
    bool Flag() { return UB(1) != 0; }
    // Drops the rest of a partly read byte.
    void Align() { FBits = 0; }

private:
    void Need(std::size_t N) const {
        if (FPos + N > FSize)
            throw Exception("the SWF data ends in the middle of a record");
    }

    const std::uint8_t* FData;
    std::size_t FSize;
    std::size_t FPos = 0;
    std::uint8_t FByte = 0;
    int FBits = 0;
};

} // namespace kirotext::swf
