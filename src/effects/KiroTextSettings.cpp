#include "kirotext/KiroTextSettings.h"

#include "kirotext/KiroRtl.h"

#include <atomic>
#include <chrono>

namespace kirotext {

namespace {

// The seed in the low 32 bits, bit 32 set while a seed is fixed: one atomic
// word, so a reader never sees half of a change.
constexpr std::uint64_t kSeedFixed = std::uint64_t{1} << 32;
std::atomic<std::uint64_t> GRandomSeed{0};

// The innermost scope of this thread, if one lives.
struct TThreadSeed {
    bool Scoped = false;
    std::optional<std::uint32_t> Seed;
};
thread_local TThreadSeed GThreadSeed;

std::uint32_t ClockSeed() {
    const auto Ticks = static_cast<std::uint64_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count());
    return static_cast<std::uint32_t>(Ticks ^ (Ticks >> 32));
}

} // namespace

void TKiroTextSettings::SetRandomSeed(std::optional<std::uint32_t> Seed) {
    GRandomSeed.store(Seed ? kSeedFixed | *Seed : 0);
}

std::optional<std::uint32_t> TKiroTextSettings::RandomSeed() {
    if (GThreadSeed.Scoped)
        return GThreadSeed.Seed;
    const std::uint64_t Value = GRandomSeed.load();
    if (!(Value & kSeedFixed))
        return std::nullopt;
    return static_cast<std::uint32_t>(Value);
}

TScopedRandomSeed::TScopedRandomSeed(std::optional<std::uint32_t> Seed)
    : FPreviousScoped(GThreadSeed.Scoped), FPrevious(GThreadSeed.Seed) {
    GThreadSeed = TThreadSeed{true, Seed};
}

TScopedRandomSeed::~TScopedRandomSeed() { GThreadSeed = TThreadSeed{FPreviousScoped, FPrevious}; }

TEffectRandom::TEffectRandom()
    : FGenerator(TKiroTextSettings::RandomSeed().value_or(ClockSeed())) {}

TEffectRandom::TEffectRandom(std::uint32_t Seed) : FGenerator(Seed) {}

std::uint32_t TEffectRandom::Below(std::uint32_t Bound) {
    if (Bound == 0)
        throw Exception("a random integer below 0 does not exist");
    // 2^32 mod Bound values at the top would favour the small results. The
    // limit is worked out again only when the bound changes: an effect draws
    // below the same bound again and again.
    if (Bound != FBound) {
        FLimit = (std::uint64_t{1} << 32) - (std::uint64_t{1} << 32) % Bound;
        FBound = Bound;
    }
    for (;;) {
        // The generator's values have 32 bits.
        const auto Value = static_cast<std::uint32_t>(FGenerator());
        if (Value < FLimit)
            return Value % Bound;
    }
}

} // namespace kirotext
