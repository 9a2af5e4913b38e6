#include "SwfSharing.h"

#include "TimelinePlayer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <memory>
#include <span>
#include <stdexcept>
#include <typeinfo>
#include <unordered_map>
#include <utility>

namespace kirotext {

namespace {

// Translations at most this far (in twips) are moved: a sum of three of them
// stays below 2^23, well inside what a player's 32-bit floats hold exactly.
constexpr double kMostTwips = 1 << 21;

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

// Block B of Sprite's closed blocks, or its open block for B = Blocks().size().
const TFrameBlock& BlockAt(const TFlashSprite& Sprite, std::size_t B) {
    return B < Sprite.Blocks().size() ? Sprite.Blocks()[B] : Sprite.OpenBlock();
}

// Calls Fn with every record of Sprite, the closed blocks' and then the open
// block's, in order, until it gives false: records that lie one after the
// other in memory (as those of blocks made one after the other most often
// do) in one run, so that a look at many blocks of one record each costs
// little more than a look at their records.
template <class TFn> void EachRun(const TFlashSprite& Sprite, TFn&& Fn) {
    const TFrameBlock* const Blocks = Sprite.Blocks().data();
    const std::size_t Count = Sprite.Blocks().size();
    const TTimelineRecord *Begin = nullptr, *End = nullptr;
    for (std::size_t B = 0; B <= Count + 1; ++B) { // Count + 1: the run left over
        std::span<const TTimelineRecord> Records;
        if (B <= Count) {
            Records = (B < Count ? Blocks[B] : Sprite.OpenBlock()).Records;
            if (Records.empty())
                continue;
            if (Records.data() == End) {
                End += Records.size();
                continue;
            }
        }
        if (Begin != End && !Fn(std::span<const TTimelineRecord>(Begin, End)))
            return;
        Begin = Records.data();
        End = Begin + Records.size();
    }
}

int ActionCode(const TFlashActionScript* A) {
    return A && A->HasStopAll() ? 2 : A && A->HasStop() ? 1 : 0;
}

// One step of a hash: for each V a bijection of H, so two sequences of words
// that differ in one word never hash alike.
std::uint64_t Mix(std::uint64_t H, std::uint64_t V) { return (H ^ V) * 0x9E3779B97F4A7C15ull; }

std::uint64_t Bits(float F) { return std::bit_cast<std::uint32_t>(F); }

// The fields of a placement the file's matrix (but for the translation) and
// colour transform come from, and how it replaces what stood.
template <class TSame>
bool SameLook(const TFlashPlaceObject& A, const TFlashPlaceObject& B, const TSame& Same) {
    return A.RemoveDepth() == B.RemoveDepth() && A.HasRotate() == B.HasRotate() &&
           Same(A.Rotation(), B.Rotation()) && Same(A.ScaleX(), B.ScaleX()) &&
           Same(A.ScaleY(), B.ScaleY()) && A.EffectiveAlpha() == B.EffectiveAlpha();
}

// A placement's depth, alpha, flags and turn, as the hash takes them: every
// field SameLook compares, and the kind and depth of the record.
constexpr int kMaskedBit = 26;
std::uint64_t LookWord(const TTimelineRecord& R) {
    const TFlashPlaceObject& P = *R.Place;
    return std::uint64_t{R.Depth} | std::uint64_t{P.EffectiveAlpha()} << 16 |
           std::uint64_t{P.RemoveDepth()} << 24 | std::uint64_t{P.HasRotate()} << 25 |
           std::uint64_t{P.Mask() != nullptr} << kMaskedBit | Bits(P.Rotation()) << 32;
}
std::uint64_t ScaleWord(const TFlashPlaceObject& P) {
    return Bits(P.ScaleX()) << 32 | Bits(P.ScaleY());
}
// A removal's word in the hash: every bit above its depth set, where a
// placement's word has bit 27 clear.
std::uint64_t RemovalWord(const TTimelineRecord& R) { return ~std::uint64_t{R.Depth}; }
bool IsRemovalWord(std::uint64_t Word) { return (Word >> 27) & 1; }

// The value (in twips, the offset of what is placed added) that every
// placement of a sprite has in common in x or in y, met placement by placement.
class TCommon {
public:
    bool Same() const { return FSame; }

