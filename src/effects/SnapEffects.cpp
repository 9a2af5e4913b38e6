// Snap effects: short flourishes timed by the in time alone, meant to be framed
// by the static text block before and after them. Every result sprite has its
// origin at the centre of the text block, like the block itself.
#include "EffectMath.h"
#include "EffectParts.h"
#include "kirotext/KiroTextEffObj.h"

#include "kirotext/PolFunction.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

namespace kirotext {

namespace {

// ---------------------------------------------------------------- letter sweep
//
// The wave, the piano and the two magnifiers share one mechanism:
//
//   1. The in time (n frames) is cut into one step per letter: step i ends at
//      rnd(n * ((i + 1) / c)), the quotient formed first, ties to even; the
//      lengths are the differences of consecutive ends (never negative, sum n).
//   2. In step i every letter j is removed from depth j and placed anew there,
//      looking as the profile says for its distance d = j - i from letter i:
//
//        d:      ... -2  -1   0  +1  +2 ...
//        wave:       0.8 0.5 0.2 0.5 0.8      vertical scale, bottom kept
//        piano:       -   -   2   1   -       sink in twelfths of the line height
//        magn.:       -   -  1.5  -   -       scale about the letter's centre
//        magn.2:      -  1.2 1.5 1.2  -
//
//      ("-": the letter stands at rest.)
//   3. The step is shown for its length; a step of 0 frames is overwritten by
//      the next one within the same frame.
//
// A profile is a small table (distance -> value, with the value at rest for
// every other distance) and the rule that turns a value into a placement. A
// letter at the value at rest stands at rest: unscaled, where it rests.

// Where letter j stands at rest and what its placement rule needs.
struct TSweepLetter {
    long double X;   // left edge at rest: -W/2 + FLetterPos[j]
    long double Top; // top edge at rest: -H/2, the block's first line
    double Width;    // the character alone (magnifiers only)
    double TH;       // line height
    double KeyDepth; // TH / 12 (piano only)
    float RestX = static_cast<float>(X), RestY = static_cast<float>(Top); // as placed at rest
};

struct TSweepRow {
    std::int32_t D;
    double Value;
};

struct TSweepProfile {
    std::span<const TSweepRow> Rows;
    double Rest; // the value of every distance the table does not list
    bool WithWidths;
    bool KeyDepthFirst; // the piano takes TH / 12 before the letter layout
    // Places a letter at a value other than the one at rest.
    void (*Place)(TFlashPlaceObject* P, const TSweepLetter& L, double Value);

