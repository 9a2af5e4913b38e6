#include "kirotext/PolFunction.h"

namespace kirotext {

std::string Space(std::int32_t Count) {
    return Count > 0 ? std::string(static_cast<std::size_t>(Count), ' ') : std::string();
}

double StepValue(double FromValue, double ToValue, double Count, double Index) {
    // The last step is ToValue itself, so a phase ends exactly where the next
    // one starts, whatever the rounding of the steps before it.
    if (Index >= Count)
        return ToValue;
    long double F = FromValue;
    return static_cast<double>(F + (static_cast<long double>(ToValue) - F) * Index / Count);
}

} // namespace kirotext