    // A placement at Pixels, of something with offset Inner. A coordinate
    // that is bit for bit the first one's, with the same offset, is the same
    // value: only another one needs rounding.
    void Meet(float Pixels, std::int32_t Inner) {
        if (!FSame || (FSeen && std::bit_cast<std::uint32_t>(Pixels) == FBits && Inner == FInner))
            return;
        FBits = std::bit_cast<std::uint32_t>(Pixels);
        FInner = Inner;
        MeetTwips(Twips(Pixels), Inner);
    }
    // A placement at Twips (none when not finite or not near), of something
    // with offset Inner.
    void MeetTwips(std::optional<std::int32_t> Twips, std::int32_t Inner) {
        if (!FSame)
            return;
        const std::int64_t Value = std::int64_t{Twips.value_or(0)} + Inner;
        if (!FSeen) {
            FSeen = true;
            FValue = static_cast<std::int32_t>(Value); // both terms are below 2^21
        }
        FSame = Twips && Value == FValue;
    }
    // The offset: the common value when there is one and it is near.
    std::int32_t Offset() const {
        return FSame && FSeen && std::fabs(FValue) < kMostTwips ? FValue : 0;
    }

private:
    bool FSame = true, FSeen = false;
    std::int32_t FValue = 0; // the first placement's
    std::uint32_t FBits = 0; // the coordinate last rounded, as a float
    std::int32_t FInner = 0; // and the offset that came with it
};

} // namespace

// The walk has three steps:
// 1. Which sprites are hashed: those another could be written alike to (one
//    with as many blocks and frames, which a hash covers, and without blocks,
//    as many records, as then the open block plays).
// 2. From the root down, children before parents (a sprite placed by several
//    is taken once): every placement of a sprite is looked at for what it
//    places, and a sprite placed with more than a translation, too far, or in
//    a masked placement is marked bent. A sprite whose children are all done
//    (or on the way down) gets its offset, from its placements and the
//    offsets of what they place, and its hash from the same look. Any other
//    gets them once its children are done, from a second look (left as soon
//    as neither x nor y can be shared, where no hash is wanted).
// 3. Below a bent sprite the 2x2 part of the world may be anything: every
//    sprite placed there is bent too, and the offset of every bent sprite is 0.
//    Parents keep offsets worked out with the children's: any offset is exact,
//    as long as it moves as a whole.
TSpriteOffsets::TSpriteOffsets(const TFlashMovie& Movie)
    : FMovie(Movie), FSprites(Movie.Objects().size()), FCount(FSprites.size()) {
    ChooseHashed();
    std::vector<std::pair<std::size_t, bool>> Stack; // sprite, children already pushed
    std::vector<std::size_t> Order;                  // children before parents
    Look(*Movie.Root(), &Stack, nullptr);
    while (!Stack.empty()) {
        const auto [Index, Expanded] = Stack.back();
        Stack.pop_back();
        TSprite& S = FSprites[Index];
        if (S.State == 2 || (!Expanded && S.State == 1))
            continue; // done, or on the way down (a sprite placing itself: refused later)
        S.State = 1;
        const TFlashSprite& Sprite = SpriteAt(Index);
        if (Expanded) {
            if (S.ToHash)
                Hash(Sprite, nullptr, S);
            else
                Look(Sprite, nullptr, &S.Offset);
        } else {
            Stack.emplace_back(Index, true);
            if (S.ToHash ? Hash(Sprite, &Stack, S) : Look(Sprite, &Stack, &S.Offset))
                continue; // looked at again once its children are done
            Stack.pop_back();
        }
        S.State = 2;
        Order.push_back(Index);
    }

    if (FAnyBent) {
        std::vector<std::size_t> Todo;
        for (std::size_t I : Order)
            if (FSprites[I].Bent)
                Todo.push_back(I);
        while (!Todo.empty()) {
            const TFlashSprite& S = SpriteAt(Todo.back());
            Todo.pop_back();
            for (std::size_t B = 0; B <= S.Blocks().size(); ++B)
                for (const TTimelineRecord& R : BlockAt(S, B).Records)
                    if (R.Kind == TTimelineRecord::TKind::Place)
                        for (std::size_t I : {IndexOf(R.Place->Object()), IndexOf(R.Place->Mask())})
                            if (I != kNone && !FSprites[I].Bent) {
                                FSprites[I].Bent = true;
                                Todo.push_back(I);
                            }
        }
        for (std::size_t I : Order)
            if (FSprites[I].Bent)
                FSprites[I].Offset = TOffset{};
    }
    for (std::size_t I : Order)
        FAnyOffset = FAnyOffset || FSprites[I].Offset.X != 0 || FSprites[I].Offset.Y != 0;
}

// Marks the sprites of the movie to hash, and makes room for what they keep.
void TSpriteOffsets::ChooseHashed() {
    // What a hash covers, told at once: the blocks and (without blocks)
    // records, and the fields of the first record of the first and of the
    // last block that plays. Not the frames: sprites that differ only in
    // those are hashed too, so that one may be written from another's tags
    // (the frames sort last, after what is compared).
    struct TKey {
        std::size_t Blocks;
        std::size_t Open;
        std::array<std::uint64_t, 4> Records;
        std::int32_t Frames;
        std::size_t Index;
        auto operator<=>(const TKey&) const = default;
    };
    auto FirstRecord = [](const TFrameBlock& Block, std::uint64_t* Words) {
        if (Block.Records.empty())
            return;
        const TTimelineRecord& R = Block.Records.front();
        const bool Placed = R.Kind == TTimelineRecord::TKind::Place;
        Words[0] = Placed ? LookWord(R) : RemovalWord(R);
        Words[1] = Placed ? ScaleWord(*R.Place) : 0;
    };
    std::vector<TKey> Keys;
    for (std::size_t I = 0; I < FCount; ++I) {
        // (Only the movie makes sprites, of this very class: no cast needed.)
        const TFlashObject& O = *FMovie.Objects()[I];
        if (typeid(O) != typeid(TFlashSprite))
            continue;
        const TFlashSprite& S = SpriteAt(I);
        TKey Key{S.Blocks().size(),
                 S.Blocks().empty() ? S.OpenBlock().Records.size() : 0,
                 {},
                 S.GetFrameCount(),
                 I};
        FirstRecord(S.Blocks().empty() ? S.OpenBlock() : S.Blocks().front(), &Key.Records[0]);
        FirstRecord(S.Blocks().empty() ? S.OpenBlock() : S.Blocks().back(), &Key.Records[2]);
        Keys.push_back(Key);
    }
    if (Keys.size() < 2)
        return;
    std::sort(Keys.begin(), Keys.end());
    auto Alike = [&](std::size_t K, std::size_t L) {
        return Keys[K].Blocks == Keys[L].Blocks && Keys[K].Open == Keys[L].Open &&
               Keys[K].Records == Keys[L].Records;
    };
    std::size_t Records = 0;
    for (std::size_t K = 0; K < Keys.size(); ++K)
        if ((K > 0 && Alike(K - 1, K)) || (K + 1 < Keys.size() && Alike(K, K + 1))) {
            const TFlashSprite& S = SpriteAt(Keys[K].Index);
            Records += S.Blocks().empty() ? S.OpenBlock().Records.size() : 0;
            for (const TFrameBlock& Block : S.Blocks())
                Records += Block.Records.size();
            FSprites[Keys[K].Index].ToHash = true;
        }
    if (Records > 0)
        FKept.reset(new TKept[Records]);
}

// One look at Sprite's records. With Stack, pushes the sprites it places that
// the walk has not met yet and marks the bent ones; gives whether any was
// pushed. Without, looks no further than its offset needs. Unless something
// was pushed, sets Offset (when given) from the offsets of the sprites placed
// as they stand.
bool TSpriteOffsets::Look(const TFlashSprite& Sprite,
                          std::vector<std::pair<std::size_t, bool>>* Stack, TOffset* Offset) {
    bool Pushed = false;
    bool Meeting = Offset != nullptr; // x or y may still be shared
    TCommon X, Y;
    EachRun(Sprite, [&](std::span<const TTimelineRecord> Records) {
        for (const TTimelineRecord& R : Records) {
            if (R.Kind != TTimelineRecord::TKind::Place)
                continue;
            const TFlashPlaceObject& P = *R.Place;
            // Most placements are of a text or shape, unmasked: nothing to push or bend.
            const TOffset Inner = P.Mask() || (P.Object() && P.Object()->IsSprite())
                                      ? Placed(P, Stack, Pushed)
                                      : TOffset{};
            if (Meeting) {
                X.Meet(P.TranslateX(), Inner.X);
                Y.Meet(P.TranslateY(), Inner.Y);
                Meeting = X.Same() || Y.Same();
            } else if (!Stack) {
                return false; // nothing more to learn
            }
        }
        return true;
    });
    if (Offset && !Pushed)
        *Offset = TOffset{X.Offset(), Y.Offset()};
    return Pushed;
}

// A placement of a sprite or through a mask met in a look: with Stack, the
// sprites it places are pushed when the walk has not met them yet (Pushed
// set), and marked bent where they must be. Gives the offset of the sprite it
// places unmasked, as it stands.
TSpriteOffsets::TOffset TSpriteOffsets::Placed(const TFlashPlaceObject& P,
                                               std::vector<std::pair<std::size_t, bool>>* Stack,
                                               bool& Pushed) {
    const std::size_t Child = IndexOf(P.Object()), Mask = IndexOf(P.Mask());
    if (Stack) {
        for (std::size_t I : {Child, Mask})
            if (I != kNone && FSprites[I].State == 0) {
                Stack->emplace_back(I, false);
                Pushed = true;
            }
        if (Child != kNone &&
            (P.Mask() || !MovesOnly(P) || !Twips(P.TranslateX()) || !Twips(P.TranslateY())))
            FSprites[Child].Bent = FAnyBent = true;
        if (Mask != kNone)
            FSprites[Mask].Bent = FAnyBent = true;
    }
    return Child != kNone && !P.Mask() ? FSprites[Child].Offset : TOffset{};
}

// A look at Sprite's records as Look takes one, for a sprite to hash:
// unless something was pushed, sets Out's offset, and its hash from the
// records that play (the open ones only in a timeline that shows no frame),
// kept where every translation is finite and near, with those records as
// written (for WrittenAlike).
bool TSpriteOffsets::Hash(const TFlashSprite& Sprite,
                          std::vector<std::pair<std::size_t, bool>>* Stack, TSprite& Out) {
    const std::vector<TFrameBlock>& Blocks = Sprite.Blocks();
    // Kept after what the sprites hashed before keep (the room is made for all).
    TKept* Kept = FKept.get() + FKeptCount;
    bool Pushed = false;
    bool Hashed = true;
    TCommon X, Y;
    bool First = false;
    std::int64_t FirstX = 0, FirstY = 0; // the first placement's that plays
    std::uint64_t H = Mix(0, Blocks.size());
    for (std::size_t B = 0; B <= Blocks.size(); ++B) {
        const TFrameBlock& Block = BlockAt(Sprite, B);
        const bool Plays = B < Blocks.size() || Blocks.empty();
        if (Plays) {
            const int Action = ActionCode(Block.Actions);
            if (B == Blocks.size())
                H = Mix(H, Action);
            H = Mix(H, std::uint64_t{Block.Count} << 32 | Block.Records.size() << 2 | Action);
        }
        for (const TTimelineRecord& R : Block.Records) {
            if (R.Kind != TTimelineRecord::TKind::Place) {
                if (Plays) {
                    const std::uint64_t Word = RemovalWord(R);
                    H = Mix(H, Word);
                    *Kept++ = TKept{Word, 0, 0, 0, nullptr, nullptr};
                }
                continue;
            }
            const TFlashPlaceObject& P = *R.Place;
            const TOffset Inner = P.Mask() || (P.Object() && P.Object()->IsSprite())
                                      ? Placed(P, Stack, Pushed)
                                      : TOffset{};
            const std::optional<std::int32_t> TX = Twips(P.TranslateX());
            const std::optional<std::int32_t> TY = Twips(P.TranslateY());
            X.MeetTwips(TX, Inner.X);
            Y.MeetTwips(TY, Inner.Y);
            if (!TX || !TY) {
                Hashed = false;
                continue;
            }
            if (Plays) {
                const std::int64_t VX = std::int64_t{*TX} + Inner.X;
                const std::int64_t VY = std::int64_t{*TY} + Inner.Y;
                if (!First) {
                    FirstX = VX;
                    FirstY = VY;
                    First = true;
                }
                const std::uint64_t Look = LookWord(R), Scale = ScaleWord(P);
                *Kept++ = TKept{Look, Scale, *TX, *TY, P.Object(), P.Mask()};
                const std::uint64_t Relative = static_cast<std::uint64_t>(VX - FirstX) << 32 ^
                                               static_cast<std::uint64_t>(VY - FirstY);
                H = Mix(Mix(Mix(H, Look), Scale), Relative);
            }
        }
    }
    if (Pushed)
        return true;
    Out.Offset = TOffset{X.Offset(), Y.Offset()};
    Out.Hash = H;
    Out.Hashed = Hashed;
    if (Hashed) {
        Out.FirstKept = FKeptCount;
        FKeptCount = static_cast<std::size_t>(Kept - FKept.get());
    }
    return false;
}

std::optional<std::uint64_t> TSpriteOffsets::HashOf(const TFlashSprite& Sprite) const {
    const std::size_t I = IndexOf(&Sprite);
    if (I == kNone || !FSprites[I].Hashed)
        return std::nullopt;
    return FSprites[I].Hash;
}

namespace {

// The objects of two sprites paired one to one, each pair one character (as
// SameCharacter tells when a pair is first met). A sprite places few objects
// most often: the pairs are looked up along a short list, beyond it in maps.
//
// Going on past other characters (GoOn), the first pair SameCharacter tells
// apart is kept, and from then on pairs are only held one to one, a sprite
// with a sprite, and SameCharacter is not asked again (Other() tells).
class TPairing {
public:
    // Never: SameCharacter is not asked at all, as if past other characters.
    TPairing(const TSameCharacter& Same, bool GoOn, bool Never = false)
        : FSame(Same), FGoOn(GoOn || Never), FOther(Never) {}