    double ValueAt(std::int32_t D) const {
        for (const TSweepRow& Row : Rows)
            if (Row.D == D)
                return Row.Value;
        return Rest;
    }
};

// A profile's values looked up by distance without a search: the distances
// from the nearest listed to the farthest in a table, every other the rest.
class TSweepValues {
public:
    explicit TSweepValues(const TSweepProfile& Profile) : FRest(Profile.Rest) {
        if (Profile.Rows.empty())
            return;
        const auto [Low, High] =
            std::minmax_element(Profile.Rows.begin(), Profile.Rows.end(),
                                [](const TSweepRow& A, const TSweepRow& B) { return A.D < B.D; });
        FFirst = Low->D;
        for (std::int32_t D = Low->D; D <= High->D; ++D)
            FNear.push_back(Profile.ValueAt(D));
    }
    double At(std::int32_t D) const {
        // Below the first, D - FFirst wraps to a large unsigned value.
        const auto K = static_cast<std::uint32_t>(D) - static_cast<std::uint32_t>(FFirst);
        return K < FNear.size() ? FNear[K] : FRest;
    }

private:
    std::int32_t FFirst = 0;
    std::vector<double> FNear;
    double FRest;
};

void Translate(TFlashPlaceObject* P, long double X, long double Y) {
    P->SetTranslateEx(static_cast<float>(X), static_cast<float>(Y));
}

void PlaceAtRest(TFlashPlaceObject* P, const TSweepLetter& L) {
    P->SetTranslateEx(L.RestX, L.RestY);
}

// Wave: the letter shrinks vertically to S about its top-left origin and moves
// down by TH * (1 - S), so that its bottom edge stays on the bottom of the line.
void PlaceSquashed(TFlashPlaceObject* P, const TSweepLetter& L, double S) {
    P->SetScale(1.0f, static_cast<float>(S));
    Translate(P, L.X, L.Top + static_cast<long double>(L.TH) * (1.0L - S));
}

// Piano: the letter sinks by Keys key depths, unscaled.
void PlaceSunk(TFlashPlaceObject* P, const TSweepLetter& L, double Keys) {
    Translate(P, L.X, L.Top + static_cast<long double>(Keys) * L.KeyDepth);
}

// Magnifiers: the letter grows to S about its top-left origin and moves back
// by half the growth of its box (the character's own width, the line height),
// so that the centre of the box stays where it is at rest.
void PlaceMagnified(TFlashPlaceObject* P, const TSweepLetter& L, double S) {
    P->SetScale(static_cast<float>(S), static_cast<float>(S));
    const long double Growth = static_cast<long double>(S) - 1.0L;
    Translate(P, L.X - L.Width / 2.0L * Growth, L.Top - L.TH / 2.0L * Growth);
}

constexpr TSweepRow WaveRows[] = {{-2, 0.8}, {-1, 0.5}, {0, 0.2}, {1, 0.5}, {2, 0.8}};
constexpr TSweepRow PianoRows[] = {{0, 2.0}, {1, 1.0}};
constexpr TSweepRow MagnifierRows[] = {{0, 1.5}};
constexpr TSweepRow Magnifier2Rows[] = {{-1, 1.2}, {0, 1.5}, {1, 1.2}};

const TSweepProfile WaveProfile{WaveRows, 1.0, false, false, PlaceSquashed};
const TSweepProfile PianoProfile{PianoRows, 0.0, false, true, PlaceSunk};
const TSweepProfile MagnifierProfile{MagnifierRows, 1.0, true, false, PlaceMagnified};
const TSweepProfile Magnifier2Profile{Magnifier2Rows, 1.0, true, false, PlaceMagnified};

// The sweep on the effect's letters: set-up in the order size, (the piano's key
// depth,) letter layout, schedule, result sprite; then one step per letter.
// Only the piano reads the line height before the layout: for an empty text,
// whose layout fails, the other profiles add no font to the movie.
TFlashSprite* RunSweep(TBaseTextEffect& E, TGPSizeF& Size, const TSweepProfile& Profile) {
    E.CheckCharacterLimit(1);
    Size = E.CalStaticTextSize();
    const double KeyDepth = Profile.KeyDepthFirst ? E.GetTextH() / 12 : 0.0; // a 64-bit value
    E.MakeLetters(Profile.WithWidths);
    const double TH = E.GetTextH();
    const std::int32_t Count = E.LetterCount();
    const std::vector<std::int32_t> Lengths = ShareSchedule(E.GetFrameCount1(), Count);
    TFlashSprite* Result = E.GetMovie()->AddSprite(nullptr);

    const long double Left = -static_cast<long double>(Size.Width) / 2;
    const long double Top = -static_cast<long double>(Size.Height) / 2;
    std::vector<TSweepLetter> Letters;
    Letters.reserve(static_cast<std::size_t>(std::max(Count, 0)));
    for (std::int32_t J = 0; J < Count; ++J) {
        const auto At = static_cast<std::size_t>(J);
        Letters.push_back(TSweepLetter{Left + E.LetterPos()[At], Top,
                                       Profile.WithWidths ? E.LetterWidths()[At] : 0.0, TH,
                                       KeyDepth});
    }
    TFlashText* const* Texts = E.Letters().data();
    const TSweepValues Values(Profile);
    for (std::int32_t I = 0; I < Count; ++I) {
        for (std::int32_t J = 0; J < Count; ++J) {
            const auto Depth = static_cast<std::uint16_t>(J);
            const auto At = static_cast<std::size_t>(J);
            Result->RemoveObject(Depth);
            TFlashPlaceObject* P = Result->PlaceObject(Texts[At], Depth);
            const double Value = Values.At(J - I);
            if (Value == Profile.Rest)
                PlaceAtRest(P, Letters[At]);
            else
                Profile.Place(P, Letters[At], Value);
        }
        ShowFrameEx(Result, FrameCount16(Lengths[static_cast<std::size_t>(I)], "the in phase"));
    }
    return Result;
}

} // namespace

TFlashSprite* TTextEffectObject::Snap_Rotate(TGPSizeF& Size) {
    const auto [Result, Block] = Start(*this, Size);
    const std::int32_t N = GetFrameCount1();
    for (std::int32_t I = 1; I <= N; ++I) {
        TFlashPlaceObject* Place = Result->PlaceObject(Block, 1);
        // The whole-number product divided in floating point: the last frame
        // stands at exactly 360 degrees.
        const long double Degrees =
            static_cast<long double>(static_cast<std::int64_t>(I) * 360) / N;
        Place->SetRotate(static_cast<float>(Degrees));
        Place->SetRemoveDepth(I > 1);
        Result->ShowFrame(1);
    }
    return Result;
}

TFlashSprite* TTextEffectObject::Snap_Wink(TGPSizeF& Size) {
    // The blink clip is made between the result sprite and the block.
    TFlashSprite* Result = GetMovie()->AddSprite(nullptr);
    TFlashSprite* Blink = GetMovie()->AddSprite(nullptr);
    TFlashVisualObject* Block = MakeStaticText(Size);
    // About 0.3 s per half of the blink, never rounded up. The constant is
    // taken in extended precision (just above 0.3), so that whole products
    // such as 10 * 0.3 land on 3, not just below it.
    const long double HalfPeriod =
        std::floor(static_cast<long double>(GetMovie()->GetFPS()) * 0.3L);
    const std::uint16_t K = Low16(static_cast<std::int64_t>(HalfPeriod));

    Blink->PlaceObject(Block, 1);
    Blink->ShowFrame(K);
    Blink->RemoveObject(1);
    SetAlpha(Blink->PlaceObject(Block, 1), 64);
    Blink->ShowFrame(K);
    // No stop action: the clip blinks over and over while it stands.

    Result->PlaceObject(Blink, 1);
    Result->ShowFrame(FrameCount16(GetFrameCount1(), "the in phase"));
    return Result;
}

TFlashSprite* TTextEffectObject::Snap_Wave(TGPSizeF& Size) {
    return RunSweep(*this, Size, WaveProfile);
}

TFlashSprite* TTextEffectObject::Snap_Piano2(TGPSizeF& Size) {
    return RunSweep(*this, Size, PianoProfile);
}

TFlashSprite* TTextEffectObject::Snap_Magnifier(TGPSizeF& Size) {
    return RunSweep(*this, Size, MagnifierProfile);
}

TFlashSprite* TTextEffectObject::Snap_Magnifier2(TGPSizeF& Size) {
    return RunSweep(*this, Size, Magnifier2Profile);
}

// Belch: every letter plays in a letter clip of its own (EffectParts.h), placed
// in the result sprite on its first frame. Clip i waits D * i frames (the stagger), then squashes
// for N frames (twice as wide, flat on the bottom of the line), recovers for N frames and, standing
// at rest, sends a ghost up three line heights for G frames while it fades; then the clip stops on
// the letter at rest.
//
//   clip i:  |-- wait D*i --|-- squash N --|-- recover N --|-- ghost G --|stop|
//
// With c letters: D = Floor(n / 3 / c), M = n - c * D, N = (M - 1) div 4 and
// G = M - 2N, so that the phases of one clip fill M frames.
TFlashSprite* TTextEffectObject::Snap_Belch(TGPSizeF& Size) {
    CheckCharacterLimit(2); // a text and a clip per letter
    TFlashSprite* Result = GetMovie()->AddSprite(nullptr);
    Size = CalStaticTextSize();
    MakeLetters2(false);
    const std::int32_t Count = FLetterCount;
    const std::int32_t Frames = GetFrameCount1();
    const double TH = GetTextH();

    // A first line without characters has no letter to burp: no clip is made
    // and the stagger is never divided by the count. The result sprite still
    // lasts the n frames of the in time, empty, so that the effect keeps its
    // length on screen wherever it is framed.
    std::int32_t Stagger = 0;
    if (Count > 0)
        Stagger =
            static_cast<std::int32_t>(std::floor(static_cast<long double>(Frames) / 3.0L / Count));
    const std::int32_t Phases = Frames - Count * Stagger;
    const std::int32_t Squash = (Phases - 1) / 4; // truncates toward zero: 0 for M = 0
    const std::int32_t Ghost = Phases - 2 * Squash;

    if (Count > 0) {
        TLetterClip Plan;
        Plan.Rest = TH / 2;
        // Waiting at rest.
        Plan.Wait = TLetterClip::TWait{Plan.Rest, std::nullopt};
        Plan.Squash = Squash;
        Plan.Ghost = Ghost;
        Plan.GhostTop = static_cast<double>(static_cast<long double>(TH) / 2 - 3.0L * TH);
        const TLetterClipMaker Clips(GetMovie(), Plan);
        // A placement per clip, the one frame, and the removal of every clip.
        Result->Reserve(1, 2 * static_cast<std::size_t>(Count));
        const long double Left = -static_cast<long double>(Size.Width) / 2;
        for (std::int32_t I = 0; I < Count; ++I) {
            const auto X = static_cast<float>(Left + FLetterPos[static_cast<std::size_t>(I)]);
            // The product is formed without overflow.
            Result->PlaceObject(
                Clips.Make(FLetters[static_cast<std::size_t>(I)], X, std::int64_t{Stagger} * I),
                static_cast<std::uint16_t>(I));
        }
    }

    ShowFrameEx(Result, FrameCount16(Frames, "the in phase"));
    RemoveAllObj(Result);
    return Result;
}

} // namespace kirotext
