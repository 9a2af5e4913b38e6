// Encoding of the movie model as an .swf file.
#include "kirotext/KiroFlash.h"

#include <fstream>

namespace kirotext {

void TFlashMovie::SaveToStream(std::ostream&) const {
    throw Exception("saving movies is not available yet");
}

void TFlashMovie::SaveToFile(const std::string& Path) const {
    std::ofstream Out(Path, std::ios::binary);
    if (!Out)
        throw Exception("cannot open \"" + Path + "\" for writing");
    SaveToStream(Out);
}

} // namespace kirotext
