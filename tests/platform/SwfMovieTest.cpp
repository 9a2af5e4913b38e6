// Saved movies read back with the reader: the file's structure, and the
// display lists and frame actions a player builds from its tags compared
// frame by frame with what the timeline player says (the translations as the
// sprite offsets move them); and the movie read back into the model, whose
// every frame, flattened, shows what the movie's shows.
#include "EmbeddedGlyphs.h"
#include "SwfSharing.h"
#include "SwfTimeline.h"
#include "TimelinePlayer.h"
#include "kirotext/KiroFontSource.h"
#include "kirotext/KiroMovieReader.h"
#include "kirotext/KiroTextEffObj.h"
#include "kirotext/KiroTextManager.h"
#include "kirotext/KiroTextSettings.h"
#include "kirotext/KiroTextStage.h"
#include "platform/SyntheticFont.h"
#include "swf/SwfActions.h"
#include "swf/SwfReader.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <new>
#include <numbers>
#include <set>
#include <sstream>

using namespace kirotext;
using namespace kirotext::swf;

namespace {

TBytes Save(const TFlashMovie& Movie) {
    std::ostringstream Out;
    Movie.SaveToStream(Out);
    const std::string S = Out.str();
    return TBytes(S.begin(), S.end());
}

// What stands at a depth as a player builds it from the tags.
struct TPlayed {
    std::uint16_t Id;
    TSwfMatrix Matrix;
    TSwfColorTransform Cx;
    int Start; // frame of creation
    std::optional<std::uint16_t> ClipDepth;
};
using TPlayedList = std::map<std::uint16_t, TPlayed>;

// Plays a timeline's control tags; one display list per shown frame, and
// when asked the bodies of each frame's actions. The encoder never writes a
// tag a player would ignore, so such a tag fails.
std::vector<TPlayedList> Play(const std::vector<TSwfTag>& Tags,
                              std::vector<std::vector<TBytes>>* Actions = nullptr) {
    std::vector<TPlayedList> Frames;
    TPlayedList List;
    std::vector<TBytes> FrameActions;
    for (const TSwfTag& Tag : Tags) {
        if (Tag.Code == tagShowFrame) {
            Frames.push_back(List);
            if (Actions)
                Actions->push_back(std::move(FrameActions));
            FrameActions.clear();
        } else if (Tag.Code == tagDoAction) {
            FrameActions.push_back(Tag.Body);
        } else if (Tag.Code == tagRemoveObject2) {
            const std::uint16_t Depth =
                static_cast<std::uint16_t>(Tag.Body[0] | (Tag.Body[1] << 8));
            EXPECT_EQ(List.erase(Depth), 1u) << "removes empty depth " << Depth;
        } else if (Tag.Code == tagPlaceObject2) {
            const TSwfPlaceObject2 P = ReadPlaceObject2(Tag.Body);
            auto It = List.find(P.Depth);
            if (const auto* New = std::get_if<TSwfPlace>(&P.Placement)) {
                EXPECT_TRUE(P.Matrix) << "a new placement needs a matrix";
                EXPECT_TRUE(It == List.end()) << "new placement on occupied depth " << P.Depth;
                List[P.Depth] = TPlayed{New->CharacterId, P.Matrix.value_or(TSwfMatrix{}),
                                        P.ColorTransform.value_or(TSwfColorTransform{}),
                                        static_cast<int>(Frames.size()), P.ClipDepth};
            } else {
                EXPECT_TRUE(std::holds_alternative<TSwfModify>(P.Placement))
                    << "replace is not trusted";
                EXPECT_FALSE(P.ClipDepth);
                if (It == List.end()) {
                    ADD_FAILURE() << "modify of empty depth " << P.Depth;
                    continue;
                }
                if (P.Matrix)
                    It->second.Matrix = *P.Matrix;
                if (P.ColorTransform)
                    It->second.Cx = *P.ColorTransform;
            }
        }
    }
    return Frames;
}

TSwfMatrix ExpectedMatrix(const TFlashPlaceObject& P) {
    const long double T =
        static_cast<long double>(P.Rotation()) * std::numbers::pi_v<long double> / 180;
    const long double C = P.HasRotate() ? std::cos(T) : 1, S = P.HasRotate() ? std::sin(T) : 0;
    auto Fx = [](long double V) { return static_cast<std::int32_t>(std::nearbyint(V * 65536)); };
    auto Tw = [](float V) {
        return static_cast<std::int32_t>(std::nearbyint(static_cast<long double>(V) * 20));
    };
    return TSwfMatrix{Fx(P.ScaleX() * C),  Fx(P.ScaleY() * C), Fx(P.ScaleX() * S),
                      Fx(-P.ScaleY() * S), Tw(P.TranslateX()), Tw(P.TranslateY())};
}

// The alpha multiplier in effect (256 without one).
std::int32_t AlphaMult(const TSwfColorTransform& Cx) {
    EXPECT_FALSE(Cx.Add);
    if (Cx.Mult) {
        EXPECT_EQ((*Cx.Mult)[0], 256);
        EXPECT_EQ((*Cx.Mult)[1], 256);
        EXPECT_EQ((*Cx.Mult)[2], 256);
    }
    return Cx.Mult ? (*Cx.Mult)[3] : 256;
}

// A decoded file with its definitions by id.
struct TDecoded {
    TSwfFile File;
    std::map<std::uint16_t, TSwfTag> Defs;
    std::vector<TSwfTag> RootTags;
    std::map<std::pair<const void*, const void*>, std::uint16_t> Ids; // model -> file
    std::shared_ptr<const TSpriteOffsets> Offsets; // the translations moved out of sprites

    std::vector<TSwfTag> Timeline(std::uint16_t Id) const {
        return ReadDefineSprite(Defs.at(Id).Body).ControlTags;
    }
    std::size_t Count(std::uint16_t Code) const {
        std::size_t N = 0;
        for (const TSwfTag& T : File.Tags)
            N += T.Code == Code;
        return N;
    }
};

std::size_t ShowFrames(const std::vector<TSwfTag>& Tags) {
    std::size_t N = 0;
    for (const TSwfTag& T : Tags)
        N += T.Code == tagShowFrame;
    return N;
}

// Structure every file must have: FileAttributes (AVM1) first, the
// background second, ids 1..N defined once in file order, every character
// defined before its first use, frame counts equal to the ShowFrame tags,
// nothing after a timeline's last ShowFrame but End.
TDecoded Decode(const TFlashMovie& Movie) {
    TDecoded D;
    D.File = ReadSwfFile(Save(Movie));
    const auto& Tags = D.File.Tags;
    EXPECT_EQ(D.File.Version, 8);
    EXPECT_GE(Tags.size(), 3u);
    EXPECT_EQ(Tags.at(0).Code, tagFileAttributes);
    EXPECT_EQ(Tags.at(0).Body, TBytes(4, 0));
    EXPECT_EQ(Tags.at(1).Code, tagSetBackgroundColor);
    EXPECT_EQ(Tags.back().Code, tagEnd);
    auto CheckUses = [&](const std::vector<TSwfTag>& Timeline) {
        for (const TSwfTag& T : Timeline) {
            EXPECT_EQ(DefinedCharacterId(T), 0) << "a definition inside a sprite";
            if (T.Code == tagPlaceObject2) {
                const TSwfPlaceObject2 P = ReadPlaceObject2(T.Body);
                if (const auto Id = PlacedCharacter(P.Placement)) {
                    EXPECT_TRUE(D.Defs.count(*Id)) << "id " << *Id;
                }
            }
        }
        std::size_t Last = Timeline.size();
        while (Last > 0 && Timeline[Last - 1].Code != tagShowFrame)
            --Last;
        EXPECT_EQ(Timeline.size(), Last + 1) << "tags after the last ShowFrame";
    };
    std::uint16_t NextId = 1;
    for (std::size_t I = 2; I < Tags.size(); ++I) {
        const std::uint16_t Id = DefinedCharacterId(Tags[I]);
        if (Id == 0) {
            D.RootTags.push_back(Tags[I]);
            continue;
        }
        EXPECT_TRUE(D.RootTags.empty()) << "definitions after the root's control tags";
        EXPECT_EQ(Id, NextId++);
        if (Tags[I].Code == tagDefineSprite) {
            const TSwfDefineSprite S = ReadDefineSprite(Tags[I].Body);
            EXPECT_EQ(S.FrameCount, ShowFrames(S.ControlTags));
            EXPECT_GE(S.FrameCount, 1);
            CheckUses(S.ControlTags);
        } else if (Tags[I].Code == tagDefineText2) {
            for (const TSwfTextRecord& R : ReadDefineText2(Tags[I].Body).TextRecords)
                if (R.FontId) {
                    EXPECT_EQ(D.Defs.at(*R.FontId).Code, tagDefineFont3);
                }
        }
        D.Defs.emplace(Id, Tags[I]);
    }
    CheckUses(D.RootTags);
    EXPECT_EQ(D.File.FrameCount, ShowFrames(D.RootTags));
    return D;
}

// The file's id of a model (object, mask) pair, the same every time it is met.
void MatchId(TDecoded& D, const TFlashPlaceObject& P, std::uint16_t Id) {
    const auto Key =
        std::make_pair(static_cast<const void*>(P.Object()), static_cast<const void*>(P.Mask()));
    auto [It, New] = D.Ids.emplace(Key, Id);
    EXPECT_EQ(It->second, Id) << "one model object, two file characters";
}

// The action bodies a frame's actions are written as.
std::vector<TBytes> ExpectedActions(const TFlashActionScript* Actions) {
    if (!Actions || !Actions->HasStop())
        return {};
    return {Actions->HasStopAll() ? StopAllActions() : StopActions()};
}

// Compares a model timeline, as the timeline player plays it, with the
// file's, frame by frame, and then the timelines of the sprites and wrappers
// it places.
void CompareTimeline(TDecoded& D, const TFlashSprite& Sprite, const std::vector<TSwfTag>& Tags) {
    std::vector<std::vector<TBytes>> Actions;
    const std::vector<TPlayedList> Frames = Play(Tags, &Actions);
    TTimelinePlayer Player(Sprite);
    ASSERT_EQ(Frames.size(), static_cast<std::size_t>(Player.FrameCount()));
    std::set<std::pair<const TFlashPlaceObject*, std::uint16_t>> Children;
    for (std::size_t F = 0; F < Frames.size(); ++F) {
        SCOPED_TRACE("frame " + std::to_string(F));
        const auto Frame = static_cast<std::int32_t>(F);
        EXPECT_EQ(Actions[F], ExpectedActions(Player.ActionsAt(Frame)));
        const TDisplayList& Model = Player.Seek(Frame);
        ASSERT_EQ(Frames[F].size(), Model.size());
        for (const auto& [Depth, Item] : Model) {
            const TPlayed& P = Frames[F].at(Depth);
            MatchId(D, *Item.Place, P.Id);
            TSwfMatrix Expected = ExpectedMatrix(*Item.Place);
            D.Offsets->Shift(Sprite, *Item.Place, Expected);
            EXPECT_EQ(P.Matrix, Expected) << "depth " << Depth;
            EXPECT_EQ(AlphaMult(P.Cx), std::lround(Item.Place->EffectiveAlpha() * 256.0 / 255));
            // Where an instance started shows only for a clip, which plays its
            // own frames from there; a text or shape looks the same either way.
            if (Item.Place->Mask() || dynamic_cast<const TFlashSprite*>(Item.Place->Object())) {
                EXPECT_EQ(P.Start, Item.StartFrame) << "depth " << Depth;
            }
            Children.emplace(Item.Place, P.Id);
        }
    }
    for (const auto& [Place, Id] : Children) {
        if (Place->Mask()) {
            // The wrapper: the mask clipping depth 2, the object at depth 2.
            const std::vector<TPlayedList> W = Play(D.Timeline(Id));
            ASSERT_EQ(W.size(), 1u);
            ASSERT_EQ(W[0].size(), 2u);
            EXPECT_EQ(W[0].at(1).ClipDepth, 2);
            EXPECT_EQ(W[0].at(1).Matrix, TSwfMatrix{});
            EXPECT_EQ(W[0].at(2).Matrix, TSwfMatrix{});
            EXPECT_FALSE(W[0].at(2).ClipDepth);
            for (auto [Obj, Depth] : {std::pair{Place->Mask(), 1}, std::pair{Place->Object(), 2}}) {
                const auto Key = std::make_pair(static_cast<const void*>(Obj),
                                                static_cast<const void*>(nullptr));
                auto [It, New] = D.Ids.emplace(Key, W[0].at(Depth).Id);
                EXPECT_EQ(It->second, W[0].at(Depth).Id);
                if (New)
                    if (auto* S = dynamic_cast<const TFlashSprite*>(Obj))
                        CompareTimeline(D, *S, D.Timeline(It->second));
            }
        } else if (auto* S = dynamic_cast<const TFlashSprite*>(Place->Object())) {
            static thread_local std::set<const TFlashSprite*> Seen;
            if (Seen.insert(S).second) {
                CompareTimeline(D, *S, D.Timeline(Id));
                Seen.erase(S);
            }
        }
    }
}

TDecoded DecodeAndCompare(const TFlashMovie& Movie) {
    TDecoded D = Decode(Movie);
    D.Offsets = std::make_shared<const TSpriteOffsets>(Movie);
    CompareTimeline(D, *Movie.Root(), D.RootTags);
    return D;
}

// What a flattened item draws, compared by content (the movie read back has
// objects of its own): a text's colour, size and glyphs where the file puts
// them, a rectangle's box, holes and colour.
void ExpectSameContent(const TFlashVisualObject& A, const TFlashVisualObject& B) {
    const auto* TA = dynamic_cast<const TFlashText*>(&A);
    const auto* TB = dynamic_cast<const TFlashText*>(&B);
    if (TA && TB) {
        const TTextLayout LA = LayoutText(*TA), LB = LayoutText(*TB);
        EXPECT_EQ(std::tie(LA.Left, LA.Top, LA.Baseline, LA.Bottom, LA.Width),
                  std::tie(LB.Left, LB.Top, LB.Baseline, LB.Bottom, LB.Width));
        ASSERT_EQ(LA.Glyphs.size(), LB.Glyphs.size());
        for (std::size_t G = 0; G < LA.Glyphs.size(); ++G)
            EXPECT_EQ(std::tie(LA.Glyphs[G].Code, LA.Glyphs[G].X, LA.Glyphs[G].Advance),
                      std::tie(LB.Glyphs[G].Code, LB.Glyphs[G].X, LB.Glyphs[G].Advance));
        EXPECT_EQ(TA->Color(), TB->Color());
        EXPECT_EQ(TA->Font()->TextHeightTwips(), TB->Font()->TextHeightTwips());
        return;
    }
    const auto* SA = dynamic_cast<const TFlashShape*>(&A);
    const auto* SB = dynamic_cast<const TFlashShape*>(&B);
    ASSERT_TRUE(SA && SB) << "a text drawn as a shape or the other way round";
    // A box without area draws nothing, whatever its place and colour.
    auto Drawn = [](const TRectI& R) { return R.Left != R.Right && R.Top != R.Bottom; };
    auto DrawnHoles = [&](const TFlashShape& S) {
        std::vector<TRectI> Holes;
        for (const TRectI& H : S.Edges().Holes())
            if (Drawn(H))
                Holes.push_back(H);
        return Holes;
    };
    ASSERT_EQ(Drawn(SA->Bounds()), Drawn(SB->Bounds()));
    if (!Drawn(SA->Bounds()))
        return;
    EXPECT_EQ(SA->Bounds(), SB->Bounds());
    EXPECT_EQ(SA->SolidColor(), SB->SolidColor());
    EXPECT_EQ(DrawnHoles(*SA), DrawnHoles(*SB));
}

// Two flattened items draw the same: content, world transform (the 2x2 part
// bit for bit, the translation in the file's whole twips), alpha, masks, and
// the instance's path (where each clip on the way started; a text or shape
// looks the same whenever it was placed).
void ExpectSameItem(const TFlatItem& A, const TFlatItem& B) {
    ExpectSameContent(*A.Object, *B.Object);
    EXPECT_EQ(std::tie(A.World.A, A.World.B, A.World.C, A.World.D),
              std::tie(B.World.A, B.World.B, B.World.C, B.World.D));
    EXPECT_EQ(std::llround(A.World.TX * 20), std::llround(B.World.TX * 20));
    EXPECT_EQ(std::llround(A.World.TY * 20), std::llround(B.World.TY * 20));
    EXPECT_NEAR(A.World.TX, B.World.TX, 1e-6);
    EXPECT_NEAR(A.World.TY, B.World.TY, 1e-6);
    EXPECT_EQ(A.Alpha, B.Alpha);
    EXPECT_EQ(A.Masks, B.Masks);
    ASSERT_EQ(A.Path.size(), B.Path.size());
    for (std::size_t I = 0; I < A.Path.size(); ++I) {
        EXPECT_EQ(A.Path[I].Depth, B.Path[I].Depth);
        EXPECT_EQ(A.Path[I].InMask, B.Path[I].InMask);
        if (I + 1 < A.Path.size()) {
            EXPECT_EQ(A.Path[I].StartFrame, B.Path[I].StartFrame) << "step " << I;
        }
    }
}

// The movie saved and read back shows on every frame what the movie shows.
void ExpectSameFramesReadBack(const TFlashMovie& Movie) {
    const TBytes File = Save(Movie);
    const std::unique_ptr<TFlashMovie> Back = ReadMovie(File);
    TMoviePlayer A(Movie), B(*Back);
    ASSERT_EQ(A.FrameCount(), B.FrameCount());
    for (std::int32_t F = 0; F < A.FrameCount(); ++F) {
        SCOPED_TRACE("frame " + std::to_string(F));
        const TFlatFrame FA = A.Frame(F), FB = B.Frame(F);
        ASSERT_EQ(FA.Items.size(), FB.Items.size());
        for (std::size_t I = 0; I < FA.Items.size(); ++I)
            ExpectSameItem(FA.Items[I], FB.Items[I]);
        ASSERT_EQ(FA.Masks.size(), FB.Masks.size());
        for (std::size_t M = 0; M < FA.Masks.size(); ++M) {
            EXPECT_EQ(FA.Masks[M].Path, FB.Masks[M].Path);
            ASSERT_EQ(FA.Masks[M].Items.size(), FB.Masks[M].Items.size());
            for (std::size_t I = 0; I < FA.Masks[M].Items.size(); ++I)
                ExpectSameItem(FA.Masks[M].Items[I], FB.Masks[M].Items[I]);
        }
    }
}

std::vector<TSwfPlaceObject2> Places(const std::vector<TSwfTag>& Tags) {
    std::vector<TSwfPlaceObject2> Result;
    for (const TSwfTag& T : Tags)
        if (T.Code == tagPlaceObject2)
            Result.push_back(ReadPlaceObject2(T.Body));
    return Result;
}

TFont DejaVu(std::int32_t Size, std::initializer_list<TFontStyle> Styles = {}) {
    TFont F;
    F.Name = "DejaVu Sans";
    F.Size = Size;
    for (TFontStyle S : Styles)
        F.Style.Include(S);
    return F;
}

TTextEffectParam Request(TFlashMovie& Movie, std::u16string Text) {
    TTextEffectParam P;
    P.Movie = &Movie;
    P.Text = std::move(Text);
    P.Font.Name = u"DejaVu Sans";
    P.Font.Size = 20;
    P.Font.Color = 0x3366CC;
    P.InTime = 4 / Movie.GetFPS();
    P.HoldTime = 2 / Movie.GetFPS();
    P.OutTime = 3 / Movie.GetFPS();
    return P;
}

} // namespace

