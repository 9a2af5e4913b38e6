// Arithmetic shared by the effect families. Internal to the effects.
#pragma once

#include "kirotext/KiroFlash.h"
#include "kirotext/KiroRtl.h"

#include <cassert>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

namespace kirotext {

// Depths reach the SWF library as their low 16 bits.
inline std::uint16_t Low16(std::int64_t Count) { return static_cast<std::uint16_t>(Count); }

// A frame count as the 16 bits the SWF library takes. A count above what one
// timeline holds raises EFrameLimitError naming What (no wrap to a shorter
// phase); a negative count keeps its meaning: its low 16 bits.
inline std::uint16_t FrameCount16(std::int64_t Count, const char* What) {
    if (Count > kMaxTimelineFrames)
        throw EFrameLimitError(std::string(What) + " has " + std::to_string(Count) +
                               " frames, more than the " + std::to_string(kMaxTimelineFrames) +
                               " an SWF timeline holds");
    return static_cast<std::uint16_t>(Count);
}

// Pixels of a length in twips (1/20 pixel), as text extents come: a double
// by default, or kept in extended precision where a sum goes on with it.
inline constexpr int kTwipsPerPixel = 20;
template <class TPixels = double> TPixels TwipsToPixels(std::int64_t Twips) {
    return static_cast<TPixels>(Twips) / static_cast<TPixels>(kTwipsPerPixel);
}

// The part of a phase of N frames that has passed at frame I (0 to N).
inline long double Progress(std::int64_t I, std::int64_t N) {
    assert(N > 0 && I >= 0 && I <= N);
    return static_cast<long double>(I) / N;
}

// Total frames cut into Count consecutive shares, two ways. Both take the
// shares as the differences of rounded running totals (ties to even), so
// they add up to exactly Total; some may be 0 when Total is smaller than
// Count. Empty for no share.
//
// ShareSchedule: the running totals are rnd(Total * ((i + 1) / Count)), the
// quotient formed first (the letter sweeps and the relay).
inline std::vector<std::int32_t> ShareSchedule(std::int32_t Total, std::int32_t Count) {
    std::vector<std::int32_t> Shares(Count > 0 ? static_cast<std::size_t>(Count) : 0);
    for (std::int32_t I = 0; I < Count; ++I)
        Shares[static_cast<std::size_t>(I)] = static_cast<std::int32_t>(
            RoundHalfEven(Total * (static_cast<long double>(I + 1) / Count)));
    for (std::int32_t I = Count - 1; I >= 1; --I)
        Shares[static_cast<std::size_t>(I)] -= Shares[static_cast<std::size_t>(I - 1)];
    assert(Count <= 0 || std::accumulate(Shares.begin(), Shares.end(), std::int64_t{0}) == Total);
    return Shares;
}

// ProductShareSchedule: the running totals are rnd(((i + 1) * Total) / Count),
// the whole-number product formed first (the type-writer). The two differ
// where the quotient is not exact: 3 * (1 / 3) is just below 1, 3 / 3 is 1.
inline std::vector<std::int64_t> ProductShareSchedule(std::int32_t Total, std::size_t Count) {
    std::vector<std::int64_t> Shares(Count);
    for (std::size_t I = 0; I < Count; ++I)
        Shares[I] =
            RoundHalfEven(static_cast<long double>(static_cast<std::int64_t>(I + 1) * Total) /
                          static_cast<long double>(Count));
    for (std::size_t I = Count; I-- > 1;)
        Shares[I] -= Shares[I - 1];
    assert(Count == 0 || std::accumulate(Shares.begin(), Shares.end(), std::int64_t{0}) == Total);
    return Shares;
}

} // namespace kirotext
