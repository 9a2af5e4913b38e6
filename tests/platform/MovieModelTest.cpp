#include "kirotext/KiroFlash.h"
#include "platform/SyntheticFont.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

using namespace kirotext;

TEST(MovieModel, FrameRateIsKeptAsTheFileStoresIt) {
    EXPECT_EQ(TFlashMovie(400, 300, 12).GetFPS(), 12.0);
    EXPECT_EQ(TFlashMovie(400, 300, 12.5).GetFPS(), 12.5);
    EXPECT_EQ(TFlashMovie(400, 300, 29.97).GetFPS(), 7672 / 256.0);
    EXPECT_THROW(TFlashMovie(400, 300, 0), Exception);
    EXPECT_THROW(TFlashMovie(400, 300, 256), Exception);
    EXPECT_THROW(TFlashMovie(0, 300, 12), Exception);
}

TEST(MovieModel, SWFRGBATakesRedFromTheLowByte) {
    EXPECT_EQ(SWFRGBA(0x00332211, 255), (recRGBA{0x11, 0x22, 0x33, 255}));
}

TEST(MovieModel, TimelineRecordsFramesAndDisplayLists) {
    TFlashMovie Movie(400, 300, 12);
    TFlashSprite* S = Movie.AddSprite();
    TFlashSprite* A = Movie.AddSprite();
    TFlashSprite* B = Movie.AddSprite();
    S->PlaceObject(A, 1);
    S->ShowFrame(3);                            // frames 0..2
    S->PlaceObject(A, 1)->SetRemoveDepth(true); // modify: A keeps playing
    S->PlaceObject(B, 2);
    S->ShowFrame(0);                            // adds nothing
    S->ShowFrame(1);                            // frame 3
    S->PlaceObject(B, 1)->SetRemoveDepth(true); // another object: a new instance
    S->PlaceObject(A, 2);                       // occupied, not replacing: ignored
    S->ShowFrame(1);                            // frame 4
    S->RemoveObject(7);                         // harmless
    EXPECT_EQ(S->GetFrameCount(), 5);
    EXPECT_EQ(S->MaxDepth(), 2); // removing does not use a depth

    auto F2 = S->DisplayListAt(2);
    ASSERT_EQ(F2.size(), 1u);
    EXPECT_EQ(F2.at(1).Place->Object(), A);
    auto F3 = S->DisplayListAt(3);
    EXPECT_EQ(F3.at(1).StartFrame, 0);
    EXPECT_EQ(F3.at(2).Place->Object(), B);
    auto F4 = S->DisplayListAt(4);
    EXPECT_EQ(F4.at(1).Place->Object(), B);
    EXPECT_EQ(F4.at(1).StartFrame, 4);
    EXPECT_EQ(F4.at(2).Place->Object(), B);
    EXPECT_EQ(F4.at(2).StartFrame, 3);

    RemoveAllObj(S);
    EXPECT_TRUE(S->DisplayListAt(S->GetFrameCount()).empty());
    EXPECT_EQ(S->DisplayListAt(4).size(), 2u);
}

TEST(MovieModel, ShowFrameExAndAlphaSteps) {
    TFlashMovie Movie;
    TFlashSprite* S = Movie.AddSprite();
    ShowFrameEx(S, 0);
    EXPECT_EQ(S->GetFrameCount(), 0);
    TFlashPlaceObject* P = S->PlaceObject(Movie.AddSprite(), 1);
    EXPECT_EQ(P->EffectiveAlpha(), 255);
    SetAlphaStep(P, 255, 0, 4, 4);
    EXPECT_EQ(P->Alpha(), 0);
    SetAlphaStep(P, 255, 0, 2, 1); // 127.5 goes to the even 128
    EXPECT_EQ(P->Alpha(), 128);
    EXPECT_EQ(S->MaxDepth(), 1);
}

