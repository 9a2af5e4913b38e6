// The command's JSON: objects keep their keys in the order they were added,
// numbers keep every digit, and text is always valid UTF-8.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace kirotext {

using TJson = nlohmann::ordered_json;

// One line of JSON (Indent < 0), or a document indented by Indent spaces.
// Bytes that are not UTF-8 become U+FFFD, so the output is always JSON.
std::string DumpJson(const TJson& Value, int Indent = -1);

// A 32-bit float as the number with the fewest digits that reads back as the
// same float: a text block 53.6f wide prints as 53.6, not 53.59999847.
double ShortestDouble(float Value);

} // namespace kirotext
