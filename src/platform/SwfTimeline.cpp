#include "SwfTimeline.h"

#include "TimelinePlayer.h"
#include "swf/SwfActions.h"

#include <set>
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

class TLowering {
public:
    TLoweredTimeline Run(const TFlashSprite& Sprite) {
        TTimelinePlayer Player(Sprite);
        FOut.FrameCount = Player.FrameCount();
        // What the file shows so far, in depth order (a flat copy: taking
        // the player's list again costs no allocation once it has grown).
        std::vector<std::pair<std::uint16_t, TDisplayItem>> Before;
        // The frames of a block after its first show what its first shows:
        // nothing to compare there.
        const std::vector<TFrameBlock>& Blocks = Sprite.Blocks();
        std::size_t NextBlock = 0;
        std::int64_t NextStart = 0;
        for (std::int32_t Frame = 0; Frame < Player.FrameCount(); ++Frame) {
            if (Frame == NextStart) {
                NextStart += NextBlock < Blocks.size() ? Blocks[NextBlock++].Count : 1;
                const TDisplayList& Now = Player.Seek(Frame);
                const std::size_t Written = FOut.Tags.size();
                Difference(Before, Now);
                // Nothing written: the file still shows what Before says.
                if (FOut.Tags.size() != Written)
                    Before.assign(Now.begin(), Now.end());
            }
            if (const TFlashActionScript* Actions = Player.ActionsAt(Frame)) {
                if (Actions->HasStopAll())
                    Add(TTimelineTag::TKind::StopAll);
                else if (Actions->HasStop())
                    Add(TTimelineTag::TKind::Stop);
            }
            // Frames that change nothing add to the frame before.
            if (!FOut.Tags.empty() && FOut.Tags.back().Kind == TTimelineTag::TKind::ShowFrame)
                ++FOut.Tags.back().Repeat;
            else
                Add(TTimelineTag::TKind::ShowFrame);
        }
        return std::move(FOut);
    }

private:
    TTimelineTag& Add(TTimelineTag::TKind Kind, std::uint16_t Depth = 0) {
        TTimelineTag& T = FOut.Tags.emplace_back();
        T.Kind = Kind;
        T.Depth = Depth;
        return T;
    }

    void Place(std::uint16_t Depth, const TFlashPlaceObject& P) {
        TTimelineTag& T = Add(TTimelineTag::TKind::Place, Depth);
        T.Character = TCharacterKey{P.Object(), P.Mask()};
        T.Matrix = MatrixAt(Depth, P);
        const std::int32_t Alpha = AlphaMultiplier(P.EffectiveAlpha());
        if (Alpha != 256)
            T.ColorTransform = ColorTransformOf(Alpha);
        if (FUsed.insert(T.Character).second)
            FOut.Uses.push_back(T.Character);
    }

    // The matrix of a placement, remembered per depth: what stood at a depth
    // was most often the placement whose matrix was worked out last there.
    TSwfMatrix MatrixAt(std::uint16_t Depth, const TFlashPlaceObject& P) {
        if (Depth >= FMatrices.size())
            FMatrices.resize(std::size_t{Depth} + 1);
        auto& [Place, Matrix] = FMatrices[Depth];
        if (Place != &P) {
            Matrix = MatrixOf(P);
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
        TTimelineTag& T = Add(TTimelineTag::TKind::Modify, Depth);
        if (NewMatrix)
            T.Matrix = Matrix;
        if (NewAlpha)
            T.ColorTransform = ColorTransformOf(Alpha);
    }

    // The tags that turn what stood (Before) into what stands (Now), in depth order.
    void Difference(const std::vector<std::pair<std::uint16_t, TDisplayItem>>& Before,
                    const TDisplayList& Now) {
        auto B = Before.begin();
        auto N = Now.begin();
        while (B != Before.end() || N != Now.end()) {
            if (N == Now.end() || (B != Before.end() && B->first < N->first)) {
                Add(TTimelineTag::TKind::Remove, B->first);
                ++B;
            } else if (B == Before.end() || N->first < B->first) {
                Place(N->first, *N->second.Place);
                ++N;
            } else {
                if (B->second.Place == N->second.Place &&
                    B->second.StartFrame == N->second.StartFrame) {
                    // The same placement still stands: nothing changed.
                } else if (Continues(B->second, N->second)) {
                    Modify(N->first, *B->second.Place, *N->second.Place);
                } else {
                    Add(TTimelineTag::TKind::Remove, B->first);
                    Place(N->first, *N->second.Place);
                }
                ++B;
                ++N;
            }
        }
    }

    TLoweredTimeline FOut;
    std::set<TCharacterKey> FUsed;
    std::vector<std::pair<const TFlashPlaceObject*, TSwfMatrix>> FMatrices;
};

} // namespace

TLoweredTimeline LowerTimeline(const TFlashSprite& Sprite) { return TLowering().Run(Sprite); }

TLoweredTimeline LowerWrapper(const TCharacterKey& Wrapper) {
    auto Place = [](std::uint16_t Depth, const TFlashVisualObject* Obj) {
        TTimelineTag T;
        T.Kind = TTimelineTag::TKind::Place;
        T.Depth = Depth;
        T.Character = TCharacterKey{Obj, nullptr};
        T.Matrix = TSwfMatrix{};
        return T;
    };
    TLoweredTimeline T;
    T.FrameCount = 1;
    T.Tags = {Place(1, Wrapper.Mask), Place(2, Wrapper.Object), TTimelineTag{}};
    T.Tags[0].ClipDepth = 2;
    T.Uses = {T.Tags[0].Character, T.Tags[1].Character};
    return T;
}

TBytes ControlTags(const TLoweredTimeline& Timeline,
                   const std::function<std::uint16_t(const TCharacterKey&)>& IdOf) {
    TBytes Out;
    for (const TTimelineTag& T : Timeline.Tags) {
        switch (T.Kind) {
        case TTimelineTag::TKind::Place:
            WritePlaceObject2(Out, TSwfPlaceObject2{T.Depth, TSwfPlace{IdOf(T.Character)}, T.Matrix,
                                                    T.ColorTransform, T.ClipDepth});
            break;
        case TTimelineTag::TKind::Modify:
            WritePlaceObject2(
                Out, TSwfPlaceObject2{T.Depth, TSwfModify{}, T.Matrix, T.ColorTransform, {}});
            break;
        case TTimelineTag::TKind::Remove:
            WriteRemoveObject2(Out, T.Depth);
            break;
        case TTimelineTag::TKind::Stop:
            WriteDoActionStop(Out);
            break;
        case TTimelineTag::TKind::StopAll:
            WriteTag(Out, tagDoAction, StopAllActions());
            break;
        case TTimelineTag::TKind::ShowFrame:
            for (std::uint32_t I = 0; I < T.Repeat; ++I)
                WriteShowFrame(Out);
            break;
        }
    }
    return Out;
}

} // namespace kirotext
