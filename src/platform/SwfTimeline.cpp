#include "SwfTimeline.h"

#include "SwfSharing.h"
#include "TimelinePlayer.h"
#include "swf/SwfActions.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace kirotext {

namespace {

using namespace swf;

TSwfMatrix MatrixOf(const TFlashPlaceObject& Place) {
    const TPlaceMatrix M = PlacementMatrix(Place);
    TSwfMatrix S;
    S.ScaleX = M.ScaleX;
    S.ScaleY = M.ScaleY;
    S.RotateSkew0 = M.RotateSkew0;
    S.RotateSkew1 = M.RotateSkew1;
    S.TranslateX = M.TranslateX;
    S.TranslateY = M.TranslateY;
    return S;
}

// The colour transform of an alpha multiplier; 256 (opaque) is the identity.
TSwfColorTransform ColorTransformOf(std::int32_t AlphaMultiplier) {
    if (AlphaMultiplier == 256)
        return TSwfColorTransform{};
    return TSwfColorTransform{std::array<std::int32_t, 4>{256, 256, 256, AlphaMultiplier},
                              std::nullopt};
}

bool HasFramesOfItsOwn(const TFlashPlaceObject& Place) {
    return Place.Mask() || Place.Object()->IsSprite();
}

// Whether the file's instance at a depth can stand for what stands there now.
bool Continues(const TDisplayItem& Before, const TDisplayItem& Now) {
    return Before.Place->Object() == Now.Place->Object() &&
           Before.Place->Mask() == Now.Place->Mask() &&
           (Before.StartFrame == Now.StartFrame || !HasFramesOfItsOwn(*Now.Place));
}

// Writes the placement of the timeline's use Use, its character id left open.
void PlaceCharacter(TLoweredTimeline& Timeline, std::uint32_t Use, const TSwfPlaceObject2& P) {
    Timeline.IdSlots.push_back({WritePlaceObject2(Timeline.Tags, P).value(), Use});
}

class TLowering {
public:
    explicit TLowering(const TSpriteOffsets* Offsets) : FOffsets(Offsets) {}

    TLoweredTimeline Run(const TFlashSprite& Sprite) {
        FSprite = &Sprite;
        TTimelinePlayer Player(Sprite);
        FOut.FrameCount = Player.FrameCount();
        // What the file shows so far, in depth order (a flat copy: taking
        // the player's list again costs no allocation once it has grown).
        TDepthList Before;
        // The records run when Before was last compared: a list no record
        // has touched since shows what it showed then.
        std::uint64_t Compared = 0;
        // The frames of a block after its first show what its first shows:
        // nothing to compare there, and no actions run on them.
        const std::vector<TFrameBlock>& Blocks = Sprite.Blocks();
        std::size_t NextBlock = 0;
        TBytes& Out = FOut.Tags;
        for (std::int32_t Frame = 0; Frame < Player.FrameCount();) {
            // (A closed block shows at least one frame; one of none would
            // stand for one here rather than hold the loop.)
            const std::int64_t Count = std::max<std::int64_t>(
                1, NextBlock < Blocks.size() ? Blocks[NextBlock++].Count : 1);
            const TDepthList& Now = Player.SeekItems(Frame);
            if (Player.RecordsRun() != Compared) {
                Compared = Player.RecordsRun();
                const std::size_t Written = Out.size();
                Difference(Before, Now);
                // Nothing written: the file still shows what Before says.
                if (Out.size() != Written)
                    Before.assign(Now.begin(), Now.end());
            }
            if (const TFlashActionScript* Actions = Player.ActionsAt(Frame)) {
                if (Actions->HasStopAll())
                    WriteTag(Out, tagDoAction, StopAllActions());
                else if (Actions->HasStop())
                    WriteDoActionStop(Out);
            }
            const std::int32_t End = static_cast<std::int32_t>(
                std::min<std::int64_t>(Frame + Count, Player.FrameCount()));
            WriteShowFrames(Out, static_cast<std::size_t>(End - Frame));
            Frame = End;
        }
        return std::move(FOut);
    }

private:
    void Place(std::uint16_t Depth, const TFlashPlaceObject& P) {
        const std::int32_t Alpha = AlphaMultiplier(P.EffectiveAlpha());
        std::optional<TSwfColorTransform> ColorTransform;
        if (Alpha != 256)
            ColorTransform = ColorTransformOf(Alpha);
        PlaceCharacter(
            FOut, UseOf(TCharacterKey{P.Object(), P.Mask()}),
            TSwfPlaceObject2{Depth, TSwfPlace{}, MatrixAt(Depth, P), ColorTransform, {}});
    }

