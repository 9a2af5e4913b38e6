// Small helpers: padding text and stepping a value through the frames of a phase.
#pragma once

#include <cstdint>
#include <string>

#pragma GCC visibility push(default) // the public API: exported from the shared library
namespace kirotext {

// An 8-bit string of Count blanks (empty for Count <= 0).
std::string Space(std::int32_t Count);

// The value of step Index of Count on the way from FromValue to ToValue, in even
// steps: step Count gives ToValue exactly, step 1 is the first step, never
// FromValue itself.
double StepValue(double FromValue, double ToValue, double Count, double Index);

} // namespace kirotext
#pragma GCC visibility pop
