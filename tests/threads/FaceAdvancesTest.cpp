// Several threads asking one face for advances at once, each in its own
// order, so that pages of kept advances are made while others read them.
#include "FontFace.h"

#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

using namespace kirotext;

TEST(SharedFaces, AdvancesAskedByManyThreadsAtOnceAreTheFacesOwn) {
    std::vector<char32_t> Codes;
    for (char32_t C = 0; C < 0x3000; C += 7)
        Codes.push_back(C);
    for (char32_t C = 0x1F000; C < 0x1F800; C += 5)
        Codes.push_back(C);
    for (char32_t C : {0xD800u, 0xDFFFu, 0xFFFFu, 0x1F600u, 0x10FFFFu, 0x110000u, 0xFFFFFFFFu})
        Codes.push_back(C);
    const TFontLocation L = FindFontFile("DejaVu Serif", false, true);
    std::vector<int> Expected;
    {
        const TFreeTypeFace Alone(L.Path, L.FaceIndex, false, true);
        for (char32_t C : Codes)
            Expected.push_back(Alone.Advance(C));
    }

    const TFreeTypeFace Face(L.Path, L.FaceIndex, false, true);
    constexpr int kThreads = 4;
    std::vector<std::vector<int>> Got(kThreads, std::vector<int>(Codes.size()));
    std::latch Start(kThreads);
    std::vector<std::thread> Threads;
    for (int T = 0; T < kThreads; ++T)
        Threads.emplace_back([&, T] {
            Start.arrive_and_wait();
            const std::size_t N = Codes.size();
            for (std::size_t K = 0; K < N; ++K) {
                // Odd threads walk backwards; each starts elsewhere.
                const std::size_t I = (T % 2 ? N - 1 - K : K + T * N / kThreads) % N;
                Got[T][I] = Face.Advance(Codes[I]);
            }
        });
    for (std::thread& T : Threads)
        T.join();
    for (int T = 0; T < kThreads; ++T)
        EXPECT_EQ(Got[T], Expected) << "thread " << T;
}
