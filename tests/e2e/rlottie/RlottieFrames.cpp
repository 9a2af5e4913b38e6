// Renders frames of a Lottie file with rlottie, for the end-to-end checks:
//   kirotext_rlottie_frames FILE.json FRAME...
// writes, for each frame (counted from the start of the animation, 0-based),
// width x height RGBA pixels (straight alpha) to standard output, after a
// first line "WIDTH HEIGHT". Exit status 1 when the file is refused.
#include <rlottie.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: kirotext_rlottie_frames FILE.json FRAME...\n";
        return 2;
    }
    std::ifstream In(argv[1], std::ios::binary);
    const std::string Json((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    if (!In && !In.eof()) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 1;
    }
    auto Animation = rlottie::Animation::loadFromData(Json, argv[1], "", false);
    if (!Animation) {
        std::cerr << "rlottie refused " << argv[1] << "\n";
        return 1;
    }
    std::size_t Width = 0, Height = 0;
    Animation->size(Width, Height);
    std::cout << Width << " " << Height << "\n";
    std::vector<std::uint32_t> Buffer(Width * Height);
    std::vector<std::uint8_t> Rgba(Width * Height * 4);
    for (int I = 2; I < argc; ++I) {
        const long Frame = std::strtol(argv[I], nullptr, 10);
        std::fill(Buffer.begin(), Buffer.end(), 0);
        rlottie::Surface Surface(Buffer.data(), Width, Height, Width * 4);
        Animation->renderSync(static_cast<std::size_t>(Frame), Surface);
        // ARGB32, premultiplied, to straight RGBA.
        for (std::size_t P = 0; P < Buffer.size(); ++P) {
            const std::uint32_t V = Buffer[P];
            const unsigned A = V >> 24;
            auto Straight = [A](unsigned C) {
                return A == 0 ? 0u : std::min(255u, (C * 255 + A / 2) / A);
            };
            Rgba[P * 4 + 0] = static_cast<std::uint8_t>(Straight((V >> 16) & 0xFF));
            Rgba[P * 4 + 1] = static_cast<std::uint8_t>(Straight((V >> 8) & 0xFF));
            Rgba[P * 4 + 2] = static_cast<std::uint8_t>(Straight(V & 0xFF));
            Rgba[P * 4 + 3] = static_cast<std::uint8_t>(A);
        }
        std::cout.write(reinterpret_cast<const char*>(Rgba.data()),
                        static_cast<std::streamsize>(Rgba.size()));
    }
    std::cout.flush();
    return std::cout ? 0 : 1;
}
