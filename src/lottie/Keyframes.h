// Keyframes for values sampled on consecutive frames: a value that changes
// linearly over a run of frames becomes one linear segment, a value that stays
// becomes one hold, anything else holds from frame to frame. Every sample is
// reproduced within the caller's tolerance.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace kirotext::lottie {

// A keyframe at sample Index: the sample's value, held until the next
// keyframe or interpolated linearly to it.
struct TSampleKey {
    std::size_t Index = 0;
    bool Hold = true;
    friend bool operator==(const TSampleKey&, const TSampleKey&) = default;
};

// Close(Value, K): whether Value may stand for sample K.
using TCloseEnough = std::function<bool(const std::vector<double>& Value, std::size_t K)>;

// Keyframes for Samples (each a vector of the same size). The first key is at
// sample 0; one hold key alone means the value never changes. A linear
// segment spans at most MaxRun samples, which bounds the work.
std::vector<TSampleKey> ReduceSamples(const std::vector<std::vector<double>>& Samples,
                                      const TCloseEnough& Close, std::size_t MaxRun = 512);

} // namespace kirotext::lottie