TEST(SwfMovie, MinimalMovieHeaderAndCompression) {
    TFlashMovie Movie(550, 400, 24);
    Movie.Root()->ShowFrame(1);
    Movie.SetCompressed(false);
    const TBytes Plain = Save(Movie);
    const TBytes Expected = {0x46, 0x57, 0x53, 0x08, 0x24, 0x00, 0x00, 0x00, 0x78,
                             0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00, 0x00,
                             0x18, 0x01, 0x00, 0x44, 0x11, 0x00, 0x00, 0x00, 0x00,
                             0x43, 0x02, 0xFF, 0xFF, 0xFF, 0x40, 0x00, 0x00, 0x00};
    EXPECT_EQ(Plain, Expected);

    // A root that shows no frame still shows its content; 12.5 fps is 80 0C.
    TFlashMovie Other(100, 50, 12.5);
    Other.SetBackgroundColor(1, 2, 3);
    const TSwfFile F = ReadSwfFile(Save(Other));
    EXPECT_EQ(F.Signature, "CWS");
    EXPECT_EQ(F.FrameRate, 0x0C80);
    EXPECT_EQ(F.FrameCount, 1);
    EXPECT_EQ(F.FrameSize, (TSwfRect{0, 2000, 0, 1000}));
    EXPECT_EQ(F.Tags.at(1).Body, (TBytes{1, 2, 3}));
    Other.SetCompressed(false);
    EXPECT_EQ(F.FileLength, Save(Other).size());
}

// A compressed file is the uncompressed one's header and its body as zlib's
// best level compresses it in one go: a small body, and one whose compressed
// bytes are more than twice what deflate is given room for at once.
TEST(SwfMovie, CompressedBodiesAreZlibsBestOfTheWholeBody) {
    for (const int Frames : {1, 6000}) {
        SCOPED_TRACE(Frames);
        TFlashMovie Movie(640, 480, 30);
        TFlashShape* Box = Movie.AddRectangle(0, 0, 4, 4);
        std::uint32_t Seed = 12345;
        auto Next = [&] { return (Seed = Seed * 1664525u + 1013904223u) >> 8; };
        for (int F = 0; F < Frames; ++F) {
            for (std::uint16_t Depth = 1; Depth <= 4; ++Depth) {
                TFlashPlaceObject* P = Movie.Root()->PlaceObject(Box, Depth);
                P->SetRemoveDepth(F > 0);
                P->SetTranslateEx(static_cast<float>(Next() % 60000) / 10,
                                  static_cast<float>(Next() % 60000) / 10);
            }
            Movie.Root()->ShowFrame(1);
        }
        Movie.SetCompressed(false);
        const TBytes Plain = Save(Movie);
        Movie.SetCompressed(true);
        const TBytes Packed = Save(Movie);
        uLongf Size = compressBound(static_cast<uLong>(Plain.size() - 8));
        TBytes Want(8 + Size);
        ASSERT_EQ(compress2(Want.data() + 8, &Size, Plain.data() + 8,
                            static_cast<uLong>(Plain.size() - 8), 9),
                  Z_OK);
        Want.resize(8 + Size);
        std::copy(Plain.begin(), Plain.begin() + 8, Want.begin());
        Want[0] = 'C';
        EXPECT_EQ(Packed, Want);
        if (Frames > 1) {
            EXPECT_GT(Packed.size(), std::size_t{2} << 16);
        }
    }
}

TEST(SwfMovie, PlacementsPlayAsTheModelSays) {
    TFlashMovie Movie(400, 300, 12);
    TFlashShape* Box = Movie.AddRectangle(-10, -10, 10, 10);
    TFlashSprite* A = Movie.AddSprite();
    A->PlaceObject(Box, 1);
    A->ShowFrame(2);
    TFlashSprite* B = Movie.AddSprite();
    B->PlaceObject(Box, 1)->SetScale(0, 2);
    TFlashSprite* S = Movie.AddSprite();
    TFlashPlaceObject* P = S->PlaceObject(A, 1);
    P->SetTranslateEx(-10.5f, 0);
    SetAlpha(P, 128);
    S->ShowFrame(3);
    P = S->PlaceObject(A, 1); // same object: a modify; alpha back to opaque
    P->SetRemoveDepth(true);
    P->SetRotate(90);
    S->PlaceObject(B, 2);
    S->ShowFrame(1);
    S->PlaceObject(B, 1)->SetRemoveDepth(true);   // another object: remove + place
    S->PlaceObject(A, 2);                         // occupied, not replacing: dropped
    S->PlaceObject(Box, 3)->SetRemoveDepth(true); // replacing an empty depth: new
    SetAlpha(S->PlaceObject(Box, 3), 0);          // occupied: dropped
    S->RemoveObject(9);                           // empty: nothing written
    S->ShowFrame(1);
    S->PlaceObject(Box, 7); // after the last frame: never plays
    Movie.Root()->PlaceObject(S, 1)->SetTranslateEx(200, 150);
    Movie.Root()->ShowFrame(1);

    TDecoded D = DecodeAndCompare(Movie);
    const std::uint16_t SId = D.Ids.at({S, nullptr});
    const std::vector<TSwfTag> Tags = D.Timeline(SId);
    EXPECT_EQ(ShowFrames(Tags), 5u);
    const std::vector<TSwfPlaceObject2> P2 = Places(Tags);
    ASSERT_EQ(P2.size(), 5u);
    // The modify carries the rotation and an explicit identity colour transform.
    EXPECT_TRUE(std::holds_alternative<TSwfModify>(P2[1].Placement));
    EXPECT_EQ(P2[1].ColorTransform, TSwfColorTransform{});
    EXPECT_EQ(P2[1].Matrix->RotateSkew0, 65536);
    EXPECT_EQ(std::count_if(Tags.begin(), Tags.end(),
                            [](const TSwfTag& T) { return T.Code == tagRemoveObject2; }),
              1);
    for (const TSwfPlaceObject2& Q : P2)
        EXPECT_NE(Q.Depth, 7);
    // The alpha 128 of the first placement is the multiplier 129.
    EXPECT_EQ(P2[0].ColorTransform->Mult->at(3), 129);
    EXPECT_EQ(P2[0].Matrix->TranslateX, -210);
}

TEST(SwfMovie, ATextRemovedAndPlacedAgainInOneFrameIsAModify) {
    TFlashMovie Movie(400, 300, 12);
    TFlashShape* Box = Movie.AddRectangle(-10, -10, 10, 10);
    TFlashSprite* Clip = Movie.AddSprite();
    Clip->PlaceObject(Box, 1);
    Clip->ShowFrame(3);
    TFlashSprite* S = Movie.AddSprite();
    SetAlpha(S->PlaceObject(Box, 1), 128);
    S->PlaceObject(Clip, 2);
    S->ShowFrame(1);
    S->RemoveObject(1);
    S->RemoveObject(2);
    S->PlaceObject(Box, 1)->SetTranslateEx(5, 0); // opaque again
    S->PlaceObject(Clip, 2);                      // a clip restarts: remove + place
    S->ShowFrame(1);
    Movie.Root()->PlaceObject(S, 1);
    Movie.Root()->ShowFrame(1);

    TDecoded D = DecodeAndCompare(Movie);
    const std::vector<TSwfTag> Tags = D.Timeline(D.Ids.at({S, nullptr}));
    const std::vector<TSwfPlaceObject2> P2 = Places(Tags);
    ASSERT_EQ(P2.size(), 4u);
    EXPECT_TRUE(std::holds_alternative<TSwfModify>(P2[2].Placement));
    EXPECT_EQ(P2[2].Depth, 1);
    EXPECT_EQ(P2[2].ColorTransform, TSwfColorTransform{}); // the tint is cleared
    EXPECT_EQ(P2[2].Matrix->TranslateX, 100);
    EXPECT_TRUE(std::holds_alternative<TSwfPlace>(P2[3].Placement));
    EXPECT_EQ(P2[3].Depth, 2);
    EXPECT_EQ(std::count_if(Tags.begin(), Tags.end(),
                            [](const TSwfTag& T) { return T.Code == tagRemoveObject2; }),
              1);
}