    // The index of Character in FOut.Uses, added there on its first use. A
    // timeline places few characters most often: they are looked up along
    // the list, and only beyond a few in a map (made when first needed).
    std::uint32_t UseOf(const TCharacterKey& Character) {
        std::vector<TCharacterKey>& Uses = FOut.Uses;
        if (Uses.size() <= kListedUses) {
            const auto It = std::find(Uses.begin(), Uses.end(), Character);
            if (It != Uses.end())
                return static_cast<std::uint32_t>(It - Uses.begin());
        } else {
            if (FUseOf.empty())
                for (std::size_t I = 0; I < Uses.size(); ++I)
                    FUseOf.emplace(Uses[I], static_cast<std::uint32_t>(I));
            const auto It = FUseOf.find(Character);
            if (It != FUseOf.end())
                return It->second;
        }
        const auto Use = static_cast<std::uint32_t>(Uses.size());
        Uses.push_back(Character);
        if (!FUseOf.empty())
            FUseOf.emplace(Character, Use);
        return Use;
    }

    // The matrix of a placement, remembered per depth: what stood at a depth
    // was most often the placement whose matrix was worked out last there.
    TSwfMatrix MatrixAt(std::uint16_t Depth, const TFlashPlaceObject& P) {
        if (Depth >= FMatrices.size())
            FMatrices.resize(std::size_t{Depth} + 1);
        auto& [Place, Matrix] = FMatrices[Depth];
        if (Place != &P) {
            Matrix = MatrixOf(P);
            if (FOffsets)
                FOffsets->Shift(*FSprite, P, Matrix);
            Place = &P;
        }
        return Matrix;
    }

    void Modify(std::uint16_t Depth, const TFlashPlaceObject& Before,
                const TFlashPlaceObject& Now) {
        const TSwfMatrix Old = MatrixAt(Depth, Before);
        const TSwfMatrix Matrix = MatrixAt(Depth, Now);
        const std::int32_t Alpha = AlphaMultiplier(Now.EffectiveAlpha());
        const bool NewMatrix = Matrix != Old;
        const bool NewAlpha = Alpha != AlphaMultiplier(Before.EffectiveAlpha());
        if (!NewMatrix && !NewAlpha)
            return;
        TSwfPlaceObject2 P{Depth, TSwfModify{}, {}, {}, {}};
        if (NewMatrix)
            P.Matrix = Matrix;
        if (NewAlpha)
            P.ColorTransform = ColorTransformOf(Alpha);
        WritePlaceObject2(FOut.Tags, P);
    }

    // The tags that turn what stood (Before) into what stands (Now), in depth order.
    void Difference(const TDepthList& Before, const TDepthList& Now) {
        auto B = Before.begin();
        auto N = Now.begin();
        while (B != Before.end() || N != Now.end()) {
            if (N == Now.end() || (B != Before.end() && B->Depth < N->Depth)) {
                WriteRemoveObject2(FOut.Tags, B->Depth);
                ++B;
            } else if (B == Before.end() || N->Depth < B->Depth) {
                Place(N->Depth, *N->Item.Place);
                ++N;
            } else {
                if (B->Item.Place == N->Item.Place && B->Item.StartFrame == N->Item.StartFrame) {
                    // The same placement still stands: nothing changed.
                } else if (Continues(B->Item, N->Item)) {
                    Modify(N->Depth, *B->Item.Place, *N->Item.Place);
                } else {
                    WriteRemoveObject2(FOut.Tags, B->Depth);
                    Place(N->Depth, *N->Item.Place);
                }
                ++B;
                ++N;
            }
        }
    }

    const TSpriteOffsets* FOffsets;
    const TFlashSprite* FSprite = nullptr;
    TLoweredTimeline FOut;
    static constexpr std::size_t kListedUses = 8;
    std::map<TCharacterKey, std::uint32_t> FUseOf; // index in FOut.Uses, once they are many
    std::vector<std::pair<const TFlashPlaceObject*, TSwfMatrix>> FMatrices;
};

} // namespace

TLoweredTimeline LowerTimeline(const TFlashSprite& Sprite, const TSpriteOffsets* Offsets) {
    return TLowering(Offsets).Run(Sprite);
}

TLoweredTimeline LowerWrapper(const TCharacterKey& Wrapper) {
    TLoweredTimeline T;
    T.FrameCount = 1;
    T.Uses = {TCharacterKey{Wrapper.Mask, nullptr}, TCharacterKey{Wrapper.Object, nullptr}};
    PlaceCharacter(T, 0, TSwfPlaceObject2{1, TSwfPlace{}, TSwfMatrix{}, {}, 2});
    PlaceCharacter(T, 1, TSwfPlaceObject2{2, TSwfPlace{}, TSwfMatrix{}, {}, {}});
    WriteShowFrame(T.Tags);
    return T;
}

TBytes ControlTags(TLoweredTimeline& Timeline, const std::vector<std::uint16_t>& Ids) {
    TBytes Tags = std::move(Timeline.Tags);
    for (const TLoweredTimeline::TIdSlot& Slot : Timeline.IdSlots) {
        const std::uint16_t Id = Ids.at(Slot.Use);
        Tags[Slot.Offset] = static_cast<std::uint8_t>(Id & 0xFF);
        Tags[Slot.Offset + 1] = static_cast<std::uint8_t>(Id >> 8);
    }
    Timeline.IdSlots = {};
    return Tags;
}

} // namespace kirotext
