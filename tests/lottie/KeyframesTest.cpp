/*
 * Checks how ReduceSamples turns one sample per frame into a short list of keys, each either held
 * or linear to the next key. The tests hand it samples and a Close callback that sets the
 * tolerance, then compare the keys with an expected list. The table of cases also plays its keys
 * back through ValueAt, so a list must both have the expected form and reproduce its samples.
 */
#include "lottie/Keyframes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace kirotext::lottie {
namespace {

std::vector<std::vector<double>> Samples(const std::vector<double>& Values) {
    std::vector<std::vector<double>> S;
    for (double V : Values)
        S.push_back({V});
    return S;
}

// The value the keys give at sample K: held, or linear to the next key.
double ValueAt(const std::vector<std::vector<double>>& S, const std::vector<TSampleKey>& Keys,
               std::size_t K) {
    std::size_t I = 0;
    // Stops at the last key at or before K. Keys must be non-empty, start at index 0 and rise, or
    // the unsigned K - A.Index below could wrap.
    while (I + 1 < Keys.size() && Keys[I + 1].Index <= K)
        ++I;
    const TSampleKey& A = Keys[I];
    if (A.Hold || I + 1 == Keys.size())
        return S[A.Index][0];
    const TSampleKey& B = Keys[I + 1];
    // B.Index is above K here, so the divisor is never zero. With keys at 0 and 3 over {0, 2, 4,
    // 6, 6, 6}, sample 2 gives T = 2/3 and the value 4.
    const double T = static_cast<double>(K - A.Index) / static_cast<double>(B.Index - A.Index);
    return S[A.Index][0] + (S[B.Index][0] - S[A.Index][0]) * T;
}

struct TCase {
    std::string Name;
    std::vector<double> Values;
    std::vector<TSampleKey> Keys;
};

TEST(Keyframes, RunsBecomeSegmentsAndEverySampleIsKept) {
    const std::vector<TCase> Cases = {
        {"one sample", {5}, {{0, true}}},
        {"a value that stays is one hold", {3, 3, 3, 3}, {{0, true}}},
        {"an even ramp is one linear segment", {0, 1, 2, 3, 4}, {{0, false}, {4, true}}},
        {"a ramp, then a stay", {0, 2, 4, 6, 6, 6}, {{0, false}, {3, true}}},
        {"a stay, then a ramp", {1, 1, 1, 2, 3, 4}, {{0, true}, {3, false}, {5, true}}},
        {"two ramps of different slopes",
         {0, 1, 2, 3, 5, 7, 9},
         {{0, false}, {3, false}, {6, true}}},
        {"uneven steps hold from frame to frame",
         {0, 1, 4, 9},
         {{0, true}, {1, true}, {2, true}, {3, true}}},
        {"a single step is two holds", {0, 7}, {{0, true}, {1, true}}},
        {"noise within the tolerance is a stay", {2, 2.004, 1.997, 2.003}, {{0, true}}},
        {"a ramp with noise within the tolerance", {0, 1.004, 1.996, 3}, {{0, false}, {3, true}}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        const auto S = Samples(C.Values);
        const auto Close = [&](const std::vector<double>& V, std::size_t K) {
            return std::abs(V[0] - S[K][0]) <= 0.01;
        };
        const std::vector<TSampleKey> Keys = ReduceSamples(S, Close);
        EXPECT_EQ(Keys, C.Keys);
        // Checked against the samples, not the expected keys, so a wrong table entry shows up too.
        for (std::size_t K = 0; K < S.size(); ++K)
            EXPECT_NEAR(ValueAt(S, Keys, K), S[K][0], 0.01) << "sample " << K;
    }
}

TEST(Keyframes, ALongRampIsCutIntoRunsOfAtMostMaxRun) {
    std::vector<double> Values;
    for (int I = 0; I <= 20; ++I)
        Values.push_back(I * 0.5);
    const auto S = Samples(Values);
    const auto Close = [&](const std::vector<double>& V, std::size_t K) {
        return std::abs(V[0] - S[K][0]) <= 1e-9;
    };
    const std::vector<TSampleKey> Keys = ReduceSamples(S, Close, 8);
    // The 20 steps split as 8 + 8 + 4; the keys at the cuts stay linear so that the ramp goes on
    // through them.
    EXPECT_EQ(Keys, (std::vector<TSampleKey>{{0, false}, {8, false}, {16, false}, {20, true}}));
}

TEST(Keyframes, VectorsFitOnlyWhenEveryComponentFits) {
    // x ramps evenly, y does not: the pair holds from sample to sample.
    const std::vector<std::vector<double>> S = {{0, 0}, {1, 1}, {2, 4}, {3, 9}};
    const auto Close = [&](const std::vector<double>& V, std::size_t K) {
        return std::abs(V[0] - S[K][0]) <= 0.01 && std::abs(V[1] - S[K][1]) <= 0.01;
    };
    // A line from 0 to 9 would put y at 3 on sample 1, where it is 1, so x alone cannot carry the
    // segment.
    EXPECT_EQ(ReduceSamples(S, Close),
              (std::vector<TSampleKey>{{0, true}, {1, true}, {2, true}, {3, true}}));
}

} // namespace
} // namespace kirotext::lottie