// A text removed, another instance placed and removed at its depth, then the
// text placed again, all in one frame: the text must stand there at the end.
TEST(SwfMovie, ARemovedTextIsNotRevivedAcrossAnotherInstance) {
    for (bool Replace : {false, true}) {
        SCOPED_TRACE(Replace ? "replacing placement" : "remove, place");
        TFlashMovie Movie(400, 300, 12);
        TFlashShape* Box = Movie.AddRectangle(0, 0, 6, 6);
        TFlashSprite* Clip = Movie.AddSprite(Movie.AddRectangle(0, 0, 3, 3));
        Clip->ShowFrame(2);
        TFlashSprite* S = Movie.AddSprite();
        S->PlaceObject(Box, 1);
        S->ShowFrame(1);
        S->RemoveObject(1);
        if (Replace) {
            S->PlaceObject(Movie.AddRectangle(0, 0, 2, 2), 1);
            S->PlaceObject(Clip, 1)->SetRemoveDepth(true);
        } else {
            S->PlaceObject(Clip, 1);
        }
        S->RemoveObject(1);
        S->PlaceObject(Box, 1)->SetTranslateEx(4, 0);
        S->ShowFrame(1);
        Movie.Root()->PlaceObject(S, 1);
        Movie.Root()->ShowFrame(1);
        DecodeAndCompare(Movie);
    }
}

// A replacing placement, or a remove and place again in one frame, that
// leaves the same object with the same matrix and alpha writes nothing; a
// change writes a modify carrying only what changed.
TEST(SwfMovie, AModifyCarriesOnlyWhatChanged) {
    struct TCase {
        const char* What;
        bool RemoveFirst;
        float X;
        std::uint8_t Alpha;
        std::size_t Modifies;
        bool Matrix, Color; // what the modify carries
    };
    // (The model keeps no remove and place again with the very same look;
    // one that differs below a twip reaches the writer.)
    const TCase Cases[] = {
        {"replace, same look", false, 3, 128, 0, false, false},
        {"remove, place, same look", true, 3, 128, 0, false, false},
        {"remove, place, x within the same twip", true, 3.001f, 128, 0, false, false},
        {"replace, other x", false, 3.05f, 128, 1, true, false},
        {"remove, place, other alpha", true, 3, 127, 1, false, true},
        {"replace, other x and alpha", false, 4, 255, 1, true, true}};
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        TFlashMovie Movie(400, 300, 12);
        TFlashShape* Box = Movie.AddRectangle(0, 0, 6, 6);
        TFlashSprite* S = Movie.AddSprite();
        TFlashPlaceObject* P = S->PlaceObject(Box, 1);
        P->SetTranslateEx(3, 0);
        SetAlpha(P, 128);
        S->ShowFrame(1);
        if (C.RemoveFirst)
            S->RemoveObject(1);
        P = S->PlaceObject(Box, 1);
        P->SetRemoveDepth(!C.RemoveFirst);
        P->SetTranslateEx(C.X, 0);
        SetAlpha(P, C.Alpha);
        S->ShowFrame(1);
        Movie.Root()->PlaceObject(S, 1);
        Movie.Root()->ShowFrame(1);
        TDecoded D = DecodeAndCompare(Movie);
        const std::vector<TSwfTag> Tags = D.Timeline(D.Ids.at({S, nullptr}));
        const std::vector<TSwfPlaceObject2> P2 = Places(Tags);
        ASSERT_EQ(P2.size(), 1 + C.Modifies);
        EXPECT_EQ(Tags.size(), 4 + C.Modifies); // place, two frames, End
        if (C.Modifies) {
            EXPECT_TRUE(std::holds_alternative<TSwfModify>(P2[1].Placement));
            EXPECT_EQ(P2[1].Matrix.has_value(), C.Matrix);
            EXPECT_EQ(P2[1].ColorTransform.has_value(), C.Color);
        }
    }
}

namespace {

// One control tag of a timeline as far as the order of a frame's tags goes:
// its code, the depth of a place, modify or remove, and whether a place is
// a new instance.
struct TTagStep {
    std::uint16_t Code;
    std::uint16_t Depth = 0;
    bool New = false;
    friend bool operator==(const TTagStep&, const TTagStep&) = default;
};

std::ostream& operator<<(std::ostream& Out, const TTagStep& T) {
    return Out << T.Code << "@" << T.Depth << (T.New ? "+" : "");
}

std::vector<TTagStep> StepsOf(const std::vector<TSwfTag>& Tags) {
    std::vector<TTagStep> Steps;
    for (const TSwfTag& T : Tags) {
        if (T.Code == tagPlaceObject2) {
            const TSwfPlaceObject2 P = ReadPlaceObject2(T.Body);
            Steps.push_back({T.Code, P.Depth, std::holds_alternative<TSwfPlace>(P.Placement)});
        } else if (T.Code == tagRemoveObject2) {
            Steps.push_back({T.Code, static_cast<std::uint16_t>(T.Body[0] | (T.Body[1] << 8))});
        } else if (T.Code != tagEnd) {
            Steps.push_back({T.Code});
        }
    }
    return Steps;
}

// The tags of Sprite as whole display lists compared frame after frame give
// them: on every frame every depth either list holds, in depth order, a
// removal, a new instance, a modify where the same instance stands with
// another matrix or alpha, or a removal and a new instance where another
// object (or a clip started again) stands; then the frame's actions and
// its ShowFrame.
std::vector<TTagStep> FrameByFrame(const TFlashSprite& Sprite, const TSpriteOffsets& Offsets) {
    auto Look = [&](const TFlashPlaceObject& P) {
        TSwfMatrix M = ExpectedMatrix(P);
        Offsets.Shift(Sprite, P, M);
        return std::pair{M, std::lround(P.EffectiveAlpha() * 256.0 / 255)};
    };
    TTimelinePlayer Player(Sprite);
    TDisplayList Before, Now;
    std::vector<TTagStep> Steps;
    for (std::int32_t F = 0; F < Player.FrameCount(); ++F) {
        Now = Player.Seek(F);
        std::set<std::uint16_t> Depths;
        for (const auto& List : {Before, Now})
            for (const auto& Entry : List)
                Depths.insert(Entry.first);
        for (const std::uint16_t Depth : Depths) {
            const auto B = Before.find(Depth), N = Now.find(Depth);
            if (N == Now.end()) {
                Steps.push_back({tagRemoveObject2, Depth});
                continue;
            }
            if (B == Before.end()) {
                Steps.push_back({tagPlaceObject2, Depth, true});
                continue;
            }
            const TFlashPlaceObject &Was = *B->second.Place, &Is = *N->second.Place;
            const bool Clip = Is.Mask() || Is.Object()->IsSprite();
            if (Was.Object() == Is.Object() && Was.Mask() == Is.Mask() &&
                (!Clip || B->second.StartFrame == N->second.StartFrame)) {
                if (Look(Was) != Look(Is))
                    Steps.push_back({tagPlaceObject2, Depth, false});
            } else {
                Steps.push_back({tagRemoveObject2, Depth});
                Steps.push_back({tagPlaceObject2, Depth, true});
            }
        }
        if (!ExpectedActions(Player.ActionsAt(F)).empty())
            Steps.push_back({tagDoAction});
        Steps.push_back({tagShowFrame});
        Before = Now;
    }
    return Steps;
}

// A frame that changes the look at depth 1 by several removals and
// placements, starts a clip and a masked placement again and places and
// removes at depth 5, the depths taken in the order Depths gives; then a
// frame that moves depth 1 and back.
template <class TObjects>
void TouchAgainAndAgain(TFlashSprite& S, const TObjects& O, std::initializer_list<int> Depths) {
    S.PlaceObject(O.Box, 1);
    S.PlaceObject(O.Clip, 2);
    S.PlaceObject(O.Box, O.Other, 3);
    S.ShowFrame(1);
    for (const int Depth : Depths) {
        switch (Depth) {
        case 1:
            S.RemoveObject(1);
            S.PlaceObject(O.Other, 1);
            S.RemoveObject(1);
            SetAlpha(S.PlaceObject(O.Box, 1), 100); // the same box, another alpha
            break;
        case 2:
            S.RemoveObject(2);
            S.PlaceObject(O.Clip, 2); // the clip starts again
            break;
        case 3:
            S.RemoveObject(3);
            S.PlaceObject(O.Box, O.Other, 3); // a masked placement starts again
            break;
        default:
            S.PlaceObject(O.Box, static_cast<std::uint16_t>(Depth));
            S.RemoveObject(static_cast<std::uint16_t>(Depth)); // gone before it showed
        }
    }
    S.ShowFrame(2);
    for (const float X : {4.0f, 0.0f}) {
        TFlashPlaceObject* P = S.PlaceObject(O.Box, 1);
        P->SetRemoveDepth(true);
        P->SetTranslateEx(X, 0); // and back to the look the file shows
        SetAlpha(P, 100);
    }
    S.RemoveObject(2);
    S.ShowFrame(1);
}

} // namespace

// A timeline's tags are those of the whole display lists compared frame
// after frame, in depth order, however its records go about the depths.
TEST(SwfMovie, ATimelineIsWrittenAsItsFramesCompareDepthByDepth) {
    struct TObjects {
        TFlashShape* Box;
        TFlashShape* Other;
        TFlashSprite* Clip; // two frames of its own
    };
    struct TCase {
        const char* What;
        std::function<void(TFlashSprite&, const TObjects&)> Build;
    };
    const TCase Cases[] = {
        {"records down the depths",
         [](TFlashSprite& S, const TObjects& O) {
             for (const std::uint16_t Depth : {3, 2, 1})
                 S.PlaceObject(O.Box, Depth)->SetTranslateEx(Depth, 0);
             S.ShowFrame(1);
             for (const std::uint16_t Depth : {3, 1, 2}) {
                 TFlashPlaceObject* P = S.PlaceObject(O.Box, Depth);
                 P->SetRemoveDepth(true);
                 P->SetTranslateEx(Depth, 5);
             }
             S.ShowFrame(1);
             S.RemoveObject(2);
             S.PlaceObject(O.Other, 1)->SetRemoveDepth(true); // another object
             S.PlaceObject(O.Box, 0);
             S.ShowFrame(1);
         }},
        {"one depth touched again and again in a frame, the depths out of order",
         [](TFlashSprite& S, const TObjects& O) {
             TouchAgainAndAgain(S, O, {3, 1, 2, 5});
         }},
        {"several records at each depth, up the depths",
         [](TFlashSprite& S, const TObjects& O) {
             TouchAgainAndAgain(S, O, {1, 2, 3, 5});
         }},
        {"empty depths, occupied ones and frames without records",
         [](TFlashSprite& S, const TObjects& O) {
             S.RemoveObject(40); // never used
             S.PlaceObject(O.Box, 2);
             S.PlaceObject(O.Other, 2); // occupied: ignored
             S.ShowFrame(1);
             S.PlaceObject(O.Box, 1)->SetRemoveDepth(true); // replacing nothing: new
             S.RemoveObject(60);
             S.GetFrameActions()->Stop();
             S.ShowFrame(3);
             S.ShowFrame(1);
             S.RemoveObject(1);
             S.RemoveObject(2);
             S.ShowFrame(1);
         }},
        {"a clip modified, then started again below a new depth",
         [](TFlashSprite& S, const TObjects& O) {
             S.PlaceObject(O.Clip, 1);
             S.ShowFrame(1);
             TFlashPlaceObject* P = S.PlaceObject(O.Clip, 1);
             P->SetRemoveDepth(true);
             P->SetScale(2, 2);
             S.ShowFrame(1);
             S.PlaceObject(O.Box, 4);
             S.RemoveObject(1);
             S.PlaceObject(O.Clip, 1);
             S.ShowFrame(1);
         }},
        {"one record a frame of each kind",
         [](TFlashSprite& S, const TObjects& O) {
             const auto Replace = [&S](TFlashVisualObject* Object, std::uint16_t Depth) {
                 TFlashPlaceObject* P = S.PlaceObject(Object, Depth);
                 P->SetRemoveDepth(true);
                 return P;
             };
             S.PlaceObject(O.Box, 1);
             S.ShowFrame(1);
             Replace(O.Box, 1)->SetTranslateEx(2, 0); // moved
             S.ShowFrame(1);
             Replace(O.Box, 1)->SetTranslateEx(2, 0); // the same look again
             S.ShowFrame(1);
             S.PlaceObject(O.Other, 1); // occupied: ignored
             S.ShowFrame(1);
             Replace(O.Other, 1); // another object
             S.ShowFrame(1);
             S.PlaceObject(O.Clip, 2);
             S.ShowFrame(1);
             Replace(O.Clip, 2)->SetScale(2, 2); // the clip plays on
             S.ShowFrame(1);
             SetAlpha(Replace(O.Clip, 2), 100);
             S.ShowFrame(2);
             S.RemoveObject(1);
             S.ShowFrame(1);
             S.RemoveObject(1); // nothing there
             S.ShowFrame(1);
             Replace(O.Box, 1); // replacing nothing: new
             S.ShowFrame(1);
         }},
        {"a sprite without frames",
         [](TFlashSprite& S, const TObjects& O) {
             S.PlaceObject(O.Box, 2);
             S.PlaceObject(O.Other, 1)->SetTranslateEx(1, 1);
         }},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        TFlashMovie Movie(400, 300, 12);
        TObjects O{Movie.AddRectangle(0, 0, 6, 6), Movie.AddRectangle(0, 0, 3, 3),
                   Movie.AddSprite(Movie.AddRectangle(0, 0, 2, 2))};
        O.Clip->ShowFrame(2);
        TFlashSprite* S = Movie.AddSprite();
        C.Build(*S, O);
        Movie.Root()->PlaceObject(S, 1);
        Movie.Root()->ShowFrame(1);
        TDecoded D = DecodeAndCompare(Movie);
        EXPECT_EQ(StepsOf(D.Timeline(D.Ids.at({S, nullptr}))), FrameByFrame(*S, *D.Offsets));
    }
}