    // Whether a pair of objects SameCharacter told apart was met.
    bool Other() const { return FOther; }

    bool Pair(const TFlashVisualObject* X, const TFlashVisualObject* Y) {
        if (!X || !Y)
            return X == Y;
        return (X == FLastA && Y == FLastB) || PairAnew(X, Y);
    }

private:
    // X and Y, neither null nor the pair met last.
    [[gnu::noinline]] bool PairAnew(const TFlashVisualObject* X, const TFlashVisualObject* Y) {
        const TFlashVisualObject* ToB = nullptr;
        bool HasY = false;
        if (!FMaps) {
            for (std::size_t I = 0; I < FCount; ++I) {
                if (FFew[I].A == X)
                    ToB = FFew[I].B;
                HasY = HasY || FFew[I].B == Y;
            }
        } else {
            const auto It = FMaps->AToB.find(X);
            ToB = It == FMaps->AToB.end() ? nullptr : It->second;
            HasY = FMaps->BToA.contains(Y);
        }
        if (ToB != Y) {
            if (ToB || HasY)
                return false; // X or Y is paired with another
            Add(X, Y);
            if (!FOther && !FSame(X, Y)) {
                if (!FGoOn)
                    return false;
                FOther = true;
            }
            if (FOther && X->IsSprite() != Y->IsSprite())
                return false; // a sprite's frames play on: written alike only to a sprite
        }
        FLastA = X;
        FLastB = Y;
        return true;
    }