TEST(MovieModel, FontsMeasureInTwipsWithOneHeightForEveryString) {
    TFlashMovie Movie;
    TFont Font;
    Font.Name = "DejaVu Sans";
    Font.Size = 20;
    TFlashFont* F = Movie.AddFont(Font, true);
    TPoint A = F->GetTextExtentPointW(u"A");
    TPoint AB = F->GetTextExtentPointW(u"AB");
    TPoint Empty = F->GetTextExtentPointW(u"");
    EXPECT_GT(A.X, 0);
    EXPECT_GT(AB.X, A.X);
    EXPECT_EQ(Empty.X, 0);
    EXPECT_EQ(A.Y, AB.Y);
    EXPECT_EQ(Empty.Y, A.Y);
    // DejaVu Sans: 2048 units per em, ascender 1901, descender 483.
    EXPECT_EQ(A.Y, (1901 + 483) * 400 / 2048 + 1); // 465.625 -> 466
    EXPECT_EQ(F->GetTextExtentPoint("\xC3\xA9"), F->GetTextExtentPointW(u"\u00E9")); // UTF-8
    auto Pens = F->PenPositions(u"AB");
    ASSERT_EQ(Pens.size(), 3u);
    EXPECT_EQ(Pens[2], AB.X);
    EXPECT_EQ(Movie.FontCount(), 1u);
}

TEST(MovieModel, PrefixWidthsAreWhatMeasuringEachPrefixGives) {
    // Sizes whose twips fall between whole numbers, so that a sum of rounded
    // widths would drift; texts with a surrogate pair, one cut at the end,
    // and unpaired halves.
    const std::u16string Texts[] = {
        u"Hello, wide world of letters: iiiiWWWW mmmm .,;:",
        u"a\U0001F600b\U0001F600",
        u"x\xD83D",        // a high half at the end
        u"\xDE00y\xD83Dz", // a low half first, a high one before a letter
        u"",
    };
    TFlashMovie Movie;
    for (std::int32_t Size : {7, 23, 37}) {
        TFont Font;
        Font.Name = "DejaVu Sans";
        Font.Size = Size;
        const TFlashFont* F = Movie.AddFont(Font);
        for (const std::u16string& Text : Texts) {
            SCOPED_TRACE(::testing::Message() << "size " << Size << ", " << WideToUtf8(Text));
            const std::vector<std::int32_t> Widths = F->PrefixWidths(Text);
            ASSERT_EQ(Widths.size(), Text.size() + 1);
            for (std::size_t K = 0; K <= Text.size(); ++K)
                EXPECT_EQ(Widths[K], F->GetTextExtentPointW(Text.substr(0, K)).X) << "prefix " << K;
        }
    }
}