TEST(SwfMovie, MaskedPlacementsShareOneWrapperPerPair) {
    TFlashMovie Movie(400, 300, 12);
    TFlashFont* Font = Movie.AddFont(DejaVu(20));
    TFlashText* Text = Movie.AddTextW(u"Mask", recRGBA{0, 0, 0, 255}, Font, 0.0, 0.0, 0);
    TFlashSprite* Mask = Movie.AddSprite();
    for (int I = 1; I <= 3; ++I) {
        TFlashPlaceObject* M = Mask->PlaceObject(Movie.AddRectangle(0, 0, 10 * I, 20), 1);
        M->SetRemoveDepth(I > 1);
        Mask->ShowFrame(1);
    }
    TFlashShape* Other = Movie.AddRectangle(0, 0, 5, 5);
    TFlashSprite* S = Movie.AddSprite();
    for (int I = 1; I <= 3; ++I) {
        TFlashPlaceObject* P = S->PlaceObject(Text, Mask, 1);
        P->SetRemoveDepth(I > 1);
        P->SetTranslateEx(static_cast<float>(I), 0);
        S->ShowFrame(1);
    }
    S->PlaceObject(Text, Other, 1)->SetRemoveDepth(true); // another mask: another wrapper
    S->ShowFrame(1);
    Movie.Root()->PlaceObject(S, 1);

    TDecoded D = DecodeAndCompare(Movie);
    std::size_t Wrappers = 0;
    for (const auto& [Id, Tag] : D.Defs)
        if (Tag.Code == tagDefineSprite)
            for (const TSwfPlaceObject2& P : Places(ReadDefineSprite(Tag.Body).ControlTags))
                Wrappers += P.ClipDepth.has_value();
    EXPECT_EQ(Wrappers, 2u);
    const std::vector<TSwfPlaceObject2> P = Places(D.Timeline(D.Ids.at({S, nullptr})));
    ASSERT_EQ(P.size(), 4u);
    // The mask sprite keeps playing; the new pair starts a new instance.
    EXPECT_TRUE(std::holds_alternative<TSwfModify>(P[1].Placement));
    EXPECT_TRUE(std::holds_alternative<TSwfModify>(P[2].Placement));
    EXPECT_TRUE(std::holds_alternative<TSwfPlace>(P[3].Placement));
}

// Wrappers whose mask and object are written as the same characters (texts
// alike, clips written alike, whichever objects they are) are one
// definition; any other pair is a wrapper of its own.
TEST(SwfMovie, WrappersOfTheSameCharactersShareOneDefinition) {
    TFlashMovie Movie(400, 300, 12);
    TFlashFont* Font = Movie.AddFont(DejaVu(20));
    auto Text = [&](const char16_t* S) {
        return Movie.AddTextW(S, recRGBA{0, 0, 0, 255}, Font, 0.0, 0.0, 0);
    };
    TFlashShape* Bar = Movie.AddRectangle(0, 0, 30, 4);
    auto Clip = [&](TFlashShape* Shape) {
        TFlashSprite* C = Movie.AddSprite();
        C->PlaceObject(Shape, 1);
        C->ShowFrame(1);
        return C;
    };
    TFlashText *A = Text(u"Mask"), *AlikeA = Text(u"Mask"), *B = Text(u"Other");
    TFlashShape *X = Movie.AddRectangle(0, 0, 5, 5), *Y = Movie.AddRectangle(0, 0, 6, 6);
    TFlashSprite *M = Clip(Bar), *AlikeM = Clip(Bar), *N = Clip(Movie.AddRectangle(0, 0, 9, 4));
    struct TCase {
        const char* What;
        TFlashVisualObject* Object;
        TFlashVisualObject* Mask;
        int SameAs; // the case whose wrapper it is, -1 for one of its own
    };
    const TCase Cases[] = {
        {"a text over a shape", X, A, -1},
        {"a text alike it over the shape", X, AlikeA, 0},
        {"the text over another shape", Y, A, -1},
        {"another text over the shape", X, B, -1},
        {"a clip over the shape", X, M, -1},
        {"a clip alike it over the shape", X, AlikeM, 4},
        {"another clip over the shape", X, N, -1},
        {"the shape over a clip", M, X, -1},
        {"the shape over a clip alike it", AlikeM, X, 7},
    };
    TFlashSprite* S = Movie.AddSprite();
    for (std::size_t I = 0; I < std::size(Cases); ++I)
        S->PlaceObject(Cases[I].Object, Cases[I].Mask, static_cast<std::uint16_t>(I + 1));
    S->ShowFrame(1);
    Movie.Root()->PlaceObject(S, 1);
    Movie.Root()->ShowFrame(1);
    TDecoded D = DecodeAndCompare(Movie);
    auto IdOf = [&](const TCase& C) {
        return D.Ids.at({static_cast<const void*>(C.Object), static_cast<const void*>(C.Mask)});
    };
    std::set<std::uint16_t> Wrappers;
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        if (C.SameAs >= 0) {
            EXPECT_EQ(IdOf(C), IdOf(Cases[C.SameAs]));
        } else {
            EXPECT_TRUE(Wrappers.insert(IdOf(C)).second) << "shares a wrapper it should not";
        }
    }
    std::size_t Clipping = 0;
    for (const auto& [Id, Tag] : D.Defs)
        if (Tag.Code == tagDefineSprite)
            for (const TSwfPlaceObject2& P : Places(ReadDefineSprite(Tag.Body).ControlTags))
                Clipping += P.ClipDepth.has_value();
    EXPECT_EQ(Clipping, Wrappers.size());
}

TEST(SwfMovie, SpriteFramesContentAndStopAction) {
    TFlashMovie Movie(400, 300, 12);
    TFlashShape* Box = Movie.AddRectangle(0, 0, 4, 4);
    TFlashSprite* Empty = Movie.AddSprite();
    TFlashSprite* Content = Movie.AddSprite(); // placements, no frame shown
    Content->PlaceObject(Box, 1);
    Content->PlaceObject(Box, 2)->SetTranslateEx(5, 0);
    TFlashSprite* Stopping = Movie.AddSprite();
    Stopping->PlaceObject(Box, 1);
    Stopping->ShowFrame(2);
    Stopping->GetFrameActions()->Stop();
    Stopping->ShowFrame(1);
    TFlashSprite* Root = Movie.Root();
    Root->PlaceObject(Empty, 1);
    Root->PlaceObject(Content, 2);
    Root->PlaceObject(Stopping, 3);
    Root->ShowFrame(2);

    TDecoded D = DecodeAndCompare(Movie);
    EXPECT_EQ(D.File.FrameCount, 2);
    for (const TFlashSprite* S : {Empty, Content})
        EXPECT_EQ(ReadDefineSprite(D.Defs.at(D.Ids.at({S, nullptr})).Body).FrameCount, 1);
    const std::vector<TSwfTag> Tags = D.Timeline(D.Ids.at({Stopping, nullptr}));
    std::vector<std::uint16_t> Codes;
    for (const TSwfTag& T : Tags)
        Codes.push_back(T.Code);
    EXPECT_EQ(Codes, (std::vector<std::uint16_t>{tagPlaceObject2, tagShowFrame, tagShowFrame,
                                                 tagDoAction, tagShowFrame, tagEnd}));
    auto Stop = std::find_if(Tags.begin(), Tags.end(),
                             [](const TSwfTag& T) { return T.Code == tagDoAction; });
    EXPECT_EQ(Stop->Body, (TBytes{0x07, 0x00}));
}

TEST(SwfMovie, TextsAndFontsCarryTheMeasuredLayout) {
    TFlashMovie Movie(400, 300, 12);
    TFlashFont* Font = Movie.AddFont(DejaVu(24));
    TFlashFont* Unused = Movie.AddFont(DejaVu(30));
    Movie.AddTextW(u"never placed: QZ", recRGBA{}, Unused, 0.0, 0.0, 0);
    Movie.AddTextW(u"also unplaced: Q", recRGBA{}, Font, 0.0, 0.0, 0);
    const recRGBA Color{0x11, 0x22, 0x33, 0x80};
    struct TCase {
        std::u16string Text;
        int Align;
        double X, Y;
    };
    const TCase Cases[] = {
        {u"  Hello  ", 2, 10.25, -30.5}, {u"AVA", 0, -3.0, 7.0}, {u"abc", 1, 100.0, 0.0}};
    std::vector<const TFlashText*> Texts;
    for (const TCase& C : Cases) {
        Texts.push_back(Movie.AddTextW(C.Text, Color, Font, C.X, C.Y, C.Align));
        Movie.Root()->PlaceObject(const_cast<TFlashText*>(Texts.back()),
                                  static_cast<std::uint16_t>(Texts.size()));
    }
    TDecoded D = DecodeAndCompare(Movie);

    // One font, with exactly the characters of the placed texts, sorted.
    ASSERT_EQ(D.Count(tagDefineFont3), 1u);
    TSwfDefineFont3 F;
    for (const auto& [Id, Tag] : D.Defs)
        if (Tag.Code == tagDefineFont3)
            F = ReadDefineFont3(Tag.Body);
    const std::u16string Chars = u" AHVabcelo";
    EXPECT_EQ(F.CodeTable, std::vector<std::uint16_t>(Chars.begin(), Chars.end()));
    EXPECT_EQ(F.Ascent, std::lround(Font->Face().Ascender() * 20480.0 / Font->Face().UnitsPerEm()));

    for (std::size_t I = 0; I < Texts.size(); ++I) {
        SCOPED_TRACE(I);
        const TFlashText& Text = *Texts[I];
        const TSwfDefineText2 T = ReadDefineText2(D.Defs.at(D.Ids.at({&Text, nullptr})).Body);
        ASSERT_EQ(T.TextRecords.size(), 1u);
        const TSwfTextRecord& R = T.TextRecords[0];
        EXPECT_EQ(R.TextHeight, 480);
        EXPECT_EQ(R.TextColor, (TSwfRGBA{Color.R, Color.G, Color.B, Color.A}));
        const std::int32_t W = Font->GetTextExtentPointW(Text.Text()).X;
        std::int32_t Sum = 0;
        std::u16string Drawn;
        for (const TSwfGlyphEntry& G : R.GlyphEntries) {
            Sum += G.GlyphAdvance;
            Drawn += static_cast<char16_t>(F.CodeTable.at(G.GlyphIndex));
        }
        EXPECT_EQ(Sum, W);
        EXPECT_EQ(Drawn, Text.Text());
        const std::int32_t X = static_cast<std::int32_t>(std::lround(Cases[I].X * 20));
        const std::int32_t Left = Cases[I].Align == 0 ? X
                                  : Cases[I].Align == 2
                                      ? X - static_cast<std::int32_t>(std::nearbyint(W / 2.0))
                                      : X - W;
        EXPECT_EQ(*R.XOffset, Left);
        const std::int32_t Top = static_cast<std::int32_t>(std::lround(Cases[I].Y * 20));
        EXPECT_EQ(*R.YOffset, Top + Font->AscentTwips());
        EXPECT_EQ(T.TextBounds, (TSwfRect{Left, Left + W, Top,
                                          Top + Font->AscentTwips() + Font->DescentTwips()}));
    }
}

TEST(SwfMovie, UnderlineIsABarAcrossEveryGlyph) {
    TFlashMovie Movie(400, 300, 12);
    TFlashFont* Plain = Movie.AddFont(DejaVu(20));
    TFlashFont* Lined =
        Movie.AddFont(DejaVu(20, {TFontStyle::fsUnderline, TFontStyle::fsStrikeOut}));
    Movie.Root()->PlaceObject(Movie.AddTextW(u" o", recRGBA{}, Plain, 0.0, 0.0, 0), 1);
    Movie.Root()->PlaceObject(Movie.AddTextW(u" o", recRGBA{}, Lined, 0.0, 40.0, 0), 2);
    TDecoded D = DecodeAndCompare(Movie);
    std::vector<TSwfDefineFont3> Fonts;
    for (const auto& [Id, Tag] : D.Defs)
        if (Tag.Code == tagDefineFont3)
            Fonts.push_back(ReadDefineFont3(Tag.Body));
    ASSERT_EQ(Fonts.size(), 2u);
    const TSwfDefineFont3& P = Fonts[0].GlyphShapes[0].size() == 2 ? Fonts[0] : Fonts[1];
    const TSwfDefineFont3& L = &P == &Fonts[0] ? Fonts[1] : Fonts[0];
    EXPECT_EQ(P.GlyphShapes[0], (TBytes{0x10, 0x00})); // a plain space draws nothing
    // The lined space: two closed rectangles spanning its advance, turning
    // like the outer contour of 'o'.
    auto Contours = [](const std::vector<TSwfShapeRecord>& Records) {
        std::vector<std::pair<double, std::int32_t>> Result; // area, width
        double Area = 0;
        std::int32_t X = 0, Y = 0, MinX = 0, MaxX = 0;
        auto Flush = [&] {
            if (MaxX > MinX)
                Result.emplace_back(Area, MaxX - MinX);
        };
        for (const TSwfShapeRecord& R : Records) {
            if (R.HasMoveTo) {
                Flush();
                X = R.MoveX;
                Y = R.MoveY;
                Area = 0;
                MinX = MaxX = X;
                continue;
            }
            const std::int32_t NX = X + R.DX + R.AX, NY = Y + R.DY + R.AY;
            Area += static_cast<double>(X) * NY - static_cast<double>(NX) * Y;
            X = NX;
            Y = NY;
            MinX = std::min(MinX, X);
            MaxX = std::max(MaxX, X);
        }
        Flush();
        return Result;
    };
    const auto Space = Contours(ReadShape(L.GlyphShapes[0]));
    ASSERT_EQ(Space.size(), 2u);
    for (const auto& [Area, Width] : Space) {
        EXPECT_EQ(Width, L.AdvanceTable[0]);
        EXPECT_GT(Area, 0); // clockwise on screen, like TrueType outer contours
    }
    const auto O = Contours(ReadShape(L.GlyphShapes[1]));
    ASSERT_EQ(O.size(), 4u); // the two contours of 'o', then the bars
    const double Outer = std::abs(O[0].first) > std::abs(O[1].first) ? O[0].first : O[1].first;
    EXPECT_GT(Outer, 0);
    EXPECT_LT(O[0].first * O[1].first, 0);
    EXPECT_GT(O[2].first, 0);
    EXPECT_GT(O[3].first, 0);
}

