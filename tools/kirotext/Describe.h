// kirotext inspect: describes an .swf file with the library's own reader.
#pragma once

#include <string>
#include <vector>

namespace kirotext {

extern const char* const kInspectHelp;

// Runs 'kirotext inspect' with the arguments after the command name; returns
// the exit status: 0, or 2 for bad arguments, a missing file or a file that
// is not an SWF file the reader decodes (the reason on standard error).
int RunInspect(const std::vector<std::string>& Args);

} // namespace kirotext
