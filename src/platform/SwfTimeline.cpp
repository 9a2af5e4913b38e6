#include "SwfTimeline.h"

#include "SwfSharing.h"
#include "TimelinePlayer.h"
#include "swf/SwfActions.h"
#include "swf/SwfReader.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

namespace kirotext {

namespace {

using namespace swf;

// PlacementMatrix as the file's records hold it. Its values stay apart (in
// registers): they are compared and packed at once.
[[gnu::always_inline]] inline TSwfMatrix MatrixOf(const TFlashPlaceObject& Place) {
    TPlaceMatrix M;
    if (!QuickPlacementMatrix(Place, M))
        M = AnyPlacementMatrix(Place);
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
// written with: all a later modify compares). Between frames the two are the
// same: each frame compares every depth its records touched.
struct TDepthState {
    TDisplayItem Now{nullptr, 0};
    TDisplayItem File{nullptr, 0};
    TSwfMatrix Matrix;
    std::int32_t Alpha = 256;
    // The translation the sprite offsets add to the file's instance (that of
    // the object it places less the timeline's own).
    TSpriteOffsets::TOffset Shift;
    bool Touched = false; // by a record of the frame being lowered

    // The file now shows what the player does. Field by field: the record just
    // run stored Now that way, and one wide read of it would wait for both stores.
    void Written() {
        File.Place = Now.Place;
        File.StartFrame = Now.StartFrame;
    }
};

class TLowering {
public:
    explicit TLowering(const TSpriteOffsets* Offsets) : FOffsets(Offsets) {}

    TLoweredTimeline Run(const TFlashSprite& Sprite) {
        if (FOffsets)
            FOwn = FOffsets->Of(&Sprite);
        FOut.FrameCount = PlayedFrames(Sprite);
        FDepths.resize(std::size_t{Sprite.MaxDepth()} + 1);
        FDepthCount = FDepths.size();
        const std::vector<TFrameBlock>& Blocks = Sprite.Blocks();
        // Room for a modify of a few bytes' matrix per record, and the frames.
        std::size_t Records = Sprite.OpenBlock().Records.size();
        for (const TFrameBlock& Block : Blocks)
            Records += Block.Records.size();
        FTags.Reserve(16 * Records + 2 * static_cast<std::size_t>(FOut.FrameCount));
        // Room for a few characters placed, without growing one by one.
        FOut.Uses.reserve(8);
        FOut.IdSlots.reserve(8);
        // A sprite that shows no frame plays its open records as one frame;
        // otherwise records after the last shown frame never play.
        if (Blocks.empty()) {
            Frame(Sprite.OpenBlock(), 0, 1);
        } else {
            std::int32_t Start = 0;
            for (const TFrameBlock& Block : Blocks) {
                if (Block.Records.size() == 1 && Block.Count == 1 && !Block.Actions &&
                    Block.Records[0].Depth < FDepthCount)
                    OneRecordFrame(Block.Records[0], Start);
                else
                    Frame(Block, Start, Block.Count);
                Start += static_cast<std::int32_t>(Block.Count);
            }
        }
        FOut.Tags = FTags.Take();
        return std::move(FOut);
    }

private:
    // The tags of the Count frames of Block, the first of them frame Start:
    // the records run, the difference at each depth they touched (in depth
    // order), the actions, and a ShowFrame per frame (a block's frames after
    // its first show what its first shows, and run no actions).
    [[gnu::noinline]] void Frame(const TFrameBlock& Block, std::int32_t Start, std::size_t Count) {
        const std::span<const TTimelineRecord> Records = Block.Records;
        const TFlashActionScript* const Actions = Block.Actions;
        const TBytes* const Stop =
            Actions && Actions->HasStop()
                ? &(Actions->HasStopAll() ? StopAllActionsTag() : StopActionsTag())
                : nullptr;
        // Room for all the frame writes, asked for at once: at most a removal
        // and a placement at each depth touched, the actions and the frames.
        FAt = FTags.Room(Records.size() * (4 + kMaxTimelinePlacement) + (Stop ? Stop->size() : 0) +
                         2 * Count);
        if (Upwards(Records)) {
            // Most often: the records go up the depths, those at one depth
            // one after another; each depth is compared after its last.
            for (std::size_t I = 0; I < Records.size(); ++I) {
                const TTimelineRecord& R = Records[I];
                TDepthState& D = FDepths[R.Depth];
                RunRecord(D.Now, R, Start);
                if (I + 1 == Records.size() || Records[I + 1].Depth != R.Depth)
                    Difference(R.Depth, D);
            }
        } else {
            Touched(Block.Records, Start);
        }
        std::uint8_t* At = FAt;
        if (Stop)
            At = std::copy(Stop->begin(), Stop->end(), At);
        FTags.Advance(PutShowFrames(At, Count));
    }

    // Frame of a block of one record R at a depth of FDepths, one frame and
    // no actions (most often): the frame above, without the walk over the
    // records. (Inline, with the comparison and the modify: the loop over
    // the blocks stays one function, and what is rare is called.)
    [[gnu::always_inline]] void OneRecordFrame(const TTimelineRecord& R, std::int32_t Start) {
        FAt = FTags.Room(4 + kMaxTimelinePlacement + 2);
        TDepthState& D = FDepths[R.Depth];
        // The file showed what the player did before the record: a record
        // that modified the instance there leaves a modify to write (or
        // nothing: the same placement again).
        if (RunRecord(D.Now, R, Start)) {
            if (D.Now.Place != D.File.Place)
                Modify(R.Depth, D);
        } else {
            Difference(R.Depth, D);
        }
        FTags.Advance(PutShowFrames(FAt, 1));
    }

    // Whether each record is at the depth of the one before or above, all
    // of them depths of FDepths.
    bool Upwards(std::span<const TTimelineRecord> Records) const {
        std::uint16_t Below = 0;
        for (const TTimelineRecord& R : Records) {
            if (R.Depth < Below)
                return false;
            Below = R.Depth;
        }
        return Below < FDepths.size();
    }

    // Records run on frame Start, then the difference at each depth they
    // touched, in depth order.
    [[gnu::noinline]] void Touched(std::span<const TTimelineRecord> Records, std::int32_t Start) {
        bool Ascending = true;
        for (const TTimelineRecord& R : Records) {
            if (R.Depth >= FDepths.size()) {
                if (R.Kind == TTimelineRecord::TKind::Remove)
                    continue; // nothing was ever placed there
                FDepths.resize(std::size_t{R.Depth} + 1);
                FDepthCount = FDepths.size();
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
    }

    // The tags that turn what the file shows at Depth into what the player does.
    [[gnu::always_inline]] void Difference(std::uint16_t Depth, TDepthState& D) {
        const TDisplayItem& Now = D.Now;
        TDisplayItem& File = D.File;
        if (!Now.Place) {
            if (File.Place)
                Remove(Depth);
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
        Replace(Depth, D);
    }

    void Remove(std::uint16_t Depth) { FAt = PutRemoveObject2(FAt, Depth); }

    [[gnu::noinline]] void Replace(std::uint16_t Depth, TDepthState& D) {
        Remove(Depth);
        Place(Depth, D);
    }

    [[gnu::noinline]] void Place(std::uint16_t Depth, TDepthState& D) {
        const TFlashPlaceObject& P = *D.Now.Place;
        D.Written();
        D.Shift = ShiftOf(P.Object());
        D.Matrix = MatrixOf(P, D.Shift);
        D.Alpha = AlphaMultiplier(P.EffectiveAlpha());
        const std::uint32_t Use = UseOf(TCharacterKey{P.Object(), P.Mask()});
        // The id follows the tag's header, the flags and the depth.
        FOut.IdSlots.push_back({FTags.OffsetOf(FAt) + 5, Use});
        FAt =
            PutTimelinePlacement(FAt, Depth, true, &D.Matrix, D.Alpha != 256 ? &D.Alpha : nullptr);
    }

    // A modify carries only what changed (nothing: no tag).
    [[gnu::always_inline]] void Modify(std::uint16_t Depth, TDepthState& D) {
        const TFlashPlaceObject& P = *D.Now.Place;
        D.Written();
        // The same object as before: the same shift.
        const TSwfMatrix Matrix = MatrixOf(P, D.Shift);
        const std::int32_t Alpha = AlphaMultiplier(P.EffectiveAlpha());
        const bool NewMatrix = Matrix != D.Matrix;
        const bool NewAlpha = Alpha != D.Alpha;
        if (!NewMatrix && !NewAlpha)
            return;
        FAt = PutTimelinePlacement(FAt, Depth, false, NewMatrix, Matrix, NewAlpha, Alpha);
        D.Matrix = Matrix;
        D.Alpha = Alpha;
    }

    // The matrix of a placement as the file holds it, Shift its object's.
    [[gnu::always_inline]] static TSwfMatrix MatrixOf(const TFlashPlaceObject& P,
                                                      const TSpriteOffsets::TOffset& Shift) {
        TSwfMatrix Matrix = kirotext::MatrixOf(P);
        Matrix.TranslateX += Shift.X;
        Matrix.TranslateY += Shift.Y;
        return Matrix;
    }

    // What the sprite offsets add to the translation of a placement of
    // Object, as TSpriteOffsets::Shift says: the offset of Object less the
    // timeline's own.
    TSpriteOffsets::TOffset ShiftOf(const TFlashVisualObject* Object) const {
        if (!FOffsets)
            return {};
        const TSpriteOffsets::TOffset Inner = FOffsets->Of(Object);
        return {Inner.X - FOwn.X, Inner.Y - FOwn.Y};
    }

    // The index of Character in FOut.Uses, added there on its first use. A
    // timeline places few characters most often: they are looked up along
    // the list, and only beyond a few in a hash table (made when first
    // needed).
    std::uint32_t UseOf(const TCharacterKey& Character) {
        std::vector<TCharacterKey>& Uses = FOut.Uses;
        std::size_t Free = 0; // the table's slot for a new use
        if (Uses.size() <= kListedUses) {
            const auto It = std::find(Uses.begin(), Uses.end(), Character);
            if (It != Uses.end())
                return static_cast<std::uint32_t>(It - Uses.begin());
        } else {
            if (FUseTable.empty())
                Rehash();
            const std::size_t Mask = FUseTable.size() - 1;
            for (std::size_t I = HashOf(Character) & Mask;; I = (I + 1) & Mask) {
                const std::uint32_t Entry = FUseTable[I];
                if (Entry == 0) {
                    Free = I;
                    break;
                }
                if (Uses[Entry - 1] == Character)
                    return Entry - 1;
            }
        }
        if (Uses.size() >= std::numeric_limits<std::uint32_t>::max() - 1)
            throw ELimitError("a timeline places more characters than can be counted");
        const auto Use = static_cast<std::uint32_t>(Uses.size());
        Uses.push_back(Character);
        if (!FUseTable.empty()) {
            FUseTable[Free] = Use + 1;
            if (2 * Uses.size() > FUseTable.size())
                Rehash();
        }
        return Use;
    }

    // A table of every use so far, a quarter full (made again once half full).
    void Rehash() {
        const std::vector<TCharacterKey>& Uses = FOut.Uses;
        FUseTable.assign(std::bit_ceil(std::max<std::size_t>(4 * Uses.size(), 64)), 0);
        const std::size_t Mask = FUseTable.size() - 1;
        for (std::size_t U = 0; U < Uses.size(); ++U) {
            std::size_t I = HashOf(Uses[U]) & Mask;
            while (FUseTable[I] != 0)
                I = (I + 1) & Mask;
            FUseTable[I] = static_cast<std::uint32_t>(U + 1);
        }
    }

    const TSpriteOffsets* FOffsets;
    TSpriteOffsets::TOffset FOwn; // the timeline's own offset
    TLoweredTimeline FOut;
    TByteCursor FTags;           // FOut.Tags as they are written
    std::uint8_t* FAt = nullptr; // where the frame being compared writes next, in FTags' room
    static constexpr std::size_t kListedUses = 8;
    // Open addressing: 1 + the index in FOut.Uses, or 0 for an empty slot.
    std::vector<std::uint32_t> FUseTable;
    std::vector<TDepthState> FDepths;    // by depth
    std::size_t FDepthCount = 0;         // FDepths.size()
    std::vector<std::uint16_t> FTouched; // depths the frame's records touched
};

} // namespace

TLoweredTimeline LowerTimeline(const TFlashSprite& Sprite, const TSpriteOffsets* Offsets) {
    return TLowering(Offsets).Run(Sprite);
}

TLoweredTimeline LowerWrapper(const TCharacterKey& Wrapper) {
    TLoweredTimeline T;
    T.FrameCount = 1;
    T.Uses = {TCharacterKey{Wrapper.Mask, nullptr}, TCharacterKey{Wrapper.Object, nullptr}};
    T.IdSlots.reserve(2);
    T.Tags.reserve(32); // two placements of 8 and 10 bytes, a ShowFrame
    PlaceCharacter(T, 0, TSwfPlaceObject2{1, TSwfPlace{}, TSwfMatrix{}, {}, 2});
    PlaceCharacter(T, 1, TSwfPlaceObject2{2, TSwfPlace{}, TSwfMatrix{}, {}, {}});
    WriteShowFrame(T.Tags);
    return T;
}

void PutIds(TBytes& Tags, std::span<const TLoweredTimeline::TIdSlot> Slots,
            std::span<const std::uint16_t> Ids) {
    for (const TLoweredTimeline::TIdSlot& Slot : Slots) {
        if (Slot.Use >= Ids.size())
            throw std::out_of_range("a timeline's use has no id");
        const std::uint16_t Id = Ids[Slot.Use];
        Tags[Slot.Offset] = static_cast<std::uint8_t>(Id & 0xFF);
        Tags[Slot.Offset + 1] = static_cast<std::uint8_t>(Id >> 8);
    }
}

std::optional<TLoweredTimeline> Reframed(const TBytes& Tags,
                                         std::span<const TLoweredTimeline::TIdSlot> Slots,
                                         std::span<const TFrameBlock> Was,
                                         std::span<const TFrameBlock> Now) {
    if (Was.size() != Now.size())
        return std::nullopt;
    // The output's length, from the frames alone.
    std::size_t Size = Tags.size();
    for (std::size_t K = 0; K < Was.size(); ++K) {
        if (Was[K].Count == 0 || Now[K].Count == 0)
            return std::nullopt;
        Size += 2 * std::size_t{Now[K].Count};
        if (Size < 2 * std::size_t{Was[K].Count})
            return std::nullopt; // more ShowFrames than the tags hold
        Size -= 2 * std::size_t{Was[K].Count};
    }
    // The tags are copied as they are up to each block whose frames differ,
    // where its ShowFrames are put anew: most often all but a few blocks
    // show as many frames as before, and most bytes go in a few copies.
    // Beyond the last such block the tags are not looked at.
    std::size_t Last = 0; // 1 + the last block whose frames differ
    for (std::size_t K = 0; K < Was.size(); ++K)
        if (Was[K].Count != Now[K].Count)
            Last = K + 1;
    TLoweredTimeline Out;
    Out.Tags.reserve(Size);
    Out.IdSlots.reserve(Slots.size());
    std::size_t At = 0, Copied = 0, Slot = 0;
    std::ptrdiff_t Shift = 0; // what the tags before At grew by
    auto CopyUpTo = [&](std::size_t End) {
        Out.Tags.insert(Out.Tags.end(), Tags.begin() + static_cast<std::ptrdiff_t>(Copied),
                        Tags.begin() + static_cast<std::ptrdiff_t>(End));
        for (; Slot < Slots.size() && Slots[Slot].Offset < End; ++Slot)
            Out.IdSlots.push_back(
                {static_cast<std::size_t>(static_cast<std::ptrdiff_t>(Slots[Slot].Offset) + Shift),
                 Slots[Slot].Use});
        Copied = End;
    };
    // The tags are read as a file's are; each ShowFrame is the two bytes of
    // an empty tag, as the lowering writes it.
    TByteReader In(Tags);
    auto ShowFrameNext = [&] {
        const std::size_t Start = In.Pos();
        const TSwfTagView Tag = ReadTag(In);
        return Tag.Code == tagShowFrame && In.Pos() - Start == 2;
    };
    for (std::size_t K = 0; K < Last; ++K) {
        std::size_t Frames = 0; // where its ShowFrames start
        try {
            do {
                if (In.Pos() >= Tags.size())
                    return std::nullopt;
                Frames = In.Pos();
            } while (!ShowFrameNext());
            for (std::uint32_t F = 1; F < Was[K].Count; ++F)
                if (In.Pos() >= Tags.size() || !ShowFrameNext())
                    return std::nullopt;
        } catch (const Exception&) {
            return std::nullopt; // a tag that does not fit
        }
        At = In.Pos();
        if (Was[K].Count != Now[K].Count) {
            CopyUpTo(Frames);
            const std::size_t End = Out.Tags.size();
            Out.Tags.resize(End + 2 * std::size_t{Now[K].Count});
            PutShowFrames(Out.Tags.data() + End, Now[K].Count);
            Shift += 2 * (static_cast<std::ptrdiff_t>(Now[K].Count) -
                          static_cast<std::ptrdiff_t>(Was[K].Count));
            Copied = At;
        }
    }
    if (Last == Was.size() && At != Tags.size())
        return std::nullopt; // more tags than the blocks hold
    CopyUpTo(Tags.size());
    if (Slot != Slots.size() || Out.Tags.size() != Size)
        return std::nullopt;
    return Out;
}

TBytes ControlTags(TLoweredTimeline& Timeline, const std::vector<std::uint16_t>& Ids) {
    TBytes Tags = std::move(Timeline.Tags);
    PutIds(Tags, Timeline.IdSlots, Ids);
    Timeline.IdSlots = {};
    return Tags;
}

} // namespace kirotext