// The blanks that pad a line draw no bars: a font with underline or strike-out
// holds each padding glyph once more without bars, under a code no other glyph
// has (a blank under another space character, so a reader still sees a blank;
// anything else from the private use area on), and the padding's glyph entries
// use it with unchanged advances. A font without bars needs no copy.
TEST(SwfMovie, PaddingIsDrawnWithGlyphsWithoutBars) {
    using S = TFontStyle;
    struct TCase {
        std::vector<TFontStyle> Styles;
        std::u16string Text;
        std::size_t Leading, Trailing;
        std::vector<std::uint16_t> CodeTable;
        std::u16string Drawn; // the code of each glyph entry
    };
    const std::vector<TCase> Cases = {
        {{S::fsUnderline}, u"  a b  ", 2, 2, {' ', 'a', 'b', 0xA0}, u"\u00A0\u00A0a b\u00A0\u00A0"},
        {{S::fsUnderline, S::fsStrikeOut}, u"    ", 2, 2, {0xA0}, u"\u00A0\u00A0\u00A0\u00A0"},
        // The caller's own no-break space keeps its code; the next space stands in.
        {{S::fsStrikeOut}, u"\u00A0a  ", 0, 2, {'a', 0xA0, 0x2000}, u"\u00A0a\u2000\u2000"},
        {{S::fsUnderline}, u"a\uE000b", 0, 1, {'a', 0xE000, 0xE001}, u"a\uE000\uE001"},
        {{S::fsBold}, u"  a b  ", 2, 2, {' ', 'a', 'b'}, u"  a b  "},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(WideToUtf8(C.Text));
        auto Written = [&](bool Padded) {
            TFlashMovie Movie(400, 300, 12);
            TFont Font = DejaVu(20);
            for (TFontStyle St : C.Styles)
                Font.Style.Include(St);
            TFlashText* T = Movie.AddTextW(C.Text, recRGBA{}, Movie.AddFont(Font), 10.0, 0.0, 0);
            if (Padded)
                T->SetPadding(C.Leading, C.Trailing);
            Movie.Root()->PlaceObject(T, 1);
            TDecoded D = DecodeAndCompare(Movie);
            std::pair<TSwfDefineFont3, TSwfDefineText2> Result;
            for (const auto& [Id, Tag] : D.Defs) {
                if (Tag.Code == tagDefineFont3)
                    Result.first = ReadDefineFont3(Tag.Body);
                if (Tag.Code == tagDefineText2)
                    Result.second = ReadDefineText2(Tag.Body);
            }
            return Result;
        };
        const auto [Font, Text] = Written(true);
        const auto [PlainFont, PlainText] = Written(false);
        EXPECT_EQ(Font.CodeTable, C.CodeTable);
        ASSERT_EQ(Text.TextRecords.size(), 1u);
        const std::vector<TSwfGlyphEntry>& Entries = Text.TextRecords[0].GlyphEntries;
        const std::vector<TSwfGlyphEntry>& PlainEntries = PlainText.TextRecords[0].GlyphEntries;
        ASSERT_EQ(Entries.size(), C.Text.size());
        ASSERT_EQ(PlainEntries.size(), C.Text.size());
        std::u16string Drawn;
        for (const TSwfGlyphEntry& G : Entries)
            Drawn += static_cast<char16_t>(Font.CodeTable.at(G.GlyphIndex));
        EXPECT_EQ(Drawn, C.Drawn);
        // Nothing moves: the same bounds, offset and advances as without padding;
        // a padding blank draws nothing and advances as the blank does.
        EXPECT_EQ(Text.TextBounds, PlainText.TextBounds);
        EXPECT_EQ(Text.TextRecords[0].XOffset, PlainText.TextRecords[0].XOffset);
        for (std::size_t I = 0; I < C.Text.size(); ++I) {
            SCOPED_TRACE(I);
            EXPECT_EQ(Entries[I].GlyphAdvance, PlainEntries[I].GlyphAdvance);
            const bool Padding = I < C.Leading || I + C.Trailing >= C.Text.size();
            if (Padding && C.Text[I] == u' ') {
                EXPECT_EQ(Font.GlyphShapes.at(Entries[I].GlyphIndex), (TBytes{0x10, 0x00}));
                EXPECT_EQ(Font.AdvanceTable.at(Entries[I].GlyphIndex),
                          PlainFont.AdvanceTable.at(PlainEntries[I].GlyphIndex));
            }
        }
    }
}

TEST(SwfMovie, GlyphShapesAreTakenOnlyForTheFaceTheyWereConvertedFrom) {
    // Converted glyphs are kept for the whole process. A face that is gone may
    // leave its address to a new one, whose glyphs must be its own.
    using kirotext::testing::TSyntheticFace;
    auto SaveWith = [](const std::shared_ptr<const TSyntheticFace>& Face) {
        TFlashMovie Movie(200, 100, 12);
        Movie.SetFontSource(std::make_shared<kirotext::testing::TSyntheticFontSource>(Face));
        TFlashFont* Font = Movie.AddFont(DejaVu(20));
        Movie.Root()->PlaceObject(Movie.AddTextW(u"Hi", recRGBA{}, Font, 0.0, 0.0, 0), 1);
        return Save(Movie);
    };
    // Both faces are made in the same storage, so the new one has the old one's address.
    alignas(TSyntheticFace) static unsigned char Storage[sizeof(TSyntheticFace)];
    auto FaceInStorage = [](int Advance) {
        auto* F = new (Storage) TSyntheticFace(
            std::map<char32_t, int>{{U'H', Advance}, {U'i', Advance / 2}}, 400, 300, 100);
        return std::shared_ptr<const TSyntheticFace>(
            F, [](const TSyntheticFace* Gone) { Gone->~TSyntheticFace(); });
    };
    auto Old = FaceInStorage(160);
    const TBytes OldFile = SaveWith(Old);
    Old.reset();
    const auto New = FaceInStorage(320);
    const auto Twin = std::make_shared<const TSyntheticFace>(
        std::map<char32_t, int>{{U'H', 320}, {U'i', 160}}, 400, 300, 100);
    EXPECT_EQ(SaveWith(New), SaveWith(Twin));
    EXPECT_NE(SaveWith(New), OldFile);
    // The same face saved again takes its shapes as converted.
    EXPECT_EQ(SaveWith(New), SaveWith(New));
}

TEST(SwfMovie, FontsWrittenBeforeAreTakenOnlyForTheSameFaceStyleAndGlyphs) {
    // A font written once is copied into later movies of the process that need
    // the same one, under their own id. Movies one after the other that differ
    // in glyphs, style or face each get their own font: its glyphs are the
    // outlines of exactly its characters, as the face draws them.
    using S = TFontStyle;
    struct TCase {
        const char* What;
        std::u16string Text;
        const char* Family;
        std::vector<TFontStyle> Styles;
        bool ShapeFirst; // a rectangle defined before the font moves the font's id
    };
    const TCase Cases[] = {
        {"plain", u"ab", "DejaVu Sans", {}, false},
        {"the same, another id", u"ab", "DejaVu Sans", {}, true},
        {"another glyph", u"abc", "DejaVu Sans", {}, false},
        {"bold", u"ab", "DejaVu Sans", {S::fsBold}, false},
        {"italic", u"ab", "DejaVu Sans", {S::fsItalic}, true},
        {"underlined", u"ab", "DejaVu Sans", {S::fsUnderline}, false},
        {"struck out", u"ab", "DejaVu Sans", {S::fsStrikeOut}, false},
        {"another face", u"ab", "DejaVu Serif", {}, false},
        {"a lone blank: a tag in the short form", u" ", "DejaVu Sans", {}, true},
        {"a lone blank again", u" ", "DejaVu Sans", {}, false},
        {"plain again", u"ab", "DejaVu Sans", {}, false},
    };
    std::map<std::string, TBytes> FontTags; // the font tag's body after the id, by case
    for (int Round = 0; Round < 2; ++Round)
        for (const TCase& C : Cases) {
            SCOPED_TRACE(::testing::Message() << C.What << ", round " << Round);
            TFlashMovie Movie(400, 300, 12);
            TFont Request = DejaVu(20);
            Request.Name = C.Family;
            for (TFontStyle St : C.Styles)
                Request.Style.Include(St);
            TFlashFont* Font = Movie.AddFont(Request);
            if (C.ShapeFirst)
                Movie.Root()->PlaceObject(Movie.AddRectangle(0, 0, 10, 10), 1);
            Movie.Root()->PlaceObject(Movie.AddTextW(C.Text, recRGBA{}, Font, 5.0, 5.0, 0), 2);
            TDecoded D = DecodeAndCompare(Movie); // ids 1..N in order, texts name their font
            ASSERT_EQ(D.Count(tagDefineFont3), 1u);
            const TSwfTag* Tag = nullptr;
            for (const auto& [Id, T] : D.Defs)
                if (T.Code == tagDefineFont3) {
                    Tag = &T;
                    EXPECT_EQ(Id, C.ShapeFirst ? 2 : 1);
                }
            const TSwfDefineFont3 F = ReadDefineFont3(Tag->Body);
            EXPECT_EQ(F.Bold, Font->Bold());
            EXPECT_EQ(F.Italic, Font->Italic());
            EXPECT_EQ(F.FontName, Font->FamilyName());
            EXPECT_EQ(F.CodeTable, std::vector<std::uint16_t>(C.Text.begin(), C.Text.end()));
            ASSERT_EQ(F.GlyphShapes.size(), C.Text.size());
            for (std::size_t I = 0; I < C.Text.size(); ++I)
                EXPECT_EQ(F.GlyphShapes[I], WriteShape(EmbeddedGlyph(*Font, C.Text[I], true)))
                    << "glyph " << I;
            // The same font comes out the same, whatever was saved before it.
            const auto [It, New] =
                FontTags.try_emplace(C.What, TBytes(Tag->Body.begin() + 2, Tag->Body.end()));
            if (!New) {
                EXPECT_EQ(It->second, TBytes(Tag->Body.begin() + 2, Tag->Body.end()));
            }
        }
    EXPECT_EQ(FontTags.at("plain"), FontTags.at("the same, another id"));
    EXPECT_EQ(FontTags.at("plain"), FontTags.at("plain again"));
    EXPECT_NE(FontTags.at("plain"), FontTags.at("underlined"));
    EXPECT_NE(FontTags.at("plain"), FontTags.at("another face"));
    EXPECT_LT(FontTags.at("a lone blank again").size() + 4, 0x3Fu);
}

TEST(SwfMovie, ATextMayDrawWithAFontOfAnotherMovie) {
    // The file embeds the glyphs of whatever font a text draws with. Objects
    // are numbered per movie, so the other movie's font has the number of one
    // of this movie's own: both fonts are written, each with its own glyphs.
    TFlashMovie Movie(400, 300, 12), Other(400, 300, 12);
    TFlashFont* Own = Movie.AddFont(DejaVu(20));
    TFlashFont* Foreign = Other.AddFont(DejaVu(20, {TFontStyle::fsBold}));
    ASSERT_EQ(Own->CreationIndex(), Foreign->CreationIndex());
    Movie.Root()->PlaceObject(Movie.AddTextW(u"ab", recRGBA{}, Own, 0.0, 0.0, 0), 1);
    Movie.Root()->PlaceObject(Movie.AddTextW(u"cd", recRGBA{}, Foreign, 0.0, 30.0, 0), 2);
    Movie.Root()->PlaceObject(Movie.AddTextW(u"dc", recRGBA{}, Foreign, 0.0, 60.0, 0), 3);
    TDecoded D = DecodeAndCompare(Movie);
    std::map<bool, std::vector<std::uint16_t>> Codes; // by bold
    for (const auto& [Id, Tag] : D.Defs)
        if (Tag.Code == tagDefineFont3) {
            const TSwfDefineFont3 F = ReadDefineFont3(Tag.Body);
            EXPECT_TRUE(Codes.emplace(F.Bold, F.CodeTable).second) << "two fonts alike";
        }
    EXPECT_EQ(Codes[false], (std::vector<std::uint16_t>{'a', 'b'}));
    EXPECT_EQ(Codes[true], (std::vector<std::uint16_t>{'c', 'd'}));
}

// A text that pads a line draws its padding without the font's bars, so it is
// another definition than the same text without padding; where the font draws
// no bars, both look the same and share one.
TEST(SwfMovie, PaddingSetsTextsApartWhereTheFontDrawsBars) {
    using S = TFontStyle;
    for (const std::vector<TFontStyle>& Styles :
         {std::vector<TFontStyle>{}, std::vector<TFontStyle>{S::fsBold},
          std::vector<TFontStyle>{S::fsUnderline}, std::vector<TFontStyle>{S::fsStrikeOut}}) {
        TFlashMovie Movie(400, 300, 12);
        TFont Request = DejaVu(20);
        for (TFontStyle St : Styles)
            Request.Style.Include(St);
        TFlashFont* Font = Movie.AddFont(Request);
        const bool Bars = Font->Underline() || Font->StrikeOut();
        SCOPED_TRACE(Bars ? "bars" : "no bars");
        TFlashText* Plain = Movie.AddTextW(u"a  ", recRGBA{}, Font, 0.0, 0.0, 0);
        TFlashText* Padded = Movie.AddTextW(u"a  ", recRGBA{}, Font, 0.0, 0.0, 0);
        Padded->SetPadding(0, 2);
        TFlashText* PaddedToo = Movie.AddTextW(u"a  ", recRGBA{}, Font, 0.0, 0.0, 0);
        PaddedToo->SetPadding(0, 2);
        Movie.Root()->PlaceObject(Plain, 1);
        Movie.Root()->PlaceObject(Padded, 2);
        Movie.Root()->PlaceObject(PaddedToo, 3);
        TDecoded D = DecodeAndCompare(Movie);
        EXPECT_EQ(D.Ids.at({Padded, nullptr}), D.Ids.at({PaddedToo, nullptr}));
        EXPECT_EQ(D.Ids.at({Plain, nullptr}) == D.Ids.at({Padded, nullptr}), !Bars);
        TSwfDefineFont3 F;
        for (const auto& [Id, Tag] : D.Defs)
            if (Tag.Code == tagDefineFont3)
                F = ReadDefineFont3(Tag.Body);
        // Each text draws its blanks as its padding says.
        for (const TFlashText* T : {Plain, Padded}) {
            const TSwfDefineText2 Text = ReadDefineText2(D.Defs.at(D.Ids.at({T, nullptr})).Body);
            ASSERT_EQ(Text.TextRecords.size(), 1u);
            std::u16string Drawn;
            for (const TSwfGlyphEntry& G : Text.TextRecords[0].GlyphEntries)
                Drawn += static_cast<char16_t>(F.CodeTable.at(G.GlyphIndex));
            EXPECT_EQ(Drawn, T == Padded && Bars ? u"a\u00A0\u00A0" : u"a  ");
        }
    }
}