TEST(MovieModel, ARemovalAndPlacementAgainThatChangeNothingAreNotKept) {
    // What a frame shows is the same either way; only the pairs that leave
    // a text or shape exactly as it stood are dropped.
    struct TCase {
        const char* What;
        bool Kept;
        std::function<void(TFlashMovie&, TFlashSprite*, TFlashVisualObject*)> Again;
    };
    auto AtRest = [](TFlashPlaceObject* P) {
        P->SetTranslateEx(3.5f, -2);
        P->SetScale(1.5f, 1);
        SetAlpha(P, 128);
    };
    const TCase Cases[] = {
        {"the same look", false,
         [&](TFlashMovie&, TFlashSprite* S, TFlashVisualObject* Obj) {
             S->RemoveObject(1);
             AtRest(S->PlaceObject(Obj, 1));
         }},
        {"the same look, set in another order, replacing", false,
         [&](TFlashMovie&, TFlashSprite* S, TFlashVisualObject* Obj) {
             S->RemoveObject(1);
             TFlashPlaceObject* P = S->PlaceObject(Obj, 1);
             SetAlpha(P, 128);
             P->SetRemoveDepth(true);
             P->SetScale(1.5f, 1);
             P->SetTranslateEx(3.5f, -2);
         }},
        {"another alpha", true,
         [&](TFlashMovie&, TFlashSprite* S, TFlashVisualObject* Obj) {
             S->RemoveObject(1);
             TFlashPlaceObject* P = S->PlaceObject(Obj, 1);
             AtRest(P);
             SetAlpha(P, 127);
         }},
        {"a rotation of 0 set where none was", true,
         [&](TFlashMovie&, TFlashSprite* S, TFlashVisualObject* Obj) {
             S->RemoveObject(1);
             TFlashPlaceObject* P = S->PlaceObject(Obj, 1);
             AtRest(P);
             P->SetRotate(0);
         }},
        {"another object", true,
         [&](TFlashMovie& M, TFlashSprite* S, TFlashVisualObject*) {
             S->RemoveObject(1);
             AtRest(S->PlaceObject(M.AddRectangle(0, 0, 4, 4), 1));
         }},
        {"placed at another depth in between", true,
         [&](TFlashMovie& M, TFlashSprite* S, TFlashVisualObject* Obj) {
             S->RemoveObject(1);
             S->PlaceObject(M.AddRectangle(0, 0, 1, 1), 2);
             AtRest(S->PlaceObject(Obj, 1));
         }},
        {"removed in the frame before", true,
         [&](TFlashMovie&, TFlashSprite* S, TFlashVisualObject* Obj) {
             S->RemoveObject(1);
             S->ShowFrame(1);
             AtRest(S->PlaceObject(Obj, 1));
         }},
        {"through a mask", true,
         [&](TFlashMovie& M, TFlashSprite* S, TFlashVisualObject* Obj) {
             S->RemoveObject(1);
             AtRest(S->PlaceObject(Obj, M.AddRectangle(0, 0, 2, 2), 1));
         }},
    };
    for (bool Sprite : {false, true}) {
        for (const TCase& C : Cases) {
            SCOPED_TRACE(::testing::Message() << C.What << (Sprite ? ", a sprite" : ", a shape"));
            TFlashMovie Movie;
            TFlashSprite* S = Movie.AddSprite();
            TFlashVisualObject* Obj = Sprite ? static_cast<TFlashVisualObject*>(Movie.AddSprite())
                                             : Movie.AddRectangle(0, 0, 10, 10);
            AtRest(S->PlaceObject(Obj, 1));
            S->ShowFrame(1);
            const TFlashPlaceObject* First = S->DisplayListAt(0).at(1).Place;
            C.Again(Movie, S, Obj);
            S->ShowFrame(1);
            // A sprite placed anew starts again: its pair is always kept.
            const bool Kept = C.Kept || Sprite;
            std::size_t Records = 0;
            for (const TFrameBlock& B : S->Blocks())
                Records += B.Records.size();
            EXPECT_EQ(Records > 1, Kept);
            EXPECT_EQ(S->Blocks().back().UnkeptReplacements, Kept ? 0u : 1u);
            const TDisplayItem Now = S->DisplayListAt(S->GetFrameCount() - 1).at(1);
            EXPECT_EQ(Now.Place == First, !Kept);
            if (!Kept) {
                EXPECT_EQ(Now.Place->Object(), Obj);
                EXPECT_EQ(Now.StartFrame, 0);
            }
        }
    }
}