    void Add(const TFlashVisualObject* X, const TFlashVisualObject* Y) {
        if (!FMaps && FCount < FFew.size()) {
            FFew[FCount++] = {X, Y};
            return;
        }
        if (!FMaps) {
            FMaps = std::make_unique<TMaps>();
            for (std::size_t I = 0; I < FCount; ++I) {
                FMaps->AToB.emplace(FFew[I].A, FFew[I].B);
                FMaps->BToA.emplace(FFew[I].B, FFew[I].A);
            }
        }
        FMaps->AToB.emplace(X, Y);
        FMaps->BToA.emplace(Y, X);
    }

public:
    // Every pair met, into Pairs, sorted by B's object.
    void Into(TObjectPairs& Pairs) const {
        Pairs.AB.clear();
        if (FMaps)
            Pairs.AB.assign(FMaps->AToB.begin(), FMaps->AToB.end());
        else
            for (std::size_t I = 0; I < FCount; ++I)
                Pairs.AB.emplace_back(FFew[I].A, FFew[I].B);
        std::sort(Pairs.AB.begin(), Pairs.AB.end(),
                  [](const auto& P, const auto& Q) { return P.second < Q.second; });
    }

private:
    const TSameCharacter& FSame;
    const bool FGoOn;
    bool FOther;
    const TFlashVisualObject *FLastA = nullptr, *FLastB = nullptr; // the pair met last
    struct TPair {
        const TFlashVisualObject *A, *B;
    };
    std::array<TPair, 8> FFew; // the first FCount of them