TEST(SwfMovie, TextsAlikeInEveryFieldShareOneDefinition) {
    // A letter made again for every place it stands is defined once; a text
    // that differs in any field (string, colour, font, position, alignment,
    // padding: in an underlined font the padding draws no bar) keeps a
    // definition of its own.
    TFlashMovie Movie(400, 300, 12);
    TFlashFont* Font = Movie.AddFont(DejaVu(24, {TFontStyle::fsUnderline}));
    TFlashFont* Other = Movie.AddFont(DejaVu(24, {TFontStyle::fsUnderline}));
    const recRGBA Black{0, 0, 0, 255}, Grey{0, 0, 0, 254};
    struct TCase {
        const char* What;
        std::u16string Text;
        recRGBA Color;
        TFlashFont* Font;
        double X, Y;
        int Align;
        bool Shares;
        std::size_t Leading = 0, Trailing = 2;
    };
    const TCase Cases[] = {
        {"the same", u"e  ", Black, Font, 0, -10, 0, true},
        {"another string", u"f  ", Black, Font, 0, -10, 0, false},
        {"another colour", u"e  ", Grey, Font, 0, -10, 0, false},
        {"another font object", u"e  ", Black, Other, 0, -10, 0, false},
        {"another x", u"e  ", Black, Font, 0.05, -10, 0, false},
        {"another y", u"e  ", Black, Font, 0, -10.05, 0, false},
        {"another alignment", u"e  ", Black, Font, 0, -10, 2, false},
        {"another trailing padding", u"e  ", Black, Font, 0, -10, 0, false, 0, 1},
        {"another leading padding", u"e  ", Black, Font, 0, -10, 0, false, 1, 2},
    };
    TFlashText* First = Movie.AddTextW(u"e  ", Black, Font, 0.0, -10.0, 0);
    First->SetPadding(0, 2);
    TFlashSprite* S = Movie.AddSprite();
    S->PlaceObject(First, 1);
    std::vector<const TFlashText*> Texts;
    for (const TCase& C : Cases) {
        Texts.push_back(Movie.AddTextW(C.Text, C.Color, C.Font, C.X, C.Y, C.Align));
        const_cast<TFlashText*>(Texts.back())->SetPadding(C.Leading, C.Trailing);
        S->PlaceObject(const_cast<TFlashText*>(Texts.back()),
                       static_cast<std::uint16_t>(Texts.size() + 1));
    }
    S->ShowFrame(1);
    Movie.Root()->PlaceObject(S, 1);
    Movie.Root()->ShowFrame(1);
    TDecoded D = DecodeAndCompare(Movie);
    const std::uint16_t FirstId = D.Ids.at({First, nullptr});
    std::size_t Shared = 0;
    for (std::size_t I = 0; I < Texts.size(); ++I) {
        SCOPED_TRACE(Cases[I].What);
        EXPECT_EQ(D.Ids.at({Texts[I], nullptr}) == FirstId, Cases[I].Shares);
        Shared += Cases[I].Shares;
    }
    EXPECT_EQ(D.Count(tagDefineText2), 1 + Texts.size() - Shared);
}

TEST(SwfMovie, RectangleHolesRunAgainstTheOutline) {
    TFlashMovie Movie(400, 300, 12);
    TFlashShape* Ring = Movie.AddRectangle(0, 0, 100, 50);
    Ring->SetSolidColor(255, 0, 0, 255);
    Ring->Edges().MoveTo(30, 15);
    Ring->Edges().MakeRectangle(40, 20);
    Ring->Edges().MoveTo(1, 1);
    Ring->Edges().MakeRectangle(0, 5); // no area: no edges
    TFlashShape* Dot = Movie.AddRectangle(5, 5, 5, 9);
    Movie.Root()->PlaceObject(Ring, 1);
    Movie.Root()->PlaceObject(Dot, 2);
    Movie.SetCompressed(false);
    TDecoded D = DecodeAndCompare(Movie);
    // Outer clockwise with fill style 1 on its right, the hole counter-clockwise.
    const TBytes Expected = {0x01, 0x00, 0x60, 0x00, 0x3E, 0x80, 0x00, 0x1F, 0x40, 0x01, 0x00,
                             0xFF, 0x00, 0x00, 0xFF, 0x00, 0x10, 0x14, 0x27, 0xA1, 0xF4, 0x39,
                             0x5F, 0x47, 0x44, 0x18, 0x72, 0xC1, 0x80, 0x56, 0x96, 0x09, 0x67,
                             0x0B, 0x21, 0xC8, 0xC8, 0x38, 0x67, 0x0E, 0x49, 0xC0, 0x00};
    EXPECT_EQ(D.Defs.at(1).Body, Expected);
    const TSwfDefineShape3 Empty = ReadDefineShape3(D.Defs.at(2).Body);
    EXPECT_TRUE(Empty.Records.empty());
    EXPECT_EQ(Empty.ShapeBounds, (TSwfRect{100, 100, 100, 180}));
}

TEST(SwfMovie, EffectsSaveAsTheyPlay) {
    for (bool Fade : {false, true}) {
        SCOPED_TRACE(Fade ? "Fade" : "None");
        TFlashMovie Movie(400, 300, 12);
        TTextEffectObject Effect(Request(Movie, u"Kiro\ntext effects\n!"));
        TGPSizeF Size;
        TFlashSprite* Result = Fade ? Effect.Fade(Size) : Effect.None(Size);
        Movie.Root()->PlaceObject(Result, 1)->SetTranslateEx(200, 150);
        Movie.Root()->ShowFrame(1);
        TDecoded D = DecodeAndCompare(Movie);
        EXPECT_EQ(D.Count(tagDefineText2), 3u);
        EXPECT_EQ(D.Count(tagDefineFont3), 1u);
        EXPECT_EQ(ReadDefineSprite(D.Defs.at(D.Ids.at({Result, nullptr})).Body).FrameCount, 9);
    }
}

// Every catalogue effect, built as the command builds it (the effect at the
// stage centre, the root stopping every clip on its last frame) and written:
// each timeline of the file, read back, plays frame by frame as the timeline
// player plays the model. Default times; 10 fps with short phases; the snap
// effects framed by the static text; Quiver with a fixed seed.
TEST(SwfMovie, EveryCatalogueEffectPlaysBackAsThePlayerSays) {
    const TScopedRandomSeed Seed(7);
    struct TConfig {
        const char* Name;
        double Fps;
        std::optional<std::array<double, 3>> Times; // in, hold, out; none: the default
        bool Framed;
    };
    const TConfig Configs[] = {{"default times", 12, std::nullopt, false},
                               {"10 fps, short phases", 10, std::array{0.5, 0.4, 0.3}, false},
                               {"framed", 12, std::nullopt, true}};
    for (std::int32_t I = 0; I < TKiroTextManager::EffectCount(); ++I) {
        const TTextEffectInfo Info = TKiroTextManager::Effects(I);
        const bool Snap = Info.EffectType == teSnap;
        for (const TConfig& C : Configs) {
            if (C.Framed && !Snap)
                continue;
            SCOPED_TRACE(WideToAnsi(Info.Name) + ", " + C.Name);
            TFlashMovie Movie(400, 300, C.Fps);
            TTextEffectParam Param = Request(Movie, u"Hello, kirotext\nsecond line");
            const double Third = Info.DefaultTime / 3;
            const std::array<double, 3> Times = C.Times.value_or(
                Snap ? std::array{Info.DefaultTime, 0.0, 0.0} : std::array{Third, Third, Third});
            Param.InTime = Times[0];
            Param.HoldTime = Times[1];
            Param.OutTime = Times[2];
            TGPSizeF Size;
            TFlashSprite* Effect =
                C.Framed ? TKiroTextManager::MakeSnapEffect(Info.Id, Param, 0.5, 0.7, Size)
                         : TKiroTextManager::MakeEffect(Info.Id, Param, Size);
            const std::int32_t Frames = std::max<std::int32_t>(1, Effect->GetFrameCount());
            Movie.Root()->PlaceObject(Effect, 1)->SetTranslateEx(200, 150);
            if (Frames > 1)
                Movie.Root()->ShowFrame(static_cast<std::uint16_t>(Frames - 1));
            Movie.Root()->GetFrameActions()->StopAll();
            Movie.Root()->ShowFrame(1);
            DecodeAndCompare(Movie);
            ExpectSameFramesReadBack(Movie);
        }
    }
}

// A translation every placement in a clip shares moves into the placements
// of the clip only where a player draws exactly the same: every timeline
// above it only translates, it neither masks nor is masked, and the numbers
// stay well inside what a player's floats add exactly. The file then holds
// the clip's placements without it; either way every frame shows the same.
TEST(SwfMovie, TranslationsMoveOutOfClipsOnlyWhereThePictureStaysExact) {
    struct TCase {
        const char* What;
        // Places Clip (Box inside it at x 3.5) under the root; Other is a
        // rectangle to mask with.
        std::function<void(TFlashMovie&, TFlashSprite* Clip, TFlashShape* Other)> Place;
        float InnerX = 3.5f;
        float SecondY = -2; // the box's y on the clip's second frame (-2 on its first)
        bool MovesX, MovesY;
    };
    auto Root = [](TFlashMovie& M) { return M.Root(); };
    auto ByTheRoot = [&](TFlashMovie& M, TFlashSprite* C, TFlashShape*) {
        Root(M)->PlaceObject(C, 1)->SetTranslateEx(10, 20);
    };
    // Places Clip inside a clip that moves, after three placements of Other
    // that have nothing in common; Clip scaled or only moved.
    auto AfterOthers = [&](bool Scaled) {
        return [&, Scaled](TFlashMovie& M, TFlashSprite* C, TFlashShape* Other) {
            TFlashSprite* Outer = M.AddSprite();
            for (int I = 1; I <= 3; ++I)
                Outer->PlaceObject(Other, static_cast<std::uint16_t>(I))
                    ->SetTranslateEx(2.0f * I, 3.0f * I);
            TFlashPlaceObject* P = Outer->PlaceObject(C, 4);
            if (Scaled)
                P->SetScale(0.5f, 0.5f);
            else
                P->SetTranslateEx(10, 20);
            Outer->ShowFrame(1);
            Root(M)->PlaceObject(Outer, 1)->SetTranslateEx(5, 7);
        };
    };
    const TCase Cases[] = {
        {"placed by the root", ByTheRoot, 3.5f, -2, true, true},
        {"y not the same on every frame", ByTheRoot, 3.5f, 5, true, false},
        {"placed twice",
         [&](TFlashMovie& M, TFlashSprite* C, TFlashShape*) {
             Root(M)->PlaceObject(C, 1)->SetTranslateEx(10, 20);
             Root(M)->PlaceObject(C, 2)->SetTranslateEx(-40.05f, 60);
         },
         3.5f, -2, true, true},
        {"inside a clip that only moves",
         [&](TFlashMovie& M, TFlashSprite* C, TFlashShape*) {
             TFlashSprite* Outer = M.AddSprite();
             Outer->PlaceObject(C, 1)->SetTranslateEx(10, 20);
             Outer->ShowFrame(1);
             Root(M)->PlaceObject(Outer, 1)->SetTranslateEx(5, 7);
         },
         3.5f, -2, true, true},
        {"placed with a scale",
         [&](TFlashMovie& M, TFlashSprite* C, TFlashShape*) {
             TFlashPlaceObject* P = Root(M)->PlaceObject(C, 1);
             P->SetTranslateEx(10, 20);
             P->SetScale(0.5f, 0.5f);
         },
         3.5f, -2, false, false},
        {"placed with a turn",
         [&](TFlashMovie& M, TFlashSprite* C, TFlashShape*) {
             Root(M)->PlaceObject(C, 1)->SetRotate(90);
         },
         3.5f, -2, false, false},
        {"once straight, once scaled",
         [&](TFlashMovie& M, TFlashSprite* C, TFlashShape*) {
             Root(M)->PlaceObject(C, 1)->SetTranslateEx(10, 20);
             Root(M)->PlaceObject(C, 2)->SetScale(1.5f, 1);
         },
         3.5f, -2, false, false},
        {"inside a clip placed with a scale",
         [&](TFlashMovie& M, TFlashSprite* C, TFlashShape*) {
             TFlashSprite* Outer = M.AddSprite();
             Outer->PlaceObject(C, 1)->SetTranslateEx(10, 20);
             Outer->ShowFrame(1);
             TFlashPlaceObject* P = Root(M)->PlaceObject(Outer, 1);
             P->SetScale(0.5f, 0.5f);
             P->SetTranslateEx(5, 7);
         },
         3.5f, -2, false, false},
        {"seen through a mask",
         [&](TFlashMovie& M, TFlashSprite* C, TFlashShape* Other) {
             Root(M)->PlaceObject(C, Other, 1)->SetTranslateEx(10, 20);
         },
         3.5f, -2, false, false},
        {"a mask",
         [&](TFlashMovie& M, TFlashSprite* C, TFlashShape* Other) {
             Root(M)->PlaceObject(Other, C, 1)->SetTranslateEx(10, 20);
         },
         3.5f, -2, false, false},
        {"placed straight, and inside a clip placed with a scale",
         [&](TFlashMovie& M, TFlashSprite* C, TFlashShape*) {
             TFlashSprite* Outer = M.AddSprite();
             Outer->PlaceObject(C, 1)->SetTranslateEx(10, 20);
             Outer->ShowFrame(1);
             Root(M)->PlaceObject(Outer, 1)->SetScale(0.5f, 0.5f);
             Root(M)->PlaceObject(C, 2)->SetTranslateEx(10, 20);
         },
         3.5f, -2, false, false},
        {"placed straight, and as a mask",
         [&](TFlashMovie& M, TFlashSprite* C, TFlashShape* Other) {
             Root(M)->PlaceObject(C, 1)->SetTranslateEx(10, 20);
             Root(M)->PlaceObject(Other, C, 2)->SetTranslateEx(10, 20);
         },
         3.5f, -2, false, false},
        {"placed straight, and seen through a mask",
         [&](TFlashMovie& M, TFlashSprite* C, TFlashShape* Other) {
             Root(M)->PlaceObject(C, 1)->SetTranslateEx(10, 20);
             Root(M)->PlaceObject(C, Other, 2)->SetTranslateEx(10, 20);
         },
         3.5f, -2, false, false},
        // The look at a clip's placements goes on for what they place once
        // they have nothing in common.
        {"inside a clip, after placements that have nothing in common", AfterOthers(false), 3.5f,
         -2, true, true},
        {"inside a clip, scaled after placements that have nothing in common", AfterOthers(true),
         3.5f, -2, false, false},
        // Clips with as many frames as another are looked at for their hash too.
        {"inside a clip, beside a clip with as many frames",
         [&](TFlashMovie& M, TFlashSprite* C, TFlashShape* Other) {
             TFlashVisualObject* Inner[] = {C, Other};
             for (std::uint16_t Depth : {1, 2}) {
                 TFlashSprite* Outer = M.AddSprite();
                 Outer->PlaceObject(Inner[Depth - 1], 1)->SetTranslateEx(10, 20);
                 Outer->ShowFrame(1);
                 Root(M)->PlaceObject(Outer, Depth)->SetTranslateEx(5, 7);
             }
         },
         3.5f, -2, true, true},
        {"placed far away",
         [&](TFlashMovie& M, TFlashSprite* C, TFlashShape*) {
             Root(M)->PlaceObject(C, 1)->SetTranslateEx(250000, 20);
         },
         3.5f, -2, false, false},
        {"its box far away", ByTheRoot, 250000, -2, false, true},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        TFlashMovie Movie(400, 300, 12);
        TFlashShape* Box = Movie.AddRectangle(0, 0, 4, 4);
        TFlashShape* Other = Movie.AddRectangle(0, 0, 30, 30);
        TFlashSprite* Clip = Movie.AddSprite();
        Clip->PlaceObject(Box, 1)->SetTranslateEx(C.InnerX, -2);
        Clip->ShowFrame(1);
        TFlashPlaceObject* P = Clip->PlaceObject(Box, 1);
        P->SetRemoveDepth(true);
        P->SetTranslateEx(C.InnerX, C.SecondY);
        P->SetScale(2, 1);
        Clip->ShowFrame(1);
        C.Place(Movie, Clip, Other);
        Movie.Root()->ShowFrame(2);
        TDecoded D = DecodeAndCompare(Movie);
        const std::vector<TSwfPlaceObject2> Inner = Places(D.Timeline(D.Ids.at({Clip, nullptr})));
        ASSERT_FALSE(Inner.empty());
        ASSERT_TRUE(Inner[0].Matrix);
        EXPECT_EQ(Inner[0].Matrix->TranslateX,
                  C.MovesX ? 0 : static_cast<std::int32_t>(C.InnerX * 20));
        EXPECT_EQ(Inner[0].Matrix->TranslateY, C.MovesY ? 0 : -40);
        ExpectSameFramesReadBack(Movie);
    }
}