TEST(MovieModel, RecordsAndPlacementsStayAsRecordedWhileTimelinesGrow) {
    // Two timelines built at once over many frames: every frame the letter at
    // depth 1 is removed and placed again as it stood (not kept), and a new
    // look is placed at depth 2; a placement set later must neither change
    // nor be changed by what was recorded before.
    constexpr int kFrames = 3000;
    TFlashMovie Movie;
    TFlashSprite* A = Movie.AddSprite();
    TFlashSprite* B = Movie.AddSprite();
    TFlashShape* Letter = Movie.AddRectangle(0, 0, 4, 4);
    TFlashShape* Other = Movie.AddRectangle(0, 0, 2, 2);
    A->PlaceObject(Letter, 1)->SetTranslateEx(1, 1);
    for (int F = 0; F < kFrames; ++F) {
        A->RemoveObject(1);
        TFlashPlaceObject* Again = A->PlaceObject(Letter, 1);
        Again->SetTranslateEx(1, 1);
        // Placed in the room of the pair that was not kept: a fresh placement.
        TFlashPlaceObject* P = A->PlaceObject(Other, 2);
        EXPECT_FALSE(P->HasTranslate() || P->HasScale() || P->Alpha());
        P->SetTranslateEx(static_cast<float>(F), 0);
        P->SetRemoveDepth(F > 0);
        SetAlpha(B->PlaceObject(Other, static_cast<std::uint16_t>(F % 7)),
                 static_cast<std::uint8_t>(F % 256));
        if (F % 3 == 0)
            A->GetFrameActions()->Stop();
        A->ShowFrame(1);
        if (F % 5 == 0)
            B->ShowFrame(2);
    }
    ASSERT_EQ(A->Blocks().size(), static_cast<std::size_t>(kFrames));
    for (int F = 0; F < kFrames; ++F) {
        SCOPED_TRACE(F);
        const TFrameBlock& Block = A->Blocks()[static_cast<std::size_t>(F)];
        EXPECT_EQ(Block.UnkeptReplacements, 1u);
        EXPECT_EQ(Block.Actions && Block.Actions->HasStop(), F % 3 == 0);
        ASSERT_EQ(Block.Records.size(), F == 0 ? 2u : 1u);
        const TFlashPlaceObject* P = Block.Records.back().Place;
        EXPECT_EQ(P->Object(), Other);
        EXPECT_EQ(P->TranslateX(), static_cast<float>(F));
        EXPECT_FALSE(P->Alpha());
    }
    EXPECT_EQ(A->Blocks()[0].Records[0].Place->TranslateX(), 1.0f);
    std::size_t Placed = 0;
    auto Check = [&](const TFrameBlock& Block) {
        for (const TTimelineRecord& R : Block.Records)
            EXPECT_EQ(R.Place->Alpha(), static_cast<std::uint8_t>(Placed++ % 256));
    };
    for (const TFrameBlock& Block : B->Blocks())
        Check(Block);
    Check(B->OpenBlock());
    EXPECT_EQ(Placed, static_cast<std::size_t>(kFrames));
    const TDisplayList Last = A->DisplayListAt(kFrames - 1);
    EXPECT_EQ(Last.at(1).Place, A->Blocks()[0].Records[0].Place);
    EXPECT_EQ(Last.at(2).Place->TranslateX(), static_cast<float>(kFrames - 1));
}

namespace {

// Everything a sprite holds, as text: its blocks and open block, with each
// record's kind, depth, object and look, and the frames and depth used.
std::string Holding(const TFlashMovie& Movie, const TFlashSprite& S) {
    std::string Out;
    const auto Block = [&](const TFrameBlock& B) {
        Out += "[" + std::to_string(B.Count) + " unkept " + std::to_string(B.UnkeptReplacements) +
               (B.Actions && B.Actions->HasStop() ? " stop" : "") + ":";
        for (const TTimelineRecord& R : B.Records) {
            Out += R.Kind == TTimelineRecord::TKind::Place ? " place " : " remove ";
            Out += std::to_string(R.Depth);
            if (const TFlashPlaceObject* P = R.Place) {
                const auto It = std::find_if(Movie.Objects().begin(), Movie.Objects().end(),
                                             [&](const auto& O) { return O.get() == P->Object(); });
                Out += " obj " + std::to_string(It - Movie.Objects().begin()) + " x " +
                       std::to_string(P->TranslateX()) + " alpha " +
                       std::to_string(P->EffectiveAlpha()) + (P->RemoveDepth() ? " move" : "");
            }
        }
        Out += "]";
    };
    for (const TFrameBlock& B : S.Blocks())
        Block(B);
    Block(S.OpenBlock());
    return Out + " frames " + std::to_string(S.GetFrameCount()) + " depth " +
           std::to_string(S.MaxDepth());
}

// A timeline of Steps steps: each removes depth 1 and places the letter
// there again (as it stood every third step, so that pair is not kept),
// places a shape at depth 2 and shows a frame; Reserve(S, K) is called
// before step K.
void BuildSteps(TFlashMovie& Movie, TFlashSprite* S, int Steps,
                const std::function<void(TFlashSprite*, int)>& Reserve) {
    TFlashShape* Letter = Movie.AddRectangle(0, 0, 4, 4);
    TFlashShape* Other = Movie.AddRectangle(0, 0, 2, 2);
    for (int K = 0; K < Steps; ++K) {
        Reserve(S, K);
        S->RemoveObject(1);
        S->PlaceObject(Letter, 1)->SetTranslateEx(K % 3 == 0 ? 1.0f : static_cast<float>(K), 0);
        Reserve(S, K); // in the middle of an open block
        TFlashPlaceObject* P = S->PlaceObject(Other, 2);
        SetAlpha(P, static_cast<std::uint8_t>(K));
        P->SetRemoveDepth(K > 0);
        if (K % 4 == 0)
            S->GetFrameActions()->Stop();
        S->ShowFrame(static_cast<std::uint16_t>(1 + K % 2));
    }
    Reserve(S, Steps);
    S->PlaceObject(Letter, 3); // left open
}

} // namespace

