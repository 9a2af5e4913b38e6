// The size record of the text block: width then height, pixels, 32-bit floats.
#pragma once

#pragma GCC visibility push(default) // the public API: exported from the shared library
namespace kirotext {

struct TGPSizeF {
    float Width = 0.0f;
    float Height = 0.0f;
};

inline TGPSizeF MakeSize(float Width, float Height) { return TGPSizeF{Width, Height}; }

} // namespace kirotext
#pragma GCC visibility pop
