#include "SwfSharing.h"

#include "TimelinePlayer.h"

#include <bit>
#include <cmath>
#include <unordered_map>
#include <utility>

namespace kirotext {

namespace {

// Translations at most this far (in twips) are moved: a sum of three of them
// stays below 2^23, well inside what a player's 32-bit floats hold exactly.
constexpr double kMostTwips = 1 << 21;

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// A placement's x or y in twips as the file writes it (rounded as
// PlacementMatrix rounds), or none when it is not finite or not well inside
// kMostTwips.
std::optional<std::int32_t> Twips(float Pixels) {
    const double T = static_cast<double>(Pixels) * 20;
    if (!(std::fabs(T) < kMostTwips))
        return std::nullopt;
    return RoundWithin31(T);
}

// Whether the file's 2x2 part of P is the identity (scales of exactly 1, no turn).
bool MovesOnly(const TFlashPlaceObject& P) {
    return !P.HasRotate() && P.ScaleX() == 1.0f && P.ScaleY() == 1.0f;
}

int ActionCode(const TFlashActionScript* A) {
    return A && A->HasStopAll() ? 2 : A && A->HasStop() ? 1 : 0;
}

std::uint64_t Mix(std::uint64_t H, std::uint64_t V) {
    return H ^ (V + 0x9E3779B97F4A7C15ull + (H << 6) + (H >> 2));
}

std::uint64_t Bits(float F) { return std::bit_cast<std::uint32_t>(F); }

// The fields of a placement the file's matrix (but for the translation) and
// colour transform come from, and how it replaces what stood.
template <class TSame>
bool SameLook(const TFlashPlaceObject& A, const TFlashPlaceObject& B, const TSame& Same) {
    return A.RemoveDepth() == B.RemoveDepth() && A.HasRotate() == B.HasRotate() &&
           Same(A.Rotation(), B.Rotation()) && Same(A.ScaleX(), B.ScaleX()) &&
           Same(A.ScaleY(), B.ScaleY()) && A.EffectiveAlpha() == B.EffectiveAlpha();
}

// A placement's fields in the hash, with its translation as written but
// for the sprite's own offset, relative to the first placement's (RX, RY).
std::uint64_t MixPlacement(std::uint64_t H, const TTimelineRecord& R, std::int64_t RX,
                           std::int64_t RY) {
    const TFlashPlaceObject& P = *R.Place;
    H = Mix(H, std::uint64_t{R.Depth} | std::uint64_t{P.EffectiveAlpha()} << 16 |
                   std::uint64_t{P.RemoveDepth()} << 24 | std::uint64_t{P.HasRotate()} << 25 |
                   std::uint64_t{P.Mask() != nullptr} << 26 | Bits(P.Rotation()) << 32);
    H = Mix(H, Bits(P.ScaleX()) << 32 | Bits(P.ScaleY()));
    return Mix(H, static_cast<std::uint64_t>(RX) << 32 ^ static_cast<std::uint64_t>(RY));
}

} // namespace

std::size_t TSpriteOffsets::IndexOf(const TFlashVisualObject* O) const {
    if (!O || !O->IsSprite() || &O->Movie() != &FMovie)
        return kNone;
    const std::size_t I = O->CreationIndex();
    return I < FSprites.size() && FMovie.Objects()[I].get() == O ? I : kNone;
}

TSpriteOffsets::TSpriteOffsets(const TFlashMovie& Movie)
    : FMovie(Movie), FSprites(Movie.Objects().size()) {
    const auto& Objects = Movie.Objects();
    const std::size_t Count = Objects.size();
    auto SpriteAt = [&](std::size_t I) {
        return static_cast<const TFlashSprite*>(Objects[I].get());
    };
    // A sprite is bent when one of its placements is more than a translation,
    // moves it too far, or masks or is masked: its offset stays 0.
    std::vector<std::uint8_t> Bent(Count, 0), State(Count, 0); // state: 1 seen, 2 done
    bool AnyBent = false;
    std::vector<std::pair<std::size_t, bool>> Stack; // sprite, children already pushed

    // One look at a timeline's records, children before parents: the first
    // look (Expand) also pushes the sprites it places that are not done yet
    // and marks the bent ones; a sprite whose children were all done is done
    // with it, any other is looked at again once they are. Gives whether
    // children were pushed. The hash covers the records that play (the open
    // ones only in a timeline that shows no frame), the offsets all of them.
    auto Look = [&](const TFlashSprite& S, std::size_t Index, bool Expand) {
        bool Pushed = false;
        std::optional<std::int32_t> X, Y; // the value all placements share so far
        bool SameX = true, SameY = true, Hashed = true;
        std::optional<std::int64_t> FirstX, FirstY;
        std::uint64_t H = Mix(0, S.Blocks().size());
        auto Meet = [](std::optional<std::int32_t>& Common, bool& Same, std::int32_t V) {
            if (Common && *Common != V)
                Same = false;
            Common = V;
        };
        auto Run = [&](const TFrameBlock& Block, bool Plays) {
            if (Plays)
                H = Mix(H, std::uint64_t{Block.Count} << 32 | Block.Records.size() << 2 |
                               ActionCode(Block.Actions));
            for (const TTimelineRecord& R : Block.Records) {
                if (R.Kind != TTimelineRecord::TKind::Place) {
                    if (Plays)
                        H = Mix(H, ~std::uint64_t{R.Depth});
                    continue;
                }
                const TFlashPlaceObject& P = *R.Place;
                const std::optional<std::int32_t> TX = Twips(P.TranslateX());
                const std::optional<std::int32_t> TY = Twips(P.TranslateY());
                const std::size_t Child = IndexOf(P.Object()), Mask = IndexOf(P.Mask());
                if (Expand) {
                    for (std::size_t I : {Child, Mask})
                        if (I != kNone && State[I] == 0) {
                            Stack.emplace_back(I, false);
                            Pushed = true;
                        }
                    if (Child != kNone && (P.Mask() || !MovesOnly(P) || !TX || !TY))
                        Bent[Child] = AnyBent = true;
                    if (Mask != kNone)
                        Bent[Mask] = AnyBent = true;
                }
                const TOffset Inner =
                    Child != kNone && !P.Mask() ? FSprites[Child].Offset : TOffset{};
                const std::int64_t VX = std::int64_t{TX.value_or(0)} + Inner.X;
                const std::int64_t VY = std::int64_t{TY.value_or(0)} + Inner.Y;
                SameX = SameX && TX;
                SameY = SameY && TY;
                Meet(X, SameX, static_cast<std::int32_t>(VX));
                Meet(Y, SameY, static_cast<std::int32_t>(VY));
                if (!TX || !TY) {
                    Hashed = false;
                    continue;
                }
                if (Plays) {
                    FirstX = FirstX.value_or(VX);
                    FirstY = FirstY.value_or(VY);
                    H = MixPlacement(H, R, VX - *FirstX, VY - *FirstY);
                }
            }
        };
        for (const TFrameBlock& Block : S.Blocks())
            Run(Block, true);
        const bool OpenPlays = S.Blocks().empty();
        if (OpenPlays)
            H = Mix(H, ActionCode(S.OpenBlock().Actions));
        Run(S.OpenBlock(), OpenPlays);
        if (Index != kNone && !Pushed) {
            TSprite& Done = FSprites[Index];
            if (SameX && X && std::fabs(*X) < kMostTwips)
                Done.Offset.X = *X;
            if (SameY && Y && std::fabs(*Y) < kMostTwips)
                Done.Offset.Y = *Y;
            Done.Hash = H;
            Done.Hashed = Hashed;
            State[Index] = 2;
        }
        return Pushed;
    };

    Look(*Movie.Root(), kNone, true);
    while (!Stack.empty()) {
        const auto [Index, Expanded] = Stack.back();
        Stack.pop_back();
        if (State[Index] == 2 || (!Expanded && State[Index] == 1))
            continue; // done, or on the way down (a sprite placing itself: refused later)
        State[Index] = 1;
        Stack.emplace_back(Index, true);
        if (!Look(*SpriteAt(Index), Index, !Expanded))
            Stack.pop_back();
    }

    // Below a bent sprite the 2x2 part of the world may be anything: every
    // sprite placed there is bent too. Parents keep offsets worked out with
    // the children's: any offset is exact, as long as it moves as a whole.
    if (!AnyBent)
        return;
    std::vector<const TFlashSprite*> Todo;
    for (std::size_t I = 0; I < Count; ++I)
        if (Bent[I])
            Todo.push_back(SpriteAt(I));
    while (!Todo.empty()) {
        const TFlashSprite& S = *Todo.back();
        Todo.pop_back();
        auto Run = [&](const TFrameBlock& Block) {
            for (const TTimelineRecord& R : Block.Records)
                if (R.Kind == TTimelineRecord::TKind::Place)
                    for (std::size_t I : {IndexOf(R.Place->Object()), IndexOf(R.Place->Mask())})
                        if (I != kNone && !Bent[I]) {
                            Bent[I] = 1;
                            Todo.push_back(SpriteAt(I));
                        }
        };
        for (const TFrameBlock& Block : S.Blocks())
            Run(Block);
        Run(S.OpenBlock());
    }
    for (std::size_t I = 0; I < Count; ++I)
        if (Bent[I])
            FSprites[I].Offset = TOffset{};
}

TSpriteOffsets::TOffset TSpriteOffsets::Of(const TFlashVisualObject* Object) const {
    const std::size_t I = IndexOf(Object);
    return I == kNone ? TOffset{} : FSprites[I].Offset;
}

std::optional<std::uint64_t> TSpriteOffsets::HashOf(const TFlashSprite& Sprite) const {
    const std::size_t I = IndexOf(&Sprite);
    if (I == kNone || !FSprites[I].Hashed)
        return std::nullopt;
    return FSprites[I].Hash;
}

bool WrittenAlike(const TFlashSprite& A, const TFlashSprite& B, const TSpriteOffsets& Offsets,
                  const std::function<bool(const TFlashVisualObject*, const TFlashVisualObject*)>&
                      SameCharacter) {
    if (&A == &B)
        return true;
    if (A.Blocks().size() != B.Blocks().size())
        return false;
    const TSpriteOffsets::TOffset OwnA = Offsets.Of(&A), OwnB = Offsets.Of(&B);
    // The objects of A and B paired one to one, each pair one character.
    std::unordered_map<const TFlashVisualObject*, const TFlashVisualObject*> AToB, BToA;
    const TFlashVisualObject *LastA = nullptr, *LastB = nullptr; // the pair met last
    auto Pair = [&](const TFlashVisualObject* X, const TFlashVisualObject* Y) {
        if (!X || !Y)
            return X == Y;
        if (X == LastA && Y == LastB)
            return true;
        const auto [ToB, NewX] = AToB.try_emplace(X, Y);
        if (NewX ? !BToA.try_emplace(Y, X).second || !SameCharacter(X, Y) : ToB->second != Y)
            return false;
        LastA = X;
        LastB = Y;
        return true;
    };
    auto SameBits = [](float F, float G) { return Bits(F) == Bits(G); };
    auto SameRecords = [&](const TFrameBlock& BA, const TFrameBlock& BB) {
        if (ActionCode(BA.Actions) != ActionCode(BB.Actions) ||
            BA.Records.size() != BB.Records.size())
            return false;
        for (std::size_t I = 0; I < BA.Records.size(); ++I) {
            const TTimelineRecord &RA = BA.Records[I], &RB = BB.Records[I];
            if (RA.Kind != RB.Kind || RA.Depth != RB.Depth)
                return false;
            if (RA.Kind != TTimelineRecord::TKind::Place)
                continue;
            const TFlashPlaceObject &PA = *RA.Place, &PB = *RB.Place;
            if (!SameLook(PA, PB, SameBits))
                return false;
            const auto XA = Twips(PA.TranslateX()), YA = Twips(PA.TranslateY());
            const auto XB = Twips(PB.TranslateX()), YB = Twips(PB.TranslateY());
            if (!XA || !YA || !XB || !YB)
                return false;
            const TSpriteOffsets::TOffset InA = Offsets.Of(PA.Object()),
                                          InB = Offsets.Of(PB.Object());
            if (std::int64_t{*XA} + InA.X - OwnA.X != std::int64_t{*XB} + InB.X - OwnB.X ||
                std::int64_t{*YA} + InA.Y - OwnA.Y != std::int64_t{*YB} + InB.Y - OwnB.Y)
                return false;
            if (!Pair(PA.Object(), PB.Object()) || !Pair(PA.Mask(), PB.Mask()))
                return false;
        }
        return true;
    };
    for (std::size_t I = 0; I < A.Blocks().size(); ++I)
        if (A.Blocks()[I].Count != B.Blocks()[I].Count ||
            !SameRecords(A.Blocks()[I], B.Blocks()[I]))
            return false;
    return !A.Blocks().empty() || SameRecords(A.OpenBlock(), B.OpenBlock());
}

} // namespace kirotext