TEST(MovieModel, ReservingRoomChangesNothingASpriteHolds) {
    constexpr int kSteps = 40;
    struct TCase {
        const char* What;
        std::function<void(TFlashSprite*, int)> Reserve;
    };
    const TCase Cases[] = {
        {"exactly, up front",
         [](TFlashSprite* S, int K) {
             if (K == 0)
                 S->Reserve(kSteps, 3 * kSteps + 1);
         }},
        {"too little, up front", [](TFlashSprite* S, int K) { S->Reserve(K == 0 ? 3 : 0, 0); }},
        {"a little at every call", [](TFlashSprite* S, int) { S->Reserve(1, 1); }},
        {"records only, mid-block", [](TFlashSprite* S, int K) { S->Reserve(0, K % 5 * 7); }},
        {"more than a timeline can show",
         [](TFlashSprite* S, int K) {
             if (K == 7)
                 S->Reserve(std::size_t{1} << 40, 64);
         }},
    };
    TFlashMovie Plain;
    TFlashSprite* Unreserved = Plain.AddSprite();
    BuildSteps(Plain, Unreserved, kSteps, [](TFlashSprite*, int) {});
    const std::string Expected = Holding(Plain, *Unreserved);
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        TFlashMovie Movie;
        TFlashSprite* S = Movie.AddSprite();
        BuildSteps(Movie, S, kSteps, C.Reserve);
        EXPECT_EQ(Holding(Movie, *S), Expected);
        EXPECT_EQ(S->DisplayListAt(S->GetFrameCount()).size(),
                  Unreserved->DisplayListAt(Unreserved->GetFrameCount()).size());
        EXPECT_LE(S->Blocks().capacity(), static_cast<std::size_t>(kMaxTimelineFrames));
        // Room for more records than memory could count is refused, changing nothing.
        EXPECT_THROW(S->Reserve(1, SIZE_MAX / 3), ELimitError);
        EXPECT_EQ(Holding(Movie, *S), Expected);
    }

    // Room taken up front is all the timeline takes: the blocks never move,
    // and every record follows the one before it.
    TFlashMovie Movie;
    TFlashSprite* S = Movie.AddSprite();
    const TFrameBlock* Blocks = nullptr;
    BuildSteps(Movie, S, kSteps, [&](TFlashSprite* Sprite, int K) {
        if (K == 0) {
            Sprite->Reserve(kSteps, 3 * kSteps + 1);
            Blocks = Sprite->Blocks().data();
        }
        EXPECT_EQ(Sprite->Blocks().data(), Blocks);
    });
    const TTimelineRecord* Next = S->Blocks().front().Records.data();
    for (const TFrameBlock& B : S->Blocks()) {
        EXPECT_EQ(B.Records.data(), Next);
        Next += B.Records.size();
    }
    EXPECT_EQ(S->OpenBlock().Records.data(), Next);

    // So is room taken for the open block: its records move at once, and no
    // more while they fill the room.
    TFlashShape* Shape = Movie.AddRectangle(0, 0, 1, 1);
    const std::string Before = Holding(Movie, *S);
    S->Reserve(0, 50);
    EXPECT_EQ(Holding(Movie, *S), Before);
    const TTimelineRecord* Moved = S->OpenBlock().Records.data();
    for (int K = 0; K < 50; ++K)
        S->PlaceObject(Shape, static_cast<std::uint16_t>(10 + K));
    EXPECT_EQ(S->OpenBlock().Records.data(), Moved);
    EXPECT_EQ(S->OpenBlock().Records.size(), 51u);
}

