/*
 * Renders JSON values as text and widens floats by way of their shortest decimal form, so rounding
 * noise never reaches the output.
 */
#include "Json.h"

#include <charconv>

namespace kirotext {

std::string DumpJson(const TJson& Value, int Indent) {
    return Value.dump(Indent, ' ', false, TJson::error_handler_t::replace);
}

double ShortestDouble(float Value) {
    char Digits[64];
    const auto Written = std::to_chars(Digits, Digits + sizeof Digits, Value);
    double Result = Value;
    std::from_chars(Digits, Written.ptr, Result);
    return Result;
}

} // namespace kirotext