// Clips that differ only in where they stand are written once; a clip that
// differs in anything else keeps a definition of its own.
TEST(SwfMovie, ClipsAlikeButForWhereTheyStandShareOneDefinition) {
    struct TClip {
        char16_t Letter = u'a';
        std::uint8_t Alpha = 128;
        std::uint16_t Hold = 1; // frames of the second picture
        bool Stops = true;
        bool TwoTexts = false;     // the second picture places an equal text of its own
        bool Masked = false;       // the second picture is seen through a mask
        std::uint16_t Removes = 0; // a third picture takes away this depth (0: none), then
                                   // places the letter again
        bool Trailing = false;     // a placement after the last picture, which never plays
    };
    struct TCase {
        const char* What;
        TClip Second;
        bool Shares;
        TClip First = {};
        // Not shared, but written the same with other characters in.
        bool OtherCharacters = false;
    };
    const TCase Cases[] = {
        {"the same motion", TClip{}, true},
        {"an equal text of its own", TClip{.Letter = u'a'}, true},
        {"another letter", TClip{.Letter = u'b'}, false, {}, true},
        {"another letter, a depth taken away", TClip{.Letter = u'b', .Removes = 1}, false,
         TClip{.Removes = 1}, true},
        {"another alpha", TClip{.Alpha = 127}, false},
        {"a frame longer", TClip{.Hold = 2}, false},
        {"no stop action", TClip{.Stops = false}, false},
        // Another text object at the depth is a new instance, not a modify.
        {"two equal texts where one stands", TClip{.TwoTexts = true}, false},
        {"seen through a mask", TClip{.Masked = true}, false},
        {"the same depth taken away", TClip{.Removes = 1}, true, TClip{.Removes = 1}},
        {"another depth taken away", TClip{.Removes = 2}, false, TClip{.Removes = 1}},
        {"a placement that never plays", TClip{.Trailing = true}, true},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        TFlashMovie Movie(400, 300, 12);
        TFlashFont* Font = Movie.AddFont(DejaVu(20));
        TFlashShape* Mask = Movie.AddRectangle(0, 0, 8, 8);
        std::vector<const TFlashText*> Letters; // each clip's first
        auto Make = [&](const TClip& Plan, float X) {
            TFlashText* Letter = Movie.AddTextW(std::u16string(1, Plan.Letter),
                                                recRGBA{0, 0, 0, 255}, Font, 0.0, 0.0, 0);
            Letters.push_back(Letter);
            TFlashSprite* Clip = Movie.AddSprite();
            Clip->PlaceObject(Letter, 1)->SetTranslateEx(X, -10);
            Clip->ShowFrame(1);
            TFlashText* Second = Plan.TwoTexts
                                     ? Movie.AddTextW(std::u16string(1, Plan.Letter),
                                                      recRGBA{0, 0, 0, 255}, Font, 0.0, 0.0, 0)
                                     : Letter;
            TFlashPlaceObject* P =
                Plan.Masked ? Clip->PlaceObject(Second, Mask, 1) : Clip->PlaceObject(Second, 1);
            P->SetRemoveDepth(true);
            P->SetTranslateEx(X, 0);
            SetAlpha(P, Plan.Alpha);
            if (Plan.Stops)
                Clip->GetFrameActions()->Stop();
            Clip->ShowFrame(Plan.Hold);
            if (Plan.Removes) {
                Clip->RemoveObject(Plan.Removes);
                Clip->PlaceObject(Letter, 3)->SetTranslateEx(X, 7);
                Clip->ShowFrame(1);
            }
            if (Plan.Trailing)
                Clip->PlaceObject(Letter, 2)->SetTranslateEx(X, 5);
            return Clip;
        };
        TFlashSprite* A = Make(C.First, 12.5f);
        TFlashSprite* B = Make(C.Second, 40);
        TFlashSprite* Result = Movie.AddSprite();
        Result->PlaceObject(A, 1);
        Result->PlaceObject(B, 2)->SetTranslateEx(0, 30);
        Result->ShowFrame(3);
        Movie.Root()->PlaceObject(Result, 1)->SetTranslateEx(200, 150);
        Movie.Root()->ShowFrame(3);
        TDecoded D = DecodeAndCompare(Movie);
        EXPECT_EQ(D.Ids.at({A, nullptr}) == D.Ids.at({B, nullptr}), C.Shares);
        // (A masked placement is written as a wrapper of its own.)
        EXPECT_EQ(D.Count(tagDefineSprite), (C.Shares ? 2u : 3u) + (C.Second.Masked ? 1u : 0u));
        ExpectSameFramesReadBack(Movie);
        // The model tells the same before anything is written (texts of one
        // string are one character here), and alike clips hash alike.
        const TSpriteOffsets Offsets(Movie);
        auto SameText = [](const TFlashVisualObject* X, const TFlashVisualObject* Y) {
            const auto *TX = dynamic_cast<const TFlashText*>(X),
                       *TY = dynamic_cast<const TFlashText*>(Y);
            return TX && TY && TX->Text() == TY->Text();
        };
        EXPECT_EQ(WrittenAlike(*A, *B, Offsets, SameText), C.Shares);
        // Compared to the end, other characters or not.
        TObjectPairs Pairs;
        const TWrittenAs As = CompareWritten(*B, *A, Offsets, SameText, &Pairs);
        EXPECT_EQ(As, C.Shares            ? TWrittenAs::Alike
                      : C.OtherCharacters ? TWrittenAs::OtherCharacters
                                          : TWrittenAs::Apart);
        if (As == TWrittenAs::OtherCharacters) {
            EXPECT_EQ(Pairs.AOf(Letters[0]), Letters[1]);
        }
        if (C.Shares) {
            EXPECT_TRUE(Offsets.HashOf(*A).has_value());
            EXPECT_EQ(Offsets.HashOf(*A), Offsets.HashOf(*B));
        }
    }
}

// Clips that play one motion with other characters are written with the same
// tags but for the ids, each playing its own characters: flat clips of two
// letters, and clips one inside the other (the inner one written from the
// outer one's tags before those are done).
TEST(SwfMovie, ClipsOfOtherCharactersAreWrittenWithTheSameTagsButTheIds) {
    TFlashMovie Movie(400, 300, 12);
    TFlashFont* Font = Movie.AddFont(DejaVu(20));
    auto Letter = [&](const char16_t* Text) {
        return Movie.AddTextW(Text, recRGBA{0, 0, 0, 255}, Font, 0.0, 0.0, 0);
    };
    // The same motion of Object at X, whatever it places.
    auto Clip = [&](TFlashVisualObject* Object, float X) {
        TFlashSprite* S = Movie.AddSprite();
        S->PlaceObject(Object, 1)->SetTranslateEx(X, 0);
        S->ShowFrame(1);
        TFlashPlaceObject* P = S->PlaceObject(Object, 1);
        P->SetRemoveDepth(true);
        P->SetTranslateEx(X, 9);
        SetAlpha(P, 100);
        S->ShowFrame(2);
        S->GetFrameActions()->Stop();
        S->ShowFrame(1);
        return S;
    };
    TFlashSprite* FlatA = Clip(Letter(u"a"), 10);
    TFlashSprite* FlatB = Clip(Letter(u"b"), 30);
    TFlashSprite* Inner = Clip(Letter(u"c"), 0);
    TFlashSprite* Middle = Clip(Inner, 0);
    TFlashSprite* Outer = Clip(Middle, 0);
    // Taken away and placed again in one frame: a text moves on, a clip
    // starts again. The same records with a clip in are not a text's tags.
    auto Again = [&](TFlashVisualObject* Object) {
        TFlashSprite* S = Movie.AddSprite();
        S->PlaceObject(Object, 1)->SetTranslateEx(4, 0);
        S->ShowFrame(1);
        S->RemoveObject(1);
        S->PlaceObject(Object, 1)->SetTranslateEx(4, 8);
        S->ShowFrame(2);
        return S;
    };
    TFlashSprite* TextAgain = Again(Letter(u"d"));
    TFlashSprite* ClipAgain = Again(Clip(Letter(u"e"), 0));
    TFlashSprite* Result = Movie.AddSprite();
    Result->PlaceObject(FlatA, 1);
    Result->PlaceObject(FlatB, 2);
    Result->PlaceObject(Outer, 3)->SetTranslateEx(50, 60);
    Result->PlaceObject(TextAgain, 4);
    Result->PlaceObject(ClipAgain, 5);
    Result->ShowFrame(4);
    Movie.Root()->PlaceObject(Result, 1)->SetTranslateEx(100, 100);
    Movie.Root()->ShowFrame(4);
    const TDecoded D = DecodeAndCompare(Movie);
    ExpectSameFramesReadBack(Movie);
    // What each placement carries, the character id left out.
    auto WithoutIds = [&](const TFlashSprite* S) {
        std::vector<std::pair<std::uint16_t, TSwfPlaceObject2>> Tags;
        for (const TSwfTag& T : D.Timeline(D.Ids.at({S, nullptr}))) {
            TSwfPlaceObject2 P;
            if (T.Code == tagPlaceObject2) {
                P = ReadPlaceObject2(T.Body);
                if (auto* Place = std::get_if<TSwfPlace>(&P.Placement))
                    Place->CharacterId = 0;
            }
            Tags.emplace_back(T.Code, P);
        }
        return Tags;
    };
    EXPECT_NE(D.Ids.at({FlatA, nullptr}), D.Ids.at({FlatB, nullptr}));
    EXPECT_EQ(WithoutIds(FlatA), WithoutIds(FlatB));
    EXPECT_EQ(WithoutIds(Outer), WithoutIds(Middle));
    EXPECT_EQ(WithoutIds(Middle), WithoutIds(Inner));
    EXPECT_NE(WithoutIds(TextAgain), WithoutIds(ClipAgain));
    EXPECT_EQ(D.Count(tagDefineSprite), 9u);
}