TEST(MovieModel, RemoveAllObjTakesAwayWhatAPlayerShowsAfterEveryRecord) {
    TFlashMovie Movie;
    TFlashSprite* S = Movie.AddSprite();
    TFlashShape* Obj = Movie.AddRectangle(0, 0, 4, 4);
    S->PlaceObject(Obj, 3);
    S->PlaceObject(Obj, 9);
    S->ShowFrame(1);
    S->RemoveObject(9);
    S->PlaceObject(Obj, 9); // placed again as it stood: not kept
    S->PlaceObject(Obj, 3); // occupied: ignored
    S->RemoveObject(3);
    S->PlaceObject(Obj, 5); // still open when everything is taken away
    std::vector<std::uint16_t> Standing;
    for (const auto& [Depth, Item] : S->DisplayListAt(S->GetFrameCount()))
        Standing.push_back(Depth);
    EXPECT_EQ(Standing, (std::vector<std::uint16_t>{5, 9}));
    const std::size_t Before = S->OpenBlock().Records.size();
    RemoveAllObj(S);
    const auto Records = S->OpenBlock().Records;
    ASSERT_EQ(Records.size(), Before + 2);
    for (std::size_t K = 0; K < 2; ++K) {
        EXPECT_EQ(Records[Before + K].Kind, TTimelineRecord::TKind::Remove);
        EXPECT_EQ(Records[Before + K].Depth, Standing[K]);
    }
    EXPECT_TRUE(S->DisplayListAt(S->GetFrameCount()).empty());
}

TEST(MovieModel, PenPositionsRoundTiesToEvenAndStopAtTheLimitAsMeasuring) {
    // 100 twips to the em at 5 points and 1000 units: an advance of 5 units
    // is half a twip, so the running sums land on ties.
    auto Face = std::make_shared<kirotext::testing::TSyntheticFace>(
        std::map<char32_t, int>{{U'a', 5}, {U'b', 10}, {U'c', 15}, {U'W', 999999}}, 1000, 800, 200);
    TFlashMovie Movie;
    Movie.SetFontSource(std::make_shared<kirotext::testing::TSyntheticFontSource>(Face));
    TFont Font;
    Font.Size = 5;
    const TFlashFont* F = Movie.AddFont(Font);
    for (const std::u16string Text : {u"aaaaaaa", u"acacbca", u"cccc", u"abcabc"}) {
        SCOPED_TRACE(WideToUtf8(Text));
        const std::vector<std::int32_t> Pens = F->PenPositions(Text);
        const std::vector<std::int32_t> Widths = F->PrefixWidths(Text);
        for (std::size_t K = 0; K <= Text.size(); ++K) {
            const std::int32_t Measured = F->GetTextExtentPointW(Text.substr(0, K)).X;
            EXPECT_EQ(Pens[K], Measured) << "prefix " << K;
            EXPECT_EQ(Widths[K], Measured) << "prefix " << K;
        }
    }
    EXPECT_EQ(F->PenPositions(u"a")[1], 0); // 0.5 goes to 0
    EXPECT_EQ(F->PenPositions(u"c")[1], 2); // 1.5 goes to 2
    EXPECT_EQ(F->PenPositions(u"ac")[2], 2);
    // 999999 units are 99999.9 twips: 10738 of them pass the 31 bits a file holds.
    const std::u16string Wide(10738, u'W');
    EXPECT_THROW(F->GetTextExtentPointW(Wide), ELimitError);
    EXPECT_THROW(F->PenPositions(Wide), ELimitError);
    EXPECT_THROW(F->PrefixWidths(Wide), ELimitError);
    EXPECT_EQ(F->PrefixWidths(Wide.substr(0, 10737)).back(),
              F->GetTextExtentPointW(Wide.substr(0, 10737)).X);
    // At 50000 points a unit is 1000 twips: two W pass the limit in few units.
    Font.Size = 50000;
    const TFlashFont* Huge = Movie.AddFont(Font);
    EXPECT_EQ(Huge->PrefixWidths(u"W").back(), 999999000);
    EXPECT_EQ(Huge->PrefixWidths(u"W").back(), Huge->GetTextExtentPointW(u"W").X);
    EXPECT_THROW(Huge->GetTextExtentPointW(u"WW"), ELimitError);
    EXPECT_THROW(Huge->PrefixWidths(u"WW"), ELimitError);
    EXPECT_THROW(Huge->PenPositions(u"WaW"), ELimitError);
}
