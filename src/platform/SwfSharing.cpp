#include "SwfSharing.h"

#include <cmath>
#include <optional>
#include <utility>

namespace kirotext {

namespace {

// Translations at most this far (in twips) are moved: a sum of two of them
// stays below 2^23, well inside what a player's 32-bit floats hold exactly.
constexpr double kMostTwips = 1 << 22;

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// A placement's x or y in twips as the file writes it (rounded half to even,
// as PlacementMatrix rounds: a float times 20 is exact in a double), or none
// when it is not finite or not well inside kMostTwips.
std::optional<std::int32_t> Twips(float Pixels) {
    const double T = static_cast<double>(Pixels) * 20;
    if (!(std::fabs(T) < kMostTwips))
        return std::nullopt;
    return static_cast<std::int32_t>(std::lrint(T));
}

// Whether the file's 2x2 part of P is the identity (scales of exactly 1, no turn).
bool MovesOnly(const TFlashPlaceObject& P) {
    return !P.HasRotate() && P.ScaleX() == 1.0f && P.ScaleY() == 1.0f;
}

// Every placement a timeline holds: those of its shown frames, and those
// after them, which never play but are counted all the same.
template <class TVisit> void ForEachPlacement(const TFlashSprite& Sprite, const TVisit& Visit) {
    auto Run = [&](const TFrameBlock& Block) {
        for (const TTimelineRecord& R : Block.Records)
            if (R.Kind == TTimelineRecord::TKind::Place)
                Visit(*R.Place);
    };
    for (const TFrameBlock& Block : Sprite.Blocks())
        Run(Block);
    Run(Sprite.OpenBlock());
}

} // namespace

TSpriteOffsets::TSpriteOffsets(const TFlashMovie& Movie) : FMovie(Movie) {
    const auto& Objects = Movie.Objects();
    const std::size_t Count = Objects.size();
    // The creation index of a sprite of this movie (the root has none).
    auto SpriteIndex = [&](const TFlashVisualObject* O) {
        if (!O || !O->IsSprite() || &O->Movie() != &Movie)
            return kNone;
        const std::size_t I = O->CreationIndex();
        return I < Count && Objects[I].get() == O ? I : kNone;
    };
    auto SpriteAt = [&](std::size_t I) {
        return static_cast<const TFlashSprite*>(Objects[I].get());
    };

    // 1. The sprites the root reaches; a sprite is bent when one of its
    // placements is more than a translation, moves it too far, or masks or
    // is masked.
    std::vector<std::uint8_t> Reached(Count, 0), Bent(Count, 0);
    std::vector<const TFlashSprite*> Todo{Movie.Root()};
    while (!Todo.empty()) {
        const TFlashSprite& S = *Todo.back();
        Todo.pop_back();
        ForEachPlacement(S, [&](const TFlashPlaceObject& P) {
            const std::size_t Object = SpriteIndex(P.Object()), Mask = SpriteIndex(P.Mask());
            for (std::size_t I : {Object, Mask})
                if (I != kNone && !Reached[I]) {
                    Reached[I] = 1;
                    Todo.push_back(SpriteAt(I));
                }
            if (Object != kNone &&
                (P.Mask() || !MovesOnly(P) || !Twips(P.TranslateX()) || !Twips(P.TranslateY())))
                Bent[Object] = 1;
            if (Mask != kNone)
                Bent[Mask] = 1;
        });
    }
    // 2. Below a bent sprite the 2x2 part of the world may be anything: every
    // sprite placed there is bent too.
    for (std::size_t I = 0; I < Count; ++I)
        if (Bent[I])
            Todo.push_back(SpriteAt(I));
    while (!Todo.empty()) {
        const TFlashSprite& S = *Todo.back();
        Todo.pop_back();
        ForEachPlacement(S, [&](const TFlashPlaceObject& P) {
            for (std::size_t I : {SpriteIndex(P.Object()), SpriteIndex(P.Mask())})
                if (I != kNone && !Bent[I]) {
                    Bent[I] = 1;
                    Todo.push_back(SpriteAt(I));
                }
        });
    }

    // 3. The offsets, children before parents: a placement of a sprite counts
    // with the sprite's offset added, as it is written. (A sprite that places
    // itself, which no file can hold, counts its own offset as 0.)
    std::vector<TOffset> Offsets(Count);
    bool Any = false;
    std::vector<std::uint8_t> State(Count, 0);       // 0 not reached, 1 on the way, 2 done
    std::vector<std::pair<std::size_t, bool>> Stack; // sprite, its children pushed
    auto PushChildren = [&](const TFlashSprite& S) {
        ForEachPlacement(S, [&](const TFlashPlaceObject& P) {
            const std::size_t I = SpriteIndex(P.Object());
            if (I != kNone && !Bent[I] && State[I] == 0)
                Stack.emplace_back(I, false);
        });
    };
    PushChildren(*Movie.Root());
    while (!Stack.empty()) {
        const auto [Index, Expanded] = Stack.back();
        Stack.pop_back();
        const TFlashSprite& S = *SpriteAt(Index);
        if (!Expanded) {
            if (State[Index] != 0)
                continue;
            State[Index] = 1;
            Stack.emplace_back(Index, true);
            PushChildren(S);
            continue;
        }
        State[Index] = 2;
        std::optional<std::int32_t> X, Y; // the value all placements share so far
        bool SameX = true, SameY = true;
        auto Meet = [](std::optional<std::int32_t>& Common, bool& Same,
                       std::optional<std::int32_t> Twips, std::int32_t Inner) {
            if (!Same)
                return;
            if (!Twips) {
                Same = false;
                return;
            }
            const std::int32_t V = *Twips + Inner;
            if (Common && *Common != V)
                Same = false;
            Common = V;
        };
        ForEachPlacement(S, [&](const TFlashPlaceObject& P) {
            const std::size_t I = SpriteIndex(P.Object());
            const TOffset Inner = I != kNone && !P.Mask() ? Offsets[I] : TOffset{};
            Meet(X, SameX, Twips(P.TranslateX()), Inner.X);
            Meet(Y, SameY, Twips(P.TranslateY()), Inner.Y);
        });
        TOffset& O = Offsets[Index];
        if (SameX && X && std::fabs(*X) < kMostTwips)
            O.X = *X;
        if (SameY && Y && std::fabs(*Y) < kMostTwips)
            O.Y = *Y;
        Any = Any || O.X != 0 || O.Y != 0;
    }
    if (Any)
        FOffsets = std::move(Offsets);
}

TSpriteOffsets::TOffset TSpriteOffsets::Of(const TFlashVisualObject* Object) const {
    if (FOffsets.empty() || !Object || !Object->IsSprite() || &Object->Movie() != &FMovie)
        return TOffset{};
    const std::size_t I = Object->CreationIndex();
    if (I >= FOffsets.size() || FMovie.Objects()[I].get() != Object)
        return TOffset{};
    return FOffsets[I];
}

} // namespace kirotext