// A timeline that differs from another only in how many frames its blocks
// show is lowered to the other's tags with as many ShowFrames as its own
// blocks show; tags that do not hold the blocks given are refused.
TEST(SwfMovie, ATimelineOfOtherFramesIsTheOthersTagsWithItsShowFrames) {
    TFlashMovie Movie(400, 300, 12);
    TFlashShape* Box = Movie.AddRectangle(0, 0, 4, 4);
    TFlashShape* Other = Movie.AddRectangle(0, 0, 6, 6);
    // Placements, a move, a block without tags, a removal with a stop, and a
    // placement again, each block showing the frames given.
    auto Clip = [&](const std::array<std::uint16_t, 5>& Frames) {
        TFlashSprite* S = Movie.AddSprite();
        S->PlaceObject(Box, 1)->SetTranslateEx(1, 2);
        S->PlaceObject(Other, 2)->SetTranslateEx(3, 4);
        S->ShowFrame(Frames[0]);
        TFlashPlaceObject* P = S->PlaceObject(Box, 1);
        P->SetRemoveDepth(true);
        P->SetTranslateEx(5, 6);
        S->ShowFrame(Frames[1]);
        S->ShowFrame(Frames[2]);
        S->RemoveObject(2);
        S->GetFrameActions()->Stop();
        S->ShowFrame(Frames[3]);
        S->PlaceObject(Other, 2)->SetTranslateEx(7, 8);
        S->ShowFrame(Frames[4]);
        return S;
    };
    using TFrames = std::array<std::uint16_t, 5>;
    const TFrames Kinds[] = {{1, 1, 1, 1, 1}, {3, 1, 2, 1, 4}, {1, 7, 1, 1, 1}, {2, 2, 2, 2, 300}};
    auto Slots = [](const TLoweredTimeline& T) {
        std::vector<std::pair<std::size_t, std::uint32_t>> Out;
        for (const TLoweredTimeline::TIdSlot& S : T.IdSlots)
            Out.emplace_back(S.Offset, S.Use);
        return Out;
    };
    for (const TFrames& From : Kinds)
        for (const TFrames& To : Kinds) {
            SCOPED_TRACE(::testing::Message()
                         << From[0] << From[1] << From[4] << " to " << To[0] << To[1] << To[4]);
            const TFlashSprite* A = Clip(From);
            const TFlashSprite* B = Clip(To);
            const TLoweredTimeline LA = LowerTimeline(*A), LB = LowerTimeline(*B);
            const std::optional<TLoweredTimeline> R =
                Reframed(LA.Tags, LA.IdSlots, A->Blocks(), B->Blocks());
            ASSERT_TRUE(R.has_value());
            EXPECT_EQ(R->Tags, LB.Tags);
            EXPECT_EQ(Slots(*R), Slots(LB));
        }
    const TFlashSprite* A = Clip(Kinds[1]);
    const TFlashSprite* B = Clip(Kinds[2]);
    const TLoweredTimeline LA = LowerTimeline(*A);
    TBytes Short(LA.Tags.begin(), LA.Tags.end() - 2); // a ShowFrame less
    TBytes Cut(LA.Tags.begin(), LA.Tags.begin() + 3); // in a tag
    EXPECT_FALSE(Reframed(Short, LA.IdSlots, A->Blocks(), B->Blocks()));
    EXPECT_FALSE(Reframed(Cut, {}, A->Blocks(), B->Blocks()));
    EXPECT_FALSE(Reframed(LA.Tags, LA.IdSlots, A->Blocks(),
                          std::span<const TFrameBlock>(B->Blocks()).first(4)));
    // The blocks of another timeline, where the frames differ: its frames
    // are not where these are.
    EXPECT_FALSE(Reframed(LA.Tags, LA.IdSlots, Clip({1, 1, 1, 1, 2})->Blocks(), B->Blocks()));
}

// Letter clips that wait for different numbers of frames and then play one
// motion, each with a letter of its own: each plays its own letter and waits
// its own time in the file.
TEST(SwfMovie, ClipsThatWaitOtherTimesPlayTheirOwnFrames) {
    TFlashMovie Movie(400, 300, 30);
    TFlashFont* Font = Movie.AddFont(DejaVu(20));
    TFlashSprite* Result = Movie.AddSprite();
    const char16_t* Letters[] = {u"a", u"b", u"a", u"c"};
    for (std::uint16_t I = 0; I < 4; ++I) {
        TFlashText* Letter = Movie.AddTextW(Letters[I], recRGBA{0, 0, 0, 255}, Font, 0.0, 0.0, 0);
        TFlashSprite* Clip = Movie.AddSprite();
        const float X = 20.0f * I;
        Clip->PlaceObject(Letter, 0)->SetTranslateEx(X, 0);
        Clip->ShowFrame(static_cast<std::uint16_t>(1 + 2 * I));
        Clip->RemoveObject(0);
        for (int Step = 1; Step <= 3; ++Step) {
            TFlashPlaceObject* P = Clip->PlaceObject(Letter, 1);
            P->SetRemoveDepth(Step > 1);
            P->SetTranslateEx(X, static_cast<float>(-4 * Step));
            P->SetScale(1.0f + 0.25f * static_cast<float>(Step), 1.0f);
            Clip->ShowFrame(1);
        }
        Clip->GetFrameActions()->Stop();
        Clip->ShowFrame(1);
        Result->PlaceObject(Clip, I);
    }
    Result->ShowFrame(12);
    Movie.Root()->PlaceObject(Result, 1)->SetTranslateEx(100, 100);
    Movie.Root()->ShowFrame(12);
    const TDecoded D = DecodeAndCompare(Movie);
    ExpectSameFramesReadBack(Movie);
    EXPECT_EQ(D.Count(tagDefineSprite), 5u);
}

// Written definitions: the first one with the same frames and tags stands
// for each, whether its group of one frame count and length is compared
// byte by byte or, once it has many, by hash.
TEST(SwfMovie, WrittenDefinitionsAreTheFirstOnesWithTheSameFramesAndTags) {
    TSharedDefinitions Shared;
    std::vector<std::pair<std::int32_t, TBytes>> Defs;
    // Many of one length, each twice, and their twins of another frame count;
    // then one of another length beside them.
    for (int Twice = 0; Twice < 2; ++Twice)
        for (std::uint8_t K = 0; K < 20; ++K)
            for (std::int32_t Frames : {3, 4})
                Defs.emplace_back(Frames, TBytes{1, 2, 3, K, 5});
    Defs.emplace_back(3, TBytes{1, 2, 3, 0});
    auto TagsOf = [&](std::size_t I) -> const TBytes& { return Defs[I].second; };
    for (std::size_t I = 0; I < Defs.size(); ++I) {
        SCOPED_TRACE(I);
        std::size_t Want = I;
        for (std::size_t J = 0; J < I && Want == I; ++J)
            if (Defs[J] == Defs[I])
                Want = J;
        EXPECT_EQ(Shared.FirstOf(I, Defs[I].first, Defs[I].second, TagsOf), Want);
    }
}

// A clip nothing places is not looked at, so it has no hash, even beside a
// clip it could be written alike to.
TEST(SwfMovie, AClipNothingPlacesHasNoHash) {
    TFlashMovie Movie(400, 300, 12);
    TFlashFont* Font = Movie.AddFont(DejaVu(20));
    TFlashText* Letter = Movie.AddTextW(u"a", recRGBA{0, 0, 0, 255}, Font, 0.0, 0.0, 0);
    TFlashSprite* Clips[2];
    for (TFlashSprite*& Clip : Clips) {
        Clip = Movie.AddSprite();
        Clip->PlaceObject(Letter, 1)->SetTranslateEx(5, 6);
        Clip->ShowFrame(2);
    }
    Movie.Root()->PlaceObject(Clips[0], 1);
    Movie.Root()->ShowFrame(2);
    const TSpriteOffsets Offsets(Movie);
    EXPECT_FALSE(Offsets.HashOf(*Clips[1]).has_value());
    DecodeAndCompare(Movie);
}

// The letter effects on long texts: the clips of letters alike play alike,
// so the definitions do not grow with the letters, and every frame of the
// file shows what the movie shows.
TEST(SwfMovie, LongTextsDefineTheLetterClipsOfEachLetterOnce) {
    for (const char16_t* Name : {u"Drop", u"Drop2", u"Snap_Belch"}) {
        SCOPED_TRACE(WideToAnsi(Name));
        const TTextEffectInfo Info = TKiroTextManager::FindEffect(Name);
        std::size_t Sprites[2] = {};
        for (int Repeats : {6, 12}) {
            TFlashMovie Movie(640, 480, 30);
            std::u16string Text;
            for (int I = 0; I < Repeats; ++I)
                Text += u"Twenty letters here!";
            TTextEffectParam Param = Request(Movie, Text);
            Param.Font.Size = 32;
            const TEffectTimes Times = DefaultTimes(Info);
            Param.InTime = Times.In;
            Param.HoldTime = Times.Hold;
            Param.OutTime = Times.Out;
            TGPSizeF Size;
            ShowEffectOnStage(Movie, TKiroTextManager::MakeEffect(Info.Id, Param, Size), false);
            const TDecoded D = DecodeAndCompare(Movie);
            Sprites[Repeats / 12] = D.Count(tagDefineSprite);
            if (Repeats == 6)
                ExpectSameFramesReadBack(Movie);
        }
        EXPECT_EQ(Sprites[0], Sprites[1]);
        EXPECT_LT(Sprites[0], 20u);
    }
}

TEST(SwfMovie, WhatCannotBeEncodedRaisesAndWritesNothing) {
    const std::string Path =
        (std::filesystem::temp_directory_path() / "kirotext-swf-limit-test.swf").string();
    std::filesystem::remove(Path);
    auto Fails = [&](TFlashMovie& Movie) {
        EXPECT_THROW(Movie.SaveToFile(Path), Exception);
        EXPECT_FALSE(std::filesystem::exists(Path));
    };
    {
        // A timeline refuses its 65536th frame and stays as it was.
        TFlashMovie Movie;
        TFlashSprite* S = Movie.AddSprite();
        S->ShowFrame(65000);
        S->PlaceObject(S, 1);
        EXPECT_THROW(S->ShowFrame(536), EFrameLimitError);
        EXPECT_EQ(S->GetFrameCount(), 65000);
        EXPECT_EQ(S->Blocks().size(), 1u);
        EXPECT_EQ(S->OpenBlock().Records.size(), 1u);
        Movie.Root()->ShowFrame(65535);
        EXPECT_THROW(Movie.Root()->ShowFrame(1), EFrameLimitError);
        EXPECT_EQ(Movie.Root()->GetFrameCount(), 65535);
    }
    {
        TFlashMovie Movie;
        TFlashFont* Huge = Movie.AddFont(DejaVu(4000)); // 80000 twips
        Movie.Root()->PlaceObject(Movie.AddTextW(u"x", recRGBA{}, Huge, 0.0, 0.0, 0), 1);
        Fails(Movie);
    }
    {
        TFlashMovie Movie;
        TFlashSprite* A = Movie.AddSprite();
        TFlashSprite* B = Movie.AddSprite();
        A->PlaceObject(B, 1);
        B->PlaceObject(A, 1);
        Movie.Root()->PlaceObject(A, 1);
        Fails(Movie);
    }
    {
        TFlashMovie Movie;
        Movie.Root()->PlaceObject(Movie.AddRectangle(0, 0, 1, 1), 1)->SetTranslateEx(1e9f, 0);
        Fails(Movie);
    }
}

// Past 255 glyphs the text continues in records that carry only glyphs (the
// pen goes on); offsets beyond 16 bits move into the text matrix; a surrogate
// pair is one glyph, drawn as the missing-glyph box under its high surrogate.
TEST(SwfMovie, LongFarAndSurrogateTexts) {
    TFlashMovie Movie(400, 300, 12);
    TFlashFont* Font = Movie.AddFont(DejaVu(10));
    const std::u16string Long(300, u'i');
    const std::u16string Pair = u"a\U0001F600b\xD800";
    struct TCase {
        std::u16string Text;
        double X;
        std::size_t Records, Glyphs;
        bool InMatrix;
    };
    const TCase Cases[] = {
        {Long, 0.0, 2, 300, false}, {u"far", 2000.0, 1, 3, true}, {Pair, 0.0, 1, 4, false}};
    std::vector<TFlashText*> Texts;
    for (const TCase& C : Cases) {
        Texts.push_back(Movie.AddTextW(C.Text, recRGBA{}, Font, C.X, 0.0, 0));
        Movie.Root()->PlaceObject(Texts.back(), static_cast<std::uint16_t>(Texts.size()));
    }
    TDecoded D = DecodeAndCompare(Movie);
    for (std::size_t I = 0; I < Texts.size(); ++I) {
        SCOPED_TRACE(I);
        const TSwfDefineText2 T = ReadDefineText2(D.Defs.at(D.Ids.at({Texts[I], nullptr})).Body);
        ASSERT_EQ(T.TextRecords.size(), Cases[I].Records);
        std::size_t Glyphs = 0;
        std::int32_t Sum = 0;
        for (std::size_t R = 0; R < T.TextRecords.size(); ++R) {
            EXPECT_EQ(T.TextRecords[R].FontId.has_value(), R == 0);
            EXPECT_EQ(T.TextRecords[R].XOffset.has_value(), R == 0);
            Glyphs += T.TextRecords[R].GlyphEntries.size();
            for (const TSwfGlyphEntry& G : T.TextRecords[R].GlyphEntries)
                Sum += G.GlyphAdvance;
        }
        EXPECT_EQ(Glyphs, Cases[I].Glyphs);
        EXPECT_EQ(Sum, Font->GetTextExtentPointW(Cases[I].Text).X);
        const std::int32_t Left = static_cast<std::int32_t>(Cases[I].X * 20);
        EXPECT_EQ(T.TextMatrix.TranslateX, Cases[I].InMatrix ? Left : 0);
        EXPECT_EQ(*T.TextRecords[0].XOffset, Cases[I].InMatrix ? 0 : Left);
        EXPECT_EQ(T.TextBounds.XMin + T.TextMatrix.TranslateX, Left);
    }
    TSwfDefineFont3 F;
    for (const auto& [Id, Tag] : D.Defs)
        if (Tag.Code == tagDefineFont3)
            F = ReadDefineFont3(Tag.Body);
    EXPECT_EQ(F.CodeTable, (std::vector<std::uint16_t>{'a', 'b', 'f', 'i', 'r', 0xD800, 0xD83D}));
}
