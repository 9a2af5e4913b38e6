// Arithmetic shared by the effect families. Internal to the effects.
#pragma once

#include "kirotext/KiroFlash.h"
#include "kirotext/KiroRtl.h"

#include <cstdint>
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

// Total frames cut into Count consecutive shares: the running totals are
// rnd(Total * ((i + 1) / Count)), the quotient formed first, ties to even,
// and the shares are their differences. They add up to Total; some may be 0
// when Total is smaller than Count. Empty for no share.
inline std::vector<std::int32_t> ShareSchedule(std::int32_t Total, std::int32_t Count) {
    std::vector<std::int32_t> Shares(Count > 0 ? static_cast<std::size_t>(Count) : 0);
    for (std::int32_t I = 0; I < Count; ++I)
        Shares[static_cast<std::size_t>(I)] = static_cast<std::int32_t>(
            RoundHalfEven(Total * (static_cast<long double>(I + 1) / Count)));
    for (std::int32_t I = Count - 1; I >= 1; --I)
        Shares[static_cast<std::size_t>(I)] -= Shares[static_cast<std::size_t>(I - 1)];
    return Shares;
}

} // namespace kirotext
