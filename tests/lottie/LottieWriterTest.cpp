// The Lottie writer, read back by an evaluator of the file's own rules (layer
// transforms with hold and linear keys, precompositions, alpha mattes) and
// held against the timeline player on every frame of every catalogue effect.
#include "EmbeddedGlyphs.h"
#include "TimelinePlayer.h"
#include "kirotext/KiroLottie.h"
#include "kirotext/KiroTextManager.h"
#include "kirotext/KiroTextSettings.h"
#include "swf/SwfGlyphs.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace kirotext {
namespace {

using nlohmann::json;

// ---------------------------------------------------------------- movies

struct TMovieSpec {
    std::int32_t Id = 1;
    std::u16string Text = u"Hello, kirotext\nsecond line";
    double In = 1, Hold = 0.5, Out = 1; // seconds at 12 fps
    double Before = 0, After = 0;       // a snap effect framed by static text
    bool Underline = false;
    bool Loop = false;
};

// A movie as the command makes one: the effect at the centre of the stage,
// as many frames as the effect, stopped on the last unless it loops.
std::unique_ptr<TFlashMovie> MakeMovie(const TMovieSpec& S) {
    auto Movie = std::make_unique<TFlashMovie>(400, 300, 12.0);
    Movie->SetBackgroundColor(0xF0, 0xE0, 0xD0);
    TTextEffectParam Param;
    Param.Movie = Movie.get();
    Param.Text = S.Text;
    Param.Font.Name = u"DejaVu Sans";
    Param.Font.Size = 30;
    Param.Font.Color = 0x3010A0;
    Param.Font.Underline = S.Underline;
    Param.InTime = S.In;
    Param.HoldTime = S.Hold;
    Param.OutTime = S.Out;
    TGPSizeF Size;
    const TScopedRandomSeed Seed(7);
    TFlashSprite* Effect =
        S.Before > 0 || S.After > 0
            ? TKiroTextManager::MakeSnapEffect(S.Id, Param, S.Before, S.After, Size)
            : TKiroTextManager::MakeEffect(S.Id, Param, Size);
    TFlashPlaceObject* Place = Movie->Root()->PlaceObject(Effect, 1);
    Place->SetTranslateEx(200, 150);
    const std::int32_t Frames = std::max<std::int32_t>(1, Effect->GetFrameCount());
    if (Frames > 1)
        Movie->Root()->ShowFrame(static_cast<std::uint16_t>(Frames - 1));
    if (!S.Loop)
        Movie->Root()->GetFrameActions()->StopAll();
    Movie->Root()->ShowFrame(1);
    return Movie;
}

json Lottie(const TFlashMovie& Movie, const TLottieOptions& Options = {}) {
    std::ostringstream Out;
    SaveLottieToStream(Movie, Out, Options);
    return json::parse(Out.str());
}

// ---------------------------------------------------------------- evaluator

double Component(const json& Property, double T, std::size_t D) {
    const auto Pick = [D](const json& V) {
        return V.is_array() ? V.at(D).get<double>() : V.get<double>();
    };
    if (Property.at("a") == 0)
        return Pick(Property.at("k"));
    const json& Keys = Property.at("k");
    std::size_t I = 0;
    while (I + 1 < Keys.size() && Keys[I + 1].at("t").get<double>() <= T)
        ++I;
    const json& K = Keys[I];
    if (I + 1 == Keys.size() || T <= K.at("t").get<double>() || K.value("h", 0) == 1)
        return Pick(K.at("s"));
    // Only the straight easing line is written.
    EXPECT_EQ(K.at("o"), json({{"x", 0}, {"y", 0}}));
    EXPECT_EQ(K.at("i"), json({{"x", 1}, {"y", 1}}));
    const json& N = Keys[I + 1];
    const double T0 = K.at("t"), T1 = N.at("t");
    return Pick(K.at("s")) + (Pick(N.at("s")) - Pick(K.at("s"))) * (T - T0) / (T1 - T0);
}

// A transform property, or its default when the file leaves it out.
double ValueOf(const json& Ks, const char* Key, double T, std::size_t D, double Default) {
    return Ks.contains(Key) ? Component(Ks.at(Key), T, D) : Default;
}

TAffine LayerMatrix(const json& Ks, double T) {
    double PX = 0, PY = 0;
    if (Ks.contains("p")) {
        const json& P = Ks.at("p");
        const bool Split = P.value("s", false);
        PX = Split ? Component(P.at("x"), T, 0) : Component(P, T, 0);
        PY = Split ? Component(P.at("y"), T, 0) : Component(P, T, 1);
    }
    const double AX = ValueOf(Ks, "a", T, 0, 0), AY = ValueOf(Ks, "a", T, 1, 0);
    const double SX = ValueOf(Ks, "s", T, 0, 100) / 100, SY = ValueOf(Ks, "s", T, 1, 100) / 100;
    const double R = ValueOf(Ks, "r", T, 0, 0) * std::numbers::pi / 180;
    const TAffine Rotate{std::cos(R), std::sin(R), -std::sin(R), std::cos(R), 0, 0};
    return TAffine{1, 0, 0, 1, PX, PY} * Rotate * TAffine{SX, 0, 0, SY, 0, 0} *
           TAffine{1, 0, 0, 1, -AX, -AY};
}

// A filled shape layer as a frame shows it.
struct TLeaf {
    const json* Layer = nullptr;
    TAffine World;
    double Opacity = 1;
    std::vector<std::vector<TLeaf>> Mattes; // outermost first
};

class TEvaluator {
public:
    explicit TEvaluator(const json& File) : FFile(File) {
        for (const json& A : File.at("assets"))
            FAssets[A.at("id")] = &A;
    }

