// The share schedules the effects cut a phase with, and the progress of a
// phase.
#include "../../src/effects/EffectMath.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace kirotext;

namespace {

std::vector<std::int64_t> RunningTotals(const auto& Shares) {
    std::vector<std::int64_t> Totals;
    std::int64_t Sum = 0;
    for (auto S : Shares)
        Totals.push_back(Sum += S);
    return Totals;
}

} // namespace

TEST(ShareSchedules, AddUpToTheTotalAndDifferOnlyInTheirRounding) {
    struct TCase {
        std::int32_t Total, Count;
    };
    for (const TCase& C :
         {TCase{0, 4}, TCase{3, 7}, TCase{12, 5}, TCase{95, 10}, TCase{1000, 3}, TCase{-7, 3}}) {
        SCOPED_TRACE(std::to_string(C.Total) + " in " + std::to_string(C.Count));
        const std::vector<std::int32_t> Q = ShareSchedule(C.Total, C.Count);
        const std::vector<std::int64_t> P =
            ProductShareSchedule(C.Total, static_cast<std::size_t>(C.Count));
        ASSERT_EQ(Q.size(), static_cast<std::size_t>(C.Count));
        ASSERT_EQ(P.size(), Q.size());
        EXPECT_EQ(RunningTotals(Q).back(), C.Total);
        EXPECT_EQ(RunningTotals(P).back(), C.Total);
        for (std::size_t I = 0; I < Q.size(); ++I) {
            if (C.Total >= 0) {
                EXPECT_GE(Q[I], 0) << I;
                EXPECT_GE(P[I], 0) << I;
            }
            // Each running total is one of the two integers next to the exact one.
            const long double Exact = static_cast<long double>(C.Total) * (I + 1) / C.Count;
            EXPECT_LE(std::abs(RunningTotals(Q)[I] - Exact), 0.5L + 1e-9L) << I;
            EXPECT_LE(std::abs(RunningTotals(P)[I] - Exact), 0.5L + 1e-9L) << I;
        }
    }
    // 95 frames in 10: the third running total is 28.5 exactly. The product
    // 285 / 10 keeps the tie and rounds to even, 28; the quotient 3 / 10 is
    // stored just above 0.3 and takes it to 29.
    EXPECT_EQ(RunningTotals(ProductShareSchedule(95, 10))[2], 28);
    EXPECT_EQ(RunningTotals(ShareSchedule(95, 10))[2], 29);
    EXPECT_TRUE(ShareSchedule(5, 0).empty());
    EXPECT_TRUE(ProductShareSchedule(5, 0).empty());
}

TEST(Progress, RunsFromZeroToOneOverAPhase) {
    EXPECT_EQ(Progress(0, 4), 0.0L);
    EXPECT_EQ(Progress(1, 4), 0.25L);
    EXPECT_EQ(Progress(4, 4), 1.0L);
    EXPECT_DEBUG_DEATH(Progress(5, 4), "");
    EXPECT_DEBUG_DEATH(Progress(1, 0), "");
}
