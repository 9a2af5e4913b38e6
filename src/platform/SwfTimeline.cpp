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

bool HasFramesOfItsOwn(const TFlashPlaceObject& Place) {
    return Place.Mask() || Place.Object()->IsSprite();
}

// Writes the placement of the timeline's use Use, its character id left open.
void PlaceCharacter(TLoweredTimeline& Timeline, std::uint32_t Use, const TSwfPlaceObject2& P) {
    Timeline.IdSlots.push_back({WritePlaceObject2(Timeline.Tags, P).value(), Use});
}

// One depth of the timeline being lowered: what the player shows there, and
// what the file's tags show so far (the matrix and alpha multiplier it was
// written with: all a later modify compares).
struct TDepthState {
    TDisplayItem Now{nullptr, 0};
    TDisplayItem File{nullptr, 0};
    TSwfMatrix Matrix;
    std::int32_t Alpha = 256;
    bool Touched = false; // by a record of the frame being lowered
};

class TLowering {
public:
    explicit TLowering(const TSpriteOffsets* Offsets) : FOffsets(Offsets) {}

    TLoweredTimeline Run(const TFlashSprite& Sprite) {
        FSprite = &Sprite;
        FOut.FrameCount = PlayedFrames(Sprite);
        FDepths.resize(std::size_t{Sprite.MaxDepth()} + 1);
        const std::vector<TFrameBlock>& Blocks = Sprite.Blocks();
        // A sprite that shows no frame plays its open records as one frame;
        // otherwise records after the last shown frame never play.
        if (Blocks.empty()) {
            Frame(Sprite.OpenBlock(), 0, 1);
            return std::move(FOut);
        }
        std::int32_t Start = 0;
        for (const TFrameBlock& Block : Blocks) {
            Frame(Block, Start, Block.Count);
            Start += static_cast<std::int32_t>(Block.Count);
        }
        return std::move(FOut);
    }

private:
    // The tags of the Count frames of Block, the first of them frame Start:
    // the records run, the difference at each depth they touched (in depth
    // order), the actions, and a ShowFrame per frame (a block's frames after
    // its first show what its first shows, and run no actions).
    void Frame(const TFrameBlock& Block, std::int32_t Start, std::size_t Count) {
        bool Ascending = true;
        for (const TTimelineRecord& R : Block.Records) {
            if (R.Depth >= FDepths.size()) {
                if (R.Kind == TTimelineRecord::TKind::Remove)
                    continue; // nothing was ever placed there
                FDepths.resize(std::size_t{R.Depth} + 1);
            }
            TDepthState& D = FDepths[R.Depth];
            RunRecord(D.Now, R, Start);
            if (!D.Touched) {
                D.Touched = true;
                Ascending = Ascending && (FTouched.empty() || FTouched.back() < R.Depth);
                FTouched.push_back(R.Depth);
            }
        }
        if (!Ascending)
            std::sort(FTouched.begin(), FTouched.end());
        for (const std::uint16_t Depth : FTouched) {
            TDepthState& D = FDepths[Depth];
            D.Touched = false;
            Difference(Depth, D);
        }
        FTouched.clear();
        TBytes& Out = FOut.Tags;
        if (const TFlashActionScript* Actions = Block.Actions) {
            if (Actions->HasStopAll())
                WriteTag(Out, tagDoAction, StopAllActions());
            else if (Actions->HasStop())
                WriteDoActionStop(Out);
        }
        WriteShowFrames(Out, Count);
    }

    // The tags that turn what the file shows at Depth into what the player does.
    void Difference(std::uint16_t Depth, TDepthState& D) {
        const TDisplayItem& Now = D.Now;
        TDisplayItem& File = D.File;
        if (!Now.Place) {
            if (File.Place)
                WriteRemoveObject2(FOut.Tags, Depth);
            File.Place = nullptr;
            return;
        }
        if (File.Place == Now.Place && File.StartFrame == Now.StartFrame)
            return; // the same placement still stands: nothing changed
        if (!File.Place) {
            Place(Depth, D);
            return;
        }
        // A text or shape has no frames of its own: a new instance of the same
        // one looks exactly as the old one moved.
        if (File.Place->Object() == Now.Place->Object() &&
            File.Place->Mask() == Now.Place->Mask() &&
            (File.StartFrame == Now.StartFrame || !HasFramesOfItsOwn(*Now.Place))) {
            Modify(Depth, D);
            return;
        }
        WriteRemoveObject2(FOut.Tags, Depth);
        Place(Depth, D);
    }

    void Place(std::uint16_t Depth, TDepthState& D) {
        const TFlashPlaceObject& P = *D.Now.Place;
        D.File = D.Now;
        D.Matrix = MatrixOf(P);
        D.Alpha = AlphaMultiplier(P.EffectiveAlpha());
        const std::uint32_t Use = UseOf(TCharacterKey{P.Object(), P.Mask()});
        FOut.IdSlots.push_back(
            {WriteTimelinePlacement(FOut.Tags, Depth, true, &D.Matrix,
                                    D.Alpha != 256 ? std::optional(D.Alpha) : std::nullopt),
             Use});
    }

    // A modify carries only what changed (nothing: no tag).
    void Modify(std::uint16_t Depth, TDepthState& D) {
        const TFlashPlaceObject& P = *D.Now.Place;
        D.File = D.Now;
        const TSwfMatrix Matrix = MatrixOf(P);
        const std::int32_t Alpha = AlphaMultiplier(P.EffectiveAlpha());
        const bool NewMatrix = Matrix != D.Matrix;
        const bool NewAlpha = Alpha != D.Alpha;
        if (!NewMatrix && !NewAlpha)
            return;
        D.Matrix = Matrix;
        D.Alpha = Alpha;
        WriteTimelinePlacement(FOut.Tags, Depth, false, NewMatrix ? &D.Matrix : nullptr,
                               NewAlpha ? std::optional(Alpha) : std::nullopt);
    }

    // The matrix of a placement as the file holds it.
    TSwfMatrix MatrixOf(const TFlashPlaceObject& P) const {
        TSwfMatrix Matrix = kirotext::MatrixOf(P);
        if (FOffsets)
            FOffsets->Shift(*FSprite, P, Matrix);
        return Matrix;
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

    const TSpriteOffsets* FOffsets;
    const TFlashSprite* FSprite = nullptr;
    TLoweredTimeline FOut;
    static constexpr std::size_t kListedUses = 8;
    std::map<TCharacterKey, std::uint32_t> FUseOf; // index in FOut.Uses, once they are many
    std::vector<TDepthState> FDepths;              // by depth
    std::vector<std::uint16_t> FTouched;           // depths the frame's records touched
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