    // The shape layers shown at frame T, back to front (the solid background
    // is left out).
    std::vector<TLeaf> Frame(double T) const {
        std::vector<TLeaf> Out;
        Walk(FFile.at("layers"), T, TAffine{}, 1, {}, Out);
        return Out;
    }

private:
    void Walk(const json& Layers, double T, const TAffine& Parent, double Opacity,
              const std::vector<std::vector<TLeaf>>& Mattes, std::vector<TLeaf>& Out) const {
        for (std::size_t I = Layers.size(); I-- > 0;) {
            const json& L = Layers[I];
            if (L.value("td", 0) == 1)
                continue; // a matte: seen only through the layer below it
            std::vector<std::vector<TLeaf>> Seen = Mattes;
            if (L.at("ty") == 3)
                continue; // a null layer: a parent's transform, nothing drawn
            if (L.value("tt", 0) != 0) {
                EXPECT_EQ(L.at("tt"), 1) << "alpha matte";
                EXPECT_GT(I, 0u);
                const json& Matte = Layers[I - 1];
                EXPECT_EQ(Matte.value("td", 0), 1) << "the layer above a matted layer is its matte";
                std::vector<TLeaf> Cover;
                Draw(Matte, Layers, T, Parent, 1, {}, Cover);
                Seen.push_back(std::move(Cover));
            }
            Draw(L, Layers, T, Parent, Opacity, Seen, Out);
        }
    }

    // A layer's transform after those of its parents (layers of the same
    // composition named by "parent").
    TAffine Chain(const json& L, const json& Siblings, double T) const {
        TAffine M = LayerMatrix(L.at("ks"), T);
        if (!L.contains("parent"))
            return M;
        for (const json& P : Siblings)
            if (P.value("ind", -1) == L.at("parent"))
                return Chain(P, Siblings, T) * M;
        ADD_FAILURE() << "no layer " << L.at("parent") << " to be the parent";
        return M;
    }

    void Draw(const json& L, const json& Siblings, double T, const TAffine& Parent, double Opacity,
              const std::vector<std::vector<TLeaf>>& Mattes, std::vector<TLeaf>& Out) const {
        if (T < L.at("ip").get<double>() || T >= L.at("op").get<double>())
            return;
        EXPECT_EQ(L.value("st", 0.0), 0.0);
        const TAffine World = Parent * Chain(L, Siblings, T);
        const double O = Opacity * ValueOf(L.at("ks"), "o", T, 0, 100) / 100;
        switch (L.at("ty").get<int>()) {
        case 0:
            Walk(FAssets.at(L.at("refId"))->at("layers"), T, World, O, Mattes, Out);
            break;
        case 4:
            Out.push_back(TLeaf{&L, World, O, Mattes});
            break;
        case 1:
            break;
        default:
            ADD_FAILURE() << "unexpected layer type " << L.at("ty");
        }
    }

