// The records that pass between the host and the library: the request, its
// font, the kind of an effect, the maker signature and the catalogue entry.
#pragma once

#include "kirotext/KiroFlash.h"
#include "kirotext/PolGDIPlus.h"

#include <cstdint>
#include <string>

#pragma GCC visibility push(default) // the public API: exported from the shared library
namespace kirotext {

using WideString = std::u16string;

// The font of the text.
struct TKiroTextFont {
    WideString Name;       // font face name
    TColor Color = 0;      // colour of all text the effect draws (red in the low byte)
    std::int32_t Size = 0; // points
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
};

// One request. The record never owns the movie it refers to.
struct TTextEffectParam {
    TFlashMovie* Movie = nullptr; // every object of the effect is created in it
    WideString Text;              // lines separated by CR, LF or CR LF; may be empty
    TKiroTextFont Font;
    double InTime = 0;   // seconds
    double HoldTime = 0; // seconds
    double OutTime = 0;  // seconds
};

enum TTextEffectType : std::uint8_t {
    teNormal = 0, // in, hold and out phases
    teSnap = 1,   // a short effect timed by InTime alone
};

// A maker: reads Param, writes the text block size into Size and returns a
// new sprite created in Param.Movie that nothing has placed yet.
using TTextEffectProc = TFlashSprite* (*)(const TTextEffectParam& Param, TGPSizeF& Size);

// One catalogue entry.
struct TTextEffectInfo {
    std::int32_t Id = 0;
    WideString Name;
    std::int32_t TimeCount = 0; // how many of the three durations the effect uses
    double DefaultTime = 0;     // seconds
    TTextEffectType EffectType = teNormal;
    TTextEffectProc Proc = nullptr;
};

} // namespace kirotext
#pragma GCC visibility pop
