// Shared fixtures of the effect tests: a movie with a known stage and rate, a
// request in the installed DejaVu Sans, and readers of the recorded timeline.
#pragma once

#include "kirotext/KiroTextEffObj.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace kirotext::testing {

struct EffectFixture {
    std::unique_ptr<TFlashMovie> Movie;
    TTextEffectParam Param;

    explicit EffectFixture(std::u16string Text = u"Hello", double FPS = 12.0,
                           std::int32_t Width = 400, std::int32_t Height = 300)
        : Movie(std::make_unique<TFlashMovie>(Width, Height, FPS)) {
        Param.Movie = Movie.get();
        Param.Text = std::move(Text);
        Param.Font.Name = u"DejaVu Sans";
        Param.Font.Size = 20;
        Param.Font.Color = 0x000000;
    }

    // Durations in whole frames of the movie's rate.
    EffectFixture& Frames(int In, int Hold, int Out) {
        const double FPS = Movie->GetFPS();
        Param.InTime = In / FPS;
        Param.HoldTime = Hold / FPS;
        Param.OutTime = Out / FPS;
        return *this;
    }
};

// Every placement record of the sprite's timeline, frame by frame: Result[f] holds
// the places made in the block that starts frame f (empty vectors for frames
// that repeat a block). The open block (after the last frame) is not included.
inline std::vector<std::vector<const TFlashPlaceObject*>> PlacesByFrame(const TFlashSprite& S) {
    std::vector<std::vector<const TFlashPlaceObject*>> Result;
    for (const TFrameBlock& Block : S.Blocks()) {
        std::vector<const TFlashPlaceObject*> Places;
        for (const TTimelineRecord& R : Block.Records)
            if (R.Kind == TTimelineRecord::TKind::Place)
                Places.push_back(R.Place);
        Result.push_back(std::move(Places));
        for (std::uint32_t I = 1; I < Block.Count; ++I)
            Result.emplace_back();
    }
    return Result;
}

// Whether every record of the sprite, the closed blocks' and the open block's,
// follows the one before it in memory: all of them were written into one room,
// taken before the first (a room that ran out would have moved the later ones).
inline bool RecordsInOneRoom(const TFlashSprite& S) {
    const TTimelineRecord* Next = nullptr;
    auto Follows = [&](const TFrameBlock& Block) {
        const bool Ok = !Next || Block.Records.empty() || Block.Records.data() == Next;
        if (!Block.Records.empty())
            Next = Block.Records.data() + Block.Records.size();
        return Ok;
    };
    for (const TFrameBlock& Block : S.Blocks())
        if (!Follows(Block))
            return false;
    return Follows(S.OpenBlock());
}

// How many code units at the start and at the end of a text pad it.
using TPadding = std::pair<std::size_t, std::size_t>;
inline TPadding PaddingOf(const TFlashText& T) { return {T.LeadingPadding(), T.TrailingPadding()}; }

// The placement standing at Depth on frame Frame, or nullptr.
inline const TFlashPlaceObject* PlaceAt(const TFlashSprite& S, std::int32_t Frame,
                                        std::uint16_t Depth) {
    TDisplayList List = S.DisplayListAt(Frame);
    auto It = List.find(Depth);
    return It == List.end() ? nullptr : It->second.Place;
}

// An effect object whose line height is fixed before the effect runs, as an
// earlier GetTextH would leave it: the static block and the letter layout keep
// it, so the effect's positions follow from round numbers (TH = 20 and so on).
class TEffectWithTextHeight : public TTextEffectObject {
public:
    TEffectWithTextHeight(const TTextEffectParam& Param, double TextHeight)
        : TTextEffectObject(Param) {
        FTextHeight = TextHeight;
    }
};

} // namespace kirotext::testing