    const json& FFile;
    std::map<std::string, const json*> FAssets;
};

// ---------------------------------------------------------------- the player's side

// A drawing the player shows: the points it draws in its own units (glyph
// em units or shape pixels), the map to the stage, and its opacity.
struct TDrawn {
    std::vector<std::vector<std::array<double, 2>>> Contours;
    TAffine World;
    double Opacity = 1;
    std::vector<std::vector<TDrawn>> Masks;
};

// The end points of shape records, one list per contour, the closing point
// (back at the start) left out.
std::vector<std::vector<std::array<double, 2>>>
RecordPoints(const std::vector<swf::TSwfShapeRecord>& Records) {
    std::vector<std::vector<std::array<double, 2>>> Out;
    double X = 0, Y = 0;
    for (const auto& R : Records) {
        if (R.Kind == swf::TSwfShapeRecord::TKind::StyleChange) {
            if (R.HasMoveTo) {
                X = R.MoveX;
                Y = R.MoveY;
                Out.push_back({{X, Y}});
            }
            continue;
        }
        if (R.Kind == swf::TSwfShapeRecord::TKind::StraightEdge) {
            X += R.DX;
            Y += R.DY;
        } else {
            X += R.DX + R.AX;
            Y += R.DY + R.AY;
        }
        Out.back().push_back({X, Y});
    }
    for (auto& C : Out)
        if (C.size() > 1 && C.back() == C.front())
            C.pop_back();
    return Out;
}

void Expand(const TFlatItem& Item, const TFlatFrame& Frame, bool WithMasks,
            std::vector<TDrawn>& Out) {
    std::vector<std::vector<TDrawn>> Masks;
    if (WithMasks)
        for (std::uint32_t M : Item.Masks) {
            std::vector<TDrawn> Cover;
            for (const TFlatItem& MaskItem : Frame.Masks[M].Items)
                Expand(MaskItem, Frame, false, Cover);
            Masks.push_back(std::move(Cover));
        }
    if (const auto* Text = dynamic_cast<const TFlashText*>(Item.Object)) {
        const TTextLayout Layout = LayoutText(*Text);
        const double Scale = Text->Font()->TextHeightTwips() / 20.0 / swf::kGlyphEm;
        for (const auto& G : Layout.Glyphs) {
            auto Points = RecordPoints(EmbeddedGlyph(*Text->Font(), G.Code, G.Bars));
            if (Points.empty())
                continue;
            const TAffine Glyph{Scale, 0, 0, Scale, G.X / 20.0, Layout.Baseline / 20.0};
            Out.push_back(TDrawn{std::move(Points), Item.World * Glyph,
                                 Item.Alpha * Text->Color().A / 255.0, Masks});
        }
        return;
    }
    const auto& Shape = dynamic_cast<const TFlashShape&>(*Item.Object);
    const TRectI& R = Shape.Bounds();
    if (R.Left == R.Right || R.Top == R.Bottom)
        return;
    const double L = std::min(R.Left, R.Right), T = std::min(R.Top, R.Bottom);
    Out.push_back(TDrawn{{{{L, T}}}, Item.World, Item.Alpha * Shape.SolidColor().A / 255.0, Masks});
}

std::array<double, 2> Apply(const TAffine& M, std::array<double, 2> P) {
    return {M.A * P[0] + M.C * P[1] + M.TX, M.B * P[0] + M.D * P[1] + M.TY};
}

// The leaf draws what the player draws: the same points (up to the shift
// inside its asset), mapped to the stage within 1/20 px, with the same
// opacity within 1/255 and the same masks.
void ExpectSame(const TLeaf& Leaf, const TDrawn& Drawn, bool InMask, const std::string& Where) {
    std::vector<std::vector<std::array<double, 2>>> Written;
    for (const json& Shape : Leaf.Layer->at("shapes"))
        if (Shape.at("ty") == "sh") {
            Written.emplace_back();
            for (const json& V : Shape.at("ks").at("k").at("v"))
                Written.back().push_back({V[0].get<double>(), V[1].get<double>()});
        }
    ASSERT_FALSE(Written.empty()) << Where;
    const double OX = Written[0][0][0] - Drawn.Contours[0][0][0];
    const double OY = Written[0][0][1] - Drawn.Contours[0][0][1];
    if (Drawn.Contours[0].size() > 1) { // a glyph: every point as embedded
        ASSERT_EQ(Written.size(), Drawn.Contours.size()) << Where;
        for (std::size_t C = 0; C < Written.size(); ++C) {
            ASSERT_EQ(Written[C].size(), Drawn.Contours[C].size()) << Where << ", contour " << C;
            for (std::size_t P = 0; P < Written[C].size(); ++P) {
                EXPECT_NEAR(Written[C][P][0] - OX, Drawn.Contours[C][P][0], 1e-6) << Where;
                EXPECT_NEAR(Written[C][P][1] - OY, Drawn.Contours[C][P][1], 1e-6) << Where;
            }
        }
    }
    double Worst = 0;
    for (const auto& Contour : Written)
        for (const auto& P : Contour) {
            const auto A = Apply(Leaf.World, P), B = Apply(Drawn.World, {P[0] - OX, P[1] - OY});
            Worst = std::max(Worst, std::hypot(A[0] - B[0], A[1] - B[1]));
        }
    EXPECT_LE(Worst, 0.05) << Where << ": a point is off by " << Worst << " px";
    // What a mask covers counts whole, whatever its fill's alpha.
    double Fill = 1;
    for (const json& Shape : Leaf.Layer->at("shapes"))
        if (Shape.at("ty") == "fl")
            Fill = Shape.at("o").at("k").get<double>() / 100;
    EXPECT_NEAR(Leaf.Opacity * Fill, InMask ? 1.0 : Drawn.Opacity, 1.0 / 255) << Where;
    ASSERT_EQ(Leaf.Mattes.size(), Drawn.Masks.size()) << Where << ": masks";
    for (std::size_t M = 0; M < Drawn.Masks.size(); ++M) {
        ASSERT_EQ(Leaf.Mattes[M].size(), Drawn.Masks[M].size()) << Where << ": items of mask " << M;
        for (std::size_t K = 0; K < Drawn.Masks[M].size(); ++K)
            ExpectSame(Leaf.Mattes[M][K], Drawn.Masks[M][K], true,
                       Where + ", mask " + std::to_string(M) + " item " + std::to_string(K));
    }
}

void ExpectEveryFrameAsPlayed(const TFlashMovie& Movie, const std::string& Name) {
    const json File = Lottie(Movie);
    const std::int32_t Frames = TTimelinePlayer(*Movie.Root()).FrameCount();
    ASSERT_EQ(File.at("ip"), 0);
    ASSERT_EQ(File.at("op"), Frames);
    const TEvaluator Eval(File);
    for (std::int32_t F = 0; F < Frames; ++F) {
        const TFlatFrame Frame = FlattenFrame(Movie, F);
        std::vector<TDrawn> Drawn;
        for (const TFlatItem& Item : Frame.Items)
            Expand(Item, Frame, true, Drawn);
        const std::vector<TLeaf> Leaves = Eval.Frame(F);
        const std::string Where = Name + ", frame " + std::to_string(F);
        ASSERT_EQ(Leaves.size(), Drawn.size()) << Where << ": shapes shown";
        for (std::size_t I = 0; I < Drawn.size(); ++I)
            ExpectSame(Leaves[I], Drawn[I], false, Where + ", shape " + std::to_string(I));
        if (::testing::Test::HasFatalFailure() || ::testing::Test::HasNonfatalFailure())
            return; // one frame tells enough
    }
}

// ---------------------------------------------------------------- tests

TEST(LottieWriter, EveryCatalogueEffectPlaysAsThePlayerOnEveryFrame) {
    for (std::int32_t I = 0; I < TKiroTextManager::EffectCount(); ++I) {
        const TTextEffectInfo Info = TKiroTextManager::Effects(I);
        TMovieSpec Spec;
        Spec.Id = Info.Id;
        if (Info.EffectType == teSnap) {
            Spec.In = 1;
            Spec.Before = 0.5;
            Spec.After = 0.5;
        }
        std::string Name(Info.Name.begin(), Info.Name.end());
        SCOPED_TRACE(Name);
        ExpectEveryFrameAsPlayed(*MakeMovie(Spec), Name);
    }
}

TEST(LottieWriter, LoopingClipsAndUnderlinedTextPlayAsThePlayer) {
    // Drop's letter clips and Quiver's shaking, looping on without a stop; an
    // underline is part of every glyph.
    for (std::int32_t Id :
         {TKiroTextManager::EffectId(u"Drop"), TKiroTextManager::EffectId(u"Quiver")}) {
        TMovieSpec Spec;
        Spec.Id = Id;
        Spec.Loop = true;
        Spec.Underline = true;
        ExpectEveryFrameAsPlayed(*MakeMovie(Spec), "effect " + std::to_string(Id));
    }
}

TEST(LottieWriter, AnySkewOfNestedScalesAndTurnsPlaysAsThePlayer) {
    // A clip squeezed unevenly around a turning, fading text: matrices with
    // skew, which no single rotation and scale give.
    TFlashMovie Movie(400, 300, 12.0);
    TFont Font;
    Font.Size = 30;
    TFlashText* Text =
        Movie.AddTextW(u"Skew", SWFRGBA(0x102030, 255), Movie.AddFont(Font), 0.0, -15.0, 2);
    TFlashSprite* Clip = Movie.AddSprite();
    for (int F = 0; F < 6; ++F) {
        TFlashPlaceObject* P = Clip->PlaceObject(Text, 1);
        P->SetRemoveDepth(F > 0);
        P->SetRotate(static_cast<float>(F * 17));
        P->SetAlpha(static_cast<std::uint8_t>(255 - F * 30));
        Clip->ShowFrame();
    }
    Clip->GetFrameActions()->Stop();
    TFlashPlaceObject* Place = Movie.Root()->PlaceObject(Clip, 1);
    Place->SetTranslateEx(200, 150);
    Place->SetScale(2.5F, 0.75F);
    Place->SetRotate(-20);
    Movie.Root()->ShowFrame(8);
    ExpectEveryFrameAsPlayed(Movie, "skewed clip");

    // The skewed layers carry a parent for their outer rotation and scales.
    const json File = Lottie(Movie);
    std::size_t Parents = 0;
    for (const json& L : File.at("layers"))
        Parents += L.at("ty") == 3;
    EXPECT_EQ(Parents, 1u);
}

TEST(LottieWriter, FileCarriesStageRateFramesAndBackground) {
    TMovieSpec Spec;
    Spec.Id = TKiroTextManager::EffectId(u"Fade");
    const auto Movie = MakeMovie(Spec);
    const json File = Lottie(*Movie);
    EXPECT_EQ(File.at("w"), 400);
    EXPECT_EQ(File.at("h"), 300);
    EXPECT_EQ(File.at("fr"), 12);
    EXPECT_EQ(File.at("op"), 30);          // 12 + 6 + 12 frames
    EXPECT_TRUE(File.at("v").is_string()); // some players refuse a file without it
    const json& Back = File.at("layers").back();
    EXPECT_EQ(Back.at("ty"), 1);
    EXPECT_EQ(Back.at("sc"), "#f0e0d0");
    EXPECT_EQ(Back.at("sw"), 400);
    EXPECT_EQ(Back.at("sh"), 300);
    EXPECT_EQ(Back.at("op"), 30);

    TLottieOptions Transparent;
    Transparent.Background = false;
    const json Clear = Lottie(*Movie, Transparent);
    for (const json& L : Clear.at("layers"))
        EXPECT_NE(L.at("ty"), 1);
    EXPECT_EQ(Clear.at("layers").size() + 1, File.at("layers").size());
}

// Keys some players read in order: a layer's 3D flag before its transform
// (else its rotation is lost), a shape's type first, a split position's flag
// before its values.
void ExpectPlayerKeyOrder(const nlohmann::ordered_json& J, std::size_t& Layers) {
    if (J.is_array()) {
        for (const auto& E : J)
            ExpectPlayerKeyOrder(E, Layers);
        return;
    }
    if (!J.is_object())
        return;
    std::vector<std::string> Keys;
    for (auto It = J.begin(); It != J.end(); ++It)
        Keys.push_back(It.key());
    const auto At = [&](const char* K) {
        return std::find(Keys.begin(), Keys.end(), K) - Keys.begin();
    };
    if (J.contains("ks") && J.contains("ip")) {
        ++Layers;
        EXPECT_LT(At("ddd"), At("ks")) << J.dump().substr(0, 200);
    }
    if (J.contains("ty") && J.at("ty").is_string()) {
        EXPECT_EQ(Keys.front(), "ty");
    }
    if (J.contains("s") && J.at("s").is_boolean()) {
        EXPECT_EQ(Keys.front(), "s");
    }
    for (const auto& E : J)
        ExpectPlayerKeyOrder(E, Layers);
}

TEST(LottieWriter, KeysAreInTheOrderPlayersReadThem) {
    TMovieSpec Spec;
    Spec.Id = TKiroTextManager::EffectId(u"Rotate");
    std::ostringstream Out;
    SaveLottieToStream(*MakeMovie(Spec), Out);
    std::size_t Layers = 0;
    ExpectPlayerKeyOrder(nlohmann::ordered_json::parse(Out.str()), Layers);
    EXPECT_GT(Layers, 0u);
}

TEST(LottieWriter, EachGlyphIsOneAssetAndLinearRunsAreOneSegment) {
    TMovieSpec Spec;
    Spec.Id = TKiroTextManager::EffectId(u"Fade");
    Spec.Text = std::u16string(200, u'l') + u"\nmm";
    const json File = Lottie(*MakeMovie(Spec));
    std::size_t Glyphs = 0, GlyphLayers = 0;
    for (const json& A : File.at("assets")) {
        const json& Layers = A.at("layers");
        if (Layers.size() == 1 && Layers[0].at("ty") == 4)
            ++Glyphs;
        for (const json& L : Layers)
            if (L.at("ty") == 0)
                ++GlyphLayers;
    }
    EXPECT_EQ(Glyphs, 2u) << "'l' and 'm', each once";
    EXPECT_GE(GlyphLayers, 202u);

    // Fade: 12 frames in, 6 hold, 12 out. The opacity of the text rises and
    // falls in even steps: a handful of keys, not one per frame.
    for (const json& L : File.at("layers")) {
        if (L.at("ty") != 0)
            continue;
        const json& O = L.at("ks").at("o");
        ASSERT_EQ(O.at("a"), 1);
        EXPECT_LE(O.at("k").size(), 6u) << O.dump();
        EXPECT_FALSE(L.at("ks").contains("r")) << "nothing turns";
    }
}

TEST(LottieWriter, MasksAreAlphaMattesRightAboveWhatTheyMask) {
    TMovieSpec Spec;
    Spec.Id = TKiroTextManager::EffectId(u"WindowBlind");
    const json File = Lottie(*MakeMovie(Spec));
    std::size_t Mattes = 0;
    const json& Layers = File.at("layers");
    for (std::size_t I = 0; I < Layers.size(); ++I)
        if (Layers[I].value("td", 0) == 1) {
            ++Mattes;
            ASSERT_LT(I + 1, Layers.size());
            EXPECT_EQ(Layers[I + 1].value("tt", 0), 1);
            // Masked content in a precomposition: a shape layer right under a
            // matte is not drawn by every player.
            EXPECT_EQ(Layers[I + 1].at("ty"), 0);
        }
    EXPECT_GT(Mattes, 0u);
}

TEST(LottieWriter, SavingReplacesTheFileWholeOrLeavesItAsItWas) {
    namespace fs = std::filesystem;
    const fs::path Dir =
        fs::temp_directory_path() / ("kirotext-lottie-" + std::to_string(::getpid()));
    fs::create_directories(Dir);
    const fs::path File = Dir / "movie.json";
    { std::ofstream(File) << "earlier"; }
    TMovieSpec Spec;
    Spec.Id = TKiroTextManager::EffectId(u"None");
    const auto Movie = MakeMovie(Spec);
    SaveLottieToFile(*Movie, File.string());
    std::ifstream In(File);
    const json Written = json::parse(In);
    EXPECT_EQ(Written.at("op"), Lottie(*Movie).at("op"));

    // A path that cannot be written: an exception, nothing left behind.
    const fs::path Blocked = Dir / "sub";
    fs::create_directories(Blocked);
    EXPECT_THROW(SaveLottieToFile(*Movie, Blocked.string()), Exception);
    EXPECT_TRUE(fs::is_directory(Blocked));
    EXPECT_THROW(SaveLottieToFile(*Movie, (Dir / "missing" / "x.json").string()), Exception);
    std::size_t Entries = 0;
    for ([[maybe_unused]] const auto& E : fs::directory_iterator(Dir))
        ++Entries;
    EXPECT_EQ(Entries, 2u) << "movie.json and sub, no temporary file";
    fs::remove_all(Dir);
}

} // namespace
} // namespace kirotext
