#include "Keyframes.h"

namespace kirotext::lottie {

namespace {

std::vector<double> Lerp(const std::vector<double>& A, const std::vector<double>& B, double T) {
    std::vector<double> V(A.size());
    for (std::size_t D = 0; D < A.size(); ++D)
        V[D] = A[D] + (B[D] - A[D]) * T;
    return V;
}

} // namespace

std::vector<TSampleKey> ReduceSamples(const std::vector<std::vector<double>>& Samples,
                                      const TCloseEnough& Close, std::size_t MaxRun) {
    const std::size_t N = Samples.size();
    std::vector<TSampleKey> Keys;
    std::size_t I = 0;
    while (I + 1 < N) {
        // A value that stays: one hold up to the last sample it stands for.
        std::size_t J = I;
        while (J + 1 < N && Close(Samples[I], J + 1))
            ++J;
        if (J > I) {
            Keys.push_back({I, true});
            I = J + 1;
            continue;
        }
        // The longest run from I that a straight line through its two ends fits.
        std::size_t Best = I;
        for (std::size_t End = I + 2; End < N && End - I <= MaxRun; ++End) {
            bool Fits = true;
            for (std::size_t K = I + 1; K < End && Fits; ++K)
                Fits = Close(Lerp(Samples[I], Samples[End],
                                  static_cast<double>(K - I) / static_cast<double>(End - I)),
                             K);
            if (!Fits)
                break;
            Best = End;
        }
        if (Best > I) {
            Keys.push_back({I, false});
            I = Best;
        } else {
            Keys.push_back({I, true});
            I = I + 1;
        }
    }
    if (I + 1 == N)
        Keys.push_back({I, true});
    return Keys;
}

} // namespace kirotext::lottie
