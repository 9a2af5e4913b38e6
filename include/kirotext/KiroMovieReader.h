// Reading back an .swf file this library wrote, into a movie: its stage, frame
// rate and background, fonts made from the embedded glyphs, texts, rectangles
// with their holes, sprites, masked placements and frame actions. Pictures of
// the movie read back are the pictures of the file.
#pragma once

#include "kirotext/KiroFlash.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#pragma GCC visibility push(default) // the public API: exported from the shared library
namespace kirotext {

// Raises Exception for data that is not an .swf file, or holds what the movie
// model cannot express (tags, shapes, transforms this library never writes).
std::unique_ptr<TFlashMovie> ReadMovie(const std::vector<std::uint8_t>& SwfFile);
// As ReadMovie, from a file; raises Exception when it cannot be read.
std::unique_ptr<TFlashMovie> LoadMovie(const std::string& Path);

} // namespace kirotext
#pragma GCC visibility pop
