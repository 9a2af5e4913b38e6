// Settings of the library as a whole, and the random numbers they govern.
//
// The library has one setting: the random seed of the effects that draw random
// values (Quiver's shaking directions). By default every effect call seeds its
// own generator from the clock, so no two calls shake alike. A host, a command
// line or a test that needs a run to be reproduced fixes the seed; every later
// call then draws the same values for the same request, until the seed is
// cleared again.
//
//     TKiroTextSettings::SetRandomSeed(42);           // reproducible from now on
//     TKiroTextSettings::SetRandomSeed(std::nullopt); // back to the clock
//
//     {
//         TScopedRandomSeed Fixed(42); // 42 for this scope, in this thread only;
//         ...                          // the thread's previous setting comes back after
//     }
//
// The setting is read once at the start of each effect call, so changing it
// never affects a call already running. The process-wide setting is safe to
// read and write from any thread (it is a single atomic value), but a change
// made while another thread starts an effect may or may not be seen by that
// effect. A scope changes nothing for other threads: while it lives, effects
// started on its own thread see its seed, whatever the process-wide setting
// or other threads' scopes say.
#pragma once

#include <cstdint>
#include <optional>
#include <random>

#pragma GCC visibility push(default) // the public API: exported from the shared library
namespace kirotext {

class TKiroTextSettings {
public:
    // Fixes the seed of the effects' random generators (a value), or lets every
    // call seed its generator from the clock (std::nullopt, the default).
    static void SetRandomSeed(std::optional<std::uint32_t> Seed);
    // The seed effects started on this thread use: that of the innermost
    // TScopedRandomSeed of this thread, else the process-wide one;
    // std::nullopt when calls seed from the clock.
    static std::optional<std::uint32_t> RandomSeed();
};

// Fixes the random seed (or clears it, with std::nullopt) for the calling
// thread, for the life of the object, leaving the process-wide setting and
// other threads alone; the thread's previous setting comes back when it goes
// out of scope. A scope belongs to the thread that made it.
class TScopedRandomSeed {
public:
    explicit TScopedRandomSeed(std::optional<std::uint32_t> Seed);
    ~TScopedRandomSeed();
    TScopedRandomSeed(const TScopedRandomSeed&) = delete;
    TScopedRandomSeed& operator=(const TScopedRandomSeed&) = delete;

private:
    bool FPreviousScoped;                   // an outer scope of this thread
    std::optional<std::uint32_t> FPrevious; // its seed
};

// The random numbers of one effect call: a std::mt19937 seeded once, with the
// fixed seed of TKiroTextSettings when one is set, from the clock otherwise.
// For a given seed the sequence is the same on every platform: Below draws
// from the generator itself (whose output the C++ standard fixes) rather than
// through a standard distribution (whose algorithm it leaves open).
class TEffectRandom {
public:
    // Seeded from the setting, or from the clock when no seed is fixed.
    TEffectRandom();
    explicit TEffectRandom(std::uint32_t Seed);

    // A uniform integer from 0 to Bound - 1 (Bound at least 1): the next
    // generator value below the largest multiple of Bound under 2^32 (values
    // above are skipped), taken modulo Bound.
    std::uint32_t Below(std::uint32_t Bound);

private:
    std::mt19937 FGenerator;
    std::uint32_t FBound = 0; // the bound of the last draw, 0 before the first
    std::uint64_t FLimit = 0; // and its limit
};

} // namespace kirotext
#pragma GCC visibility pop