    std::size_t FCount = 0;
    struct TMaps {
        std::unordered_map<const TFlashVisualObject*, const TFlashVisualObject*> AToB, BToA;
    };
    std::unique_ptr<TMaps> FMaps; // once the pairs are more than a few
};

} // namespace

std::size_t
TSharedDefinitions::FirstOf(std::size_t Index, std::int32_t Frames, const swf::TBytes& Tags,
                            const std::function<const swf::TBytes&(std::size_t)>& TagsOf) {
    TGroup& Group = FGroups[{Frames, Tags.size()}];
    const std::span<const std::size_t> Compared(Group.Indexes.data(), Group.Count);
    if (!Group.Hashed) {
        for (const std::size_t Other : Compared)
            if (TagsOf(Other) == Tags)
                return Other;
        if (Group.Count < kCompared) {
            Group.Indexes[Group.Count++] = Index;
            return Index;
        }
    }
    auto HashOf = [Frames](const swf::TBytes& Bytes) {
        return std::hash<std::string_view>{}(
                   std::string_view(reinterpret_cast<const char*>(Bytes.data()), Bytes.size())) ^
               std::hash<std::int32_t>{}(Frames);
    };
    if (!Group.Hashed) {
        for (const std::size_t Other : Compared)
            FByHash.emplace(HashOf(TagsOf(Other)), TEntry{Frames, Other});
        Group.Count = 0;
        Group.Hashed = true;
    }
    const std::size_t Hash = HashOf(Tags);
    for (auto [It, End] = FByHash.equal_range(Hash); It != End; ++It)
        if (It->second.Frames == Frames && TagsOf(It->second.Index) == Tags)
            return It->second.Index;
    FByHash.emplace(Hash, TEntry{Frames, Index});
    return Index;
}

const TFlashVisualObject* TObjectPairs::AOf(const TFlashVisualObject* Y) const {
    const auto It =
        std::lower_bound(AB.begin(), AB.end(), Y,
                         [](const auto& P, const TFlashVisualObject* V) { return P.second < V; });
    return It != AB.end() && It->second == Y ? It->first : nullptr;
}

bool WrittenAlike(const TFlashSprite& A, const TFlashSprite& B, const TSpriteOffsets& Offsets,
                  const TSameCharacter& SameCharacter) {
    return CompareWritten(A, B, Offsets, SameCharacter, nullptr) == TWrittenAs::Alike;
}

TWrittenAs CompareWritten(const TFlashSprite& A, const TFlashSprite& B,
                          const TSpriteOffsets& Offsets, const TSameCharacter& SameCharacter,
                          TObjectPairs* Pairs, TCompared How) {
    constexpr TWrittenAs Apart = TWrittenAs::Apart;
    const bool Frames = How == TCompared::Everything;
    if (!Frames && !Pairs)
        throw std::invalid_argument("a comparison that leaves out characters needs pairs");
    if (&A == &B && Frames)
        return TWrittenAs::Alike;
    if (A.Blocks().size() != B.Blocks().size())
        return Apart;
    using TOffset = TSpriteOffsets::TOffset;
    const TSpriteOffsets::TSprite *SA = Offsets.SpriteOf(A), *SB = Offsets.SpriteOf(B);
    const TOffset OwnA = SA ? SA->Offset : TOffset{}, OwnB = SB ? SB->Offset : TOffset{};
    TPairing Pairing(SameCharacter, Pairs != nullptr, !Frames);
    // The offsets of the objects placed last (most often placed again).
    const TFlashVisualObject *LastA = nullptr, *LastB = nullptr;
    TOffset InA, InB;
    // The translations of two placements as written, and what they place, alike.
    auto SamePlacement = [&](std::int32_t XA, std::int32_t YA, const TFlashVisualObject* ObjectA,
                             const TFlashVisualObject* MaskA, std::int32_t XB, std::int32_t YB,
                             const TFlashVisualObject* ObjectB, const TFlashVisualObject* MaskB) {
        if (ObjectA != LastA || ObjectB != LastB) {
            LastA = ObjectA;
            LastB = ObjectB;
            InA = Offsets.Of(ObjectA);
            InB = Offsets.Of(ObjectB);
        }
        return std::int64_t{XA} + InA.X - OwnA.X == std::int64_t{XB} + InB.X - OwnB.X &&
               std::int64_t{YA} + InA.Y - OwnA.Y == std::int64_t{YB} + InB.Y - OwnB.Y &&
               Pairing.Pair(ObjectA, ObjectB) && Pairing.Pair(MaskA, MaskB);
    };

    // Both hashed: their records that play were kept (every translation
    // near), in order. The look words tell kinds, depths and looks apart but
    // for whether a mask is placed, which the pairing of masks tells later
    // (after the object's pair, as without the words).
    const TSpriteOffsets::TKept *KeptA = nullptr, *KeptB = nullptr;
    if (SA && SA->Hashed && SB && SB->Hashed) {
        KeptA = Offsets.FKept.get() + SA->FirstKept;
        KeptB = Offsets.FKept.get() + SB->FirstKept;
    }
    constexpr std::uint64_t kUnmaskedLook = ~(std::uint64_t{1} << kMaskedBit);
    auto SameBits = [](float F, float G) { return Bits(F) == Bits(G); };
    // The closed blocks, or the open one when there are none (it plays then).
    const std::size_t Blocks = A.Blocks().size();
    for (std::size_t K = 0; K < std::max<std::size_t>(Blocks, 1); ++K) {
        const TFrameBlock& BA = Blocks ? A.Blocks()[K] : A.OpenBlock();
        const TFrameBlock& BB = Blocks ? B.Blocks()[K] : B.OpenBlock();
        if ((Blocks && (Frames ? BA.Count != BB.Count : BA.Count == 0 || BB.Count == 0)) ||
            BA.Records.size() != BB.Records.size() ||
            ((BA.Actions || BB.Actions) && ActionCode(BA.Actions) != ActionCode(BB.Actions)))
            return Apart;
        if (KeptA) {
            for (std::size_t I = 0; I < BA.Records.size(); ++I, ++KeptA, ++KeptB) {
                const TSpriteOffsets::TKept &TA = *KeptA, &TB = *KeptB;
                if (((TA.Look ^ TB.Look) & kUnmaskedLook) != 0 || TA.Scale != TB.Scale)
                    return Apart;
                if (!IsRemovalWord(TA.Look) &&
                    !SamePlacement(TA.X, TA.Y, TA.Object, TA.Mask, TB.X, TB.Y, TB.Object, TB.Mask))
                    return Apart;
            }
            continue;
        }
        for (std::size_t I = 0; I < BA.Records.size(); ++I) {
            const TTimelineRecord &RA = BA.Records[I], &RB = BB.Records[I];
            if (RA.Kind != RB.Kind || RA.Depth != RB.Depth)
                return Apart;
            if (RA.Kind != TTimelineRecord::TKind::Place)
                continue;
            const TFlashPlaceObject &PA = *RA.Place, &PB = *RB.Place;
            if (!SameLook(PA, PB, SameBits))
                return Apart;
            const auto XA = Twips(PA.TranslateX()), YA = Twips(PA.TranslateY());
            const auto XB = Twips(PB.TranslateX()), YB = Twips(PB.TranslateY());
            if (!XA || !YA || !XB || !YB ||
                !SamePlacement(*XA, *YA, PA.Object(), PA.Mask(), *XB, *YB, PB.Object(), PB.Mask()))
                return Apart;
        }
    }
    if (!Pairing.Other())
        return TWrittenAs::Alike;
    Pairing.Into(*Pairs);
    return TWrittenAs::OtherCharacters;
}

} // namespace kirotext
