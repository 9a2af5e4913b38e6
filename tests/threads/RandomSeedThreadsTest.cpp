// Scoped random seeds in several threads at once: a scope is its own
// thread's only, so each thread draws (and shakes Quiver's letters) from its
// own seed, and the process-wide setting never changes.
#include "kirotext/KiroTextManager.h"
#include "kirotext/KiroTextSettings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace kirotext;

namespace {

// Quiver on "Shake" at 12 fps, saved: the file shows every direction drawn.
std::string QuiverFile() {
    TFlashMovie Movie(200, 100, 12);
    TTextEffectParam Param;
    Param.Movie = &Movie;
    Param.Text = u"Shake";
    Param.Font.Name = u"DejaVu Sans";
    Param.Font.Size = 20;
    Param.InTime = 1;
    TGPSizeF Size;
    Movie.Root()->PlaceObject(
        TKiroTextManager::MakeEffect(TKiroTextManager::EffectId(u"Quiver"), Param, Size), 1);
    Movie.Root()->ShowFrame(1);
    std::ostringstream Out;
    Movie.SaveToStream(Out);
    return Out.str();
}

} // namespace

// Scopes in several threads at once: each thread sees its own seed (and draws
// from it) all through its scope, the process-wide setting never changes, and
// a scope over the process-wide seed leaves it for the other threads.
TEST(RandomSeedThreads, AScopeAffectsItsOwnThreadOnly) {
    TKiroTextSettings::SetRandomSeed(std::nullopt);
    std::atomic<int> Wrong{0};
    std::atomic<int> Started{0};
    constexpr int kThreads = 6;
    std::vector<std::thread> Threads;
    for (int T = 0; T < kThreads; ++T)
        Threads.emplace_back([&, T] {
            ++Started;
            while (Started < kThreads)
                std::this_thread::yield();
            for (int Round = 0; Round < 300; ++Round) {
                const std::uint32_t Seed = static_cast<std::uint32_t>(T * 1000 + Round);
                {
                    TScopedRandomSeed Scope(Seed);
                    std::this_thread::yield();
                    TEffectRandom FromScope;
                    TEffectRandom Explicit(Seed);
                    if (TKiroTextSettings::RandomSeed() != Seed ||
                        FromScope.Below(1u << 31) != Explicit.Below(1u << 31))
                        ++Wrong;
                    {
                        TScopedRandomSeed Clock(std::nullopt);
                        std::this_thread::yield();
                        if (TKiroTextSettings::RandomSeed() != std::nullopt)
                            ++Wrong;
                    }
                    if (TKiroTextSettings::RandomSeed() != Seed)
                        ++Wrong;
                }
                if (TKiroTextSettings::RandomSeed() != std::nullopt)
                    ++Wrong;
            }
        });
    for (std::thread& T : Threads)
        T.join();
    EXPECT_EQ(Wrong, 0);
    EXPECT_EQ(TKiroTextSettings::RandomSeed(), std::nullopt);

    // The process-wide seed, set in one thread, is seen by another without a scope.
    TKiroTextSettings::SetRandomSeed(5);
    std::optional<std::uint32_t> Seen;
    std::thread([&] { Seen = TKiroTextSettings::RandomSeed(); }).join();
    EXPECT_EQ(Seen, 5u);
    {
        TScopedRandomSeed Mine(9);
        std::thread([&] { Seen = TKiroTextSettings::RandomSeed(); }).join();
        EXPECT_EQ(Seen, 5u);
    }
    TKiroTextSettings::SetRandomSeed(std::nullopt);
}

// Quiver built in several threads at once, each under its own scoped seed,
// shakes as it does alone under that seed.
TEST(RandomSeedThreads, EachThreadsQuiverShakesWithItsOwnSeed) {
    std::vector<std::string> Alone;
    for (std::uint32_t Seed = 1; Seed <= 4; ++Seed) {
        TScopedRandomSeed Scope(Seed);
        Alone.push_back(QuiverFile());
    }
    ASSERT_NE(Alone[0], Alone[1]);
    std::vector<std::string> Together(Alone.size());
    std::vector<std::thread> Threads;
    for (std::size_t I = 0; I < Alone.size(); ++I)
        Threads.emplace_back([&, I] {
            for (int Round = 0; Round < 5; ++Round) {
                TScopedRandomSeed Scope(static_cast<std::uint32_t>(I + 1));
                const std::string File = QuiverFile();
                if (Round == 0 || File != Together[I])
                    Together[I] = Round == 0 ? File : "differs between rounds";
            }
        });
    for (std::thread& T : Threads)
        T.join();
    EXPECT_EQ(Together, Alone);
    EXPECT_EQ(TKiroTextSettings::RandomSeed(), std::nullopt);
}
