// The Lottie writer: plays the movie frame by frame with the timeline player
// and turns what each frame shows into layers.
//
// Structure of a file:
// - each glyph outline (in the 20480-unit em square, exactly as the .swf
//   embeds it) and fill colour is one precomposition asset holding one shape
//   layer; each text is an asset of glyph layers placed at the glyph origins
//   the file draws; each shape is an asset of one shape layer;
// - each instance the player shows, for each unbroken run of frames, is one
//   precomposition layer referring to its object's asset, its transform and
//   opacity keyed from the player's values;
// - the instances under one mask are an asset of their own, seen through a
//   matte asset that holds the mask's instances (alpha matte, the layer right
//   above); masks further down nest the same way.
// Asset contents sit inside their clip rectangle (players clip a
// precomposition to its width and height): each asset is shifted by a whole
// offset that the referring layer's anchor point takes back.
#include "kirotext/KiroLottie.h"
#include "kirotext/KiroSave.h"

#include "EmbeddedGlyphs.h"
#include "Keyframes.h"
#include "LottieDocument.h"
#include "TimelinePlayer.h"
#include "swf/SwfGlyphs.h"
#include "swf/SwfRecords.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <ostream>
#include <set>
#include <span>
#include <tuple>

namespace kirotext {

namespace {

using namespace lottie;

constexpr double kTwipsPerPixel = 20;
double TwipsToPixels(std::int64_t Twips) { return static_cast<double>(Twips) / kTwipsPerPixel; }

// How close the keyed values stay to the player's: corners of an object
// within this many pixels, opacity within this many percent (1/255 of full
// alpha is 0.39 %). Values are written with 3 decimals for positions and 4
// for angles and scales, and keyed as written.
constexpr double kPixelTolerance = 0.02;
constexpr double kOpacityTolerance = 0.38;
constexpr int kPositionDecimals = 3, kAngleDecimals = 4, kScaleDecimals = 4, kOpacityDecimals = 2;

double Rounded(double V, int Decimals) {
    const double Scale = std::pow(10.0, Decimals);
    return std::nearbyint(V * Scale) / Scale;
}

struct TBox {
    double L = 0, T = 0, R = 0, B = 0;
    bool Empty = true;
    void Add(double X, double Y) {
        if (Empty) {
            L = R = X;
            T = B = Y;
            Empty = false;
            return;
        }
        L = std::min(L, X);
        R = std::max(R, X);
        T = std::min(T, Y);
        B = std::max(B, Y);
    }
};

// A whole offset that moves Box inside [1, W - 1] x [1, H - 1].
struct TPlacementInAsset {
    double OffsetX = 0, OffsetY = 0;
    std::int64_t Width = 1, Height = 1;
};
TPlacementInAsset FitIntoAsset(const TBox& Box) {
    TPlacementInAsset P;
    if (Box.Empty)
        return P;
    P.OffsetX = 1 - std::floor(Box.L);
    P.OffsetY = 1 - std::floor(Box.T);
    P.Width = static_cast<std::int64_t>(std::ceil(Box.R + P.OffsetX)) + 1;
    P.Height = static_cast<std::int64_t>(std::ceil(Box.B + P.OffsetY)) + 1;
    return P;
}

void Shift(std::vector<TContour>& Contours, double DX, double DY) {
    for (TContour& C : Contours)
        for (auto& V : C.Vertices) {
            V[0] += DX;
            V[1] += DY;
        }
}

// Shape records (absolute moves, relative edges, quadratic curves) as closed
// cubic contours.
std::vector<TContour> ContoursOf(const std::vector<swf::TSwfShapeRecord>& Records) {
    std::vector<TContour> Out;
    double X = 0, Y = 0; // the pen
    auto To = [&](double EX, double EY, std::array<double, 2> OutTangent,
                  std::array<double, 2> InTangent) {
        TContour& C = Out.back();
        C.Out.back() = OutTangent;
        C.Vertices.push_back({EX, EY});
        C.In.push_back(InTangent);
        C.Out.push_back({0, 0});
        X = EX;
        Y = EY;
    };
    swf::WalkShapeRecords(
        Records,
        [&](std::int64_t MX, std::int64_t MY) {
            X = static_cast<double>(MX);
            Y = static_cast<double>(MY);
            Out.push_back(TContour{});
            Out.back().Vertices.push_back({X, Y});
            Out.back().In.push_back({0, 0});
            Out.back().Out.push_back({0, 0});
        },
        [&](std::int64_t EX, std::int64_t EY) {
            To(static_cast<double>(EX), static_cast<double>(EY), {0, 0}, {0, 0});
        },
        [&](std::int64_t QX, std::int64_t QY, std::int64_t PX, std::int64_t PY) {
            // The quadratic P0, C, P2 is the cubic with handles 2/3 of the way to C.
            const double CX = static_cast<double>(QX), CY = static_cast<double>(QY);
            const double EX = static_cast<double>(PX), EY = static_cast<double>(PY);
            To(EX, EY, {(CX - X) * 2 / 3, (CY - Y) * 2 / 3},
               {(CX - EX) * 2 / 3, (CY - EY) * 2 / 3});
        });
    // A contour that ends where it starts closes on its first vertex.
    std::vector<TContour> Closed;
    for (TContour& C : Out) {
        if (C.Vertices.size() < 2)
            continue;
        if (C.Vertices.back() == C.Vertices.front()) {
            C.In.front() = C.In.back();
            C.Vertices.pop_back();
            C.In.pop_back();
            C.Out.pop_back();
        }
        if (C.Vertices.size() >= 2)
            Closed.push_back(std::move(C));
    }
    return Closed;
}

// The box of contours: their vertices and the handles of their curves (a
// cubic lies inside its control points).
TBox ContoursBox(const std::vector<TContour>& Contours) {
    TBox Box;
    for (const TContour& C : Contours)
        for (std::size_t I = 0; I < C.Vertices.size(); ++I) {
            const auto& V = C.Vertices[I];
            Box.Add(V[0], V[1]);
            Box.Add(V[0] + C.In[I][0], V[1] + C.In[I][1]);
            Box.Add(V[0] + C.Out[I][0], V[1] + C.Out[I][1]);
        }
    return Box;
}

TTransform Placement(double X, double Y, double Scale) {
    TTransform T;
    T.PositionX = StaticProperty({X}, true, kPositionDecimals);
    T.PositionY = StaticProperty({Y}, true, kPositionDecimals);
    T.Scale = StaticProperty({Scale, Scale}, false, 8);
    return T;
}

// An object as an asset: its id, where its own pixel space sits inside the
// asset, and the box its drawing covers in its own pixels.
struct TObjectAsset {
    std::string Id;
    TPlacementInAsset Fit;
    TBox Box;
};

// One instance the player shows on consecutive frames.
struct TRun {
    const TFlashVisualObject* Object = nullptr;
    std::vector<TPathStep> Path;
    std::vector<std::vector<TPathStep>> Masks;     // outermost first
    const std::vector<TPathStep>* Owner = nullptr; // the masked placement of a mask's item
    std::int32_t First = 0;
    std::vector<TAffine> World;
    std::vector<double> Alpha;
    std::int32_t End() const { return First + static_cast<std::int32_t>(World.size()); }
};

// Scale and rotation of a 2x2 matrix: x' = A x + C y, y' = B x + D y as the
// rotation by R (clockwise on screen) after the scales SX, SY. The angle
// follows Previous (radians) so that turning values run on without jumps.
struct TPose {
    double X, Y, Rotation, SX, SY; // pixels, radians, factors
};
TPose PoseOf(const TAffine& M, const TPose* Previous) {
    const double N1 = std::hypot(M.A, M.B), N2 = std::hypot(M.C, M.D);
    double Angle;
    if (N1 >= N2 && N1 > 0)
        Angle = std::atan2(M.B, M.A);
    else if (N2 > 0)
        Angle = std::atan2(-M.C, M.D);
    else
        Angle = Previous ? Previous->Rotation : 0;
    // The angle and the angle half a turn on (both scales negated) describe
    // the same matrix; take the one nearest the previous angle.
    if (Previous) {
        const double Turn = 2 * std::numbers::pi;
        double Best = Angle, BestDistance = INFINITY;
        for (double Base : {Angle, Angle + std::numbers::pi}) {
            const double Candidate =
                Base + Turn * std::nearbyint((Previous->Rotation - Base) / Turn);
            if (std::abs(Candidate - Previous->Rotation) < BestDistance) {
                BestDistance = std::abs(Candidate - Previous->Rotation);
                Best = Candidate;
            }
        }
        Angle = Best;
    }
    const double Cos = std::cos(Angle), Sin = std::sin(Angle);
    return TPose{M.TX, M.TY, Angle, M.A * Cos + M.B * Sin, M.D * Cos - M.C * Sin};
}

// A 2x2 matrix as a rotation by First, the scales SX, SY, and a rotation by
// Second (radians, applied first): exact for any matrix, skew included.
struct TSkewPose {
    double First, SX, SY, Second;
};
TSkewPose SkewPoseOf(const TAffine& M) {
    const double E = (M.A + M.D) / 2, F = (M.A - M.D) / 2;
    const double G = (M.B + M.C) / 2, H = (M.B - M.C) / 2;
    const double Q = std::hypot(E, H), R = std::hypot(F, G);
    const double A1 = std::atan2(G, F), A2 = std::atan2(H, E);
    return TSkewPose{(A2 + A1) / 2, Q + R, Q - R, (A2 - A1) / 2};
}

TAffine Rotation(double Degrees) {
    const double Angle = Degrees * std::numbers::pi / 180;
    return TAffine{std::cos(Angle), std::sin(Angle), -std::sin(Angle), std::cos(Angle), 0, 0};
}

// The map a pose stands for, from the written values: position, first
// rotation (degrees), scales (percent), second rotation (degrees).
TAffine AffineOf(const std::vector<double>& V) {
    return TAffine{1, 0, 0, 1, V[0], V[1]} * Rotation(V[2]) *
           TAffine{V[3] / 100, 0, 0, V[4] / 100, 0, 0} * Rotation(V[5]);
}

double CornerDistance(const TAffine& P, const TAffine& Q, const TBox& Box) {
    double Worst = 0;
    const double Xs[2] = {Box.L, Box.R}, Ys[2] = {Box.T, Box.B};
    for (double X : Xs)
        for (double Y : Ys) {
            const double DX = (P.A - Q.A) * X + (P.C - Q.C) * Y + (P.TX - Q.TX);
            const double DY = (P.B - Q.B) * X + (P.D - Q.D) * Y + (P.TY - Q.TY);
            Worst = std::max(Worst, std::hypot(DX, DY));
        }
    return Worst;
}

// Keyframes of samples: one property per component, static where a component
// does not change.
std::vector<TProperty> Keyed(const std::vector<std::vector<double>>& Samples,
                             const std::vector<TSampleKey>& Keys, std::int32_t First,
                             const std::vector<int>& Decimals) {
    std::vector<TProperty> Out;
    for (std::size_t D = 0; D < Decimals.size(); ++D) {
        TProperty P = StaticProperty({Samples[Keys.front().Index][D]}, true, Decimals[D]);
        bool Changes = false;
        for (const TSampleKey& K : Keys)
            Changes |= Samples[K.Index][D] != P.Value[0];
        if (Changes)
            for (const TSampleKey& K : Keys)
                P.Keys.push_back(
                    TKeyframe{static_cast<double>(First + static_cast<std::int32_t>(K.Index)),
                              {Samples[K.Index][D]},
                              K.Hold});
        Out.push_back(std::move(P));
    }
    return Out;
}

TProperty Vector2(const TProperty& X, const TProperty& Y) {
    TProperty P;
    P.Scalar = false;
    P.Decimals = X.Decimals;
    if (X.Keys.empty() && Y.Keys.empty()) {
        P.Value = {X.Value[0], Y.Value[0]};
        return P;
    }
    // Both come from the same keys; a static one repeats its value.
    const std::vector<TKeyframe>& Keys = X.Keys.empty() ? Y.Keys : X.Keys;
    for (std::size_t I = 0; I < Keys.size(); ++I)
        P.Keys.push_back(TKeyframe{Keys[I].Time,
                                   {X.Keys.empty() ? X.Value[0] : X.Keys[I].Value[0],
                                    Y.Keys.empty() ? Y.Value[0] : Y.Keys[I].Value[0]},
                                   Keys[I].Hold});
    return P;
}

class TLottieBuilder {
public:
    TLottieBuilder(const TFlashMovie& Movie, const TLottieOptions& Options)
        : FMovie(Movie), FOptions(Options) {}

    TAnimation Build() {
        const std::int32_t Frames = TTimelinePlayer(*FMovie.Root()).FrameCount();
        FFrames = Frames;
        Collect(Frames);
        TAnimation A;
        A.Width = FMovie.GetWidth();
        A.Height = FMovie.GetHeight();
        A.FrameRate = FMovie.GetFPS();
        A.In = 0;
        A.Out = Frames;
        if (FOptions.Background) {
            TLayer Background;
            Background.Kind = TLayer::TKind::Solid;
            Background.Name = "background";
            const recRGBA C = FMovie.BackgroundColor();
            Background.SolidColor = {C.R, C.G, C.B};
            Background.Width = A.Width;
            Background.Height = A.Height;
            Background.In = 0;
            Background.Out = Frames;
            A.Layers.push_back(std::move(Background));
        }
        std::vector<const TRun*> Picture;
        for (const TRun& R : FRuns)
            if (!R.Owner)
                Picture.push_back(&R);
        for (TLayer& L : LayersOf(Picture, 0))
            A.Layers.push_back(std::move(L));
        A.Assets = std::move(FAssets);
        return A;
    }

private:
    // Every item of every frame, gathered into runs of one instance.
    void Collect(std::int32_t Frames) {
        std::map<std::vector<TPathStep>, std::size_t> Open;
        auto Add = [&](const TFlatItem& Item, std::vector<std::vector<TPathStep>> Masks,
                       const std::vector<TPathStep>* Owner, std::int32_t Frame) {
            auto It = Open.find(Item.Path);
            if (It != Open.end()) {
                TRun& R = FRuns[It->second];
                if (R.End() == Frame && R.Object == Item.Object && R.Masks == Masks) {
                    R.World.push_back(Item.World);
                    R.Alpha.push_back(Item.Alpha);
                    return;
                }
            }
            TRun R;
            R.Object = Item.Object;
            R.Path = Item.Path;
            R.Masks = std::move(Masks);
            R.Owner = Owner;
            R.First = Frame;
            R.World.push_back(Item.World);
            R.Alpha.push_back(Item.Alpha);
            Open[Item.Path] = FRuns.size();
            FRuns.push_back(std::move(R));
        };
        for (std::int32_t F = 0; F < Frames; ++F) {
            const TFlatFrame Frame = FlattenFrame(FMovie, F);
            for (const TFlatMask& Mask : Frame.Masks) {
                const std::vector<TPathStep>* Owner = &*FMaskPaths.insert(Mask.Path).first;
                for (const TFlatItem& Item : Mask.Items)
                    Add(Item, {}, Owner, F);
            }
            for (const TFlatItem& Item : Frame.Items) {
                std::vector<std::vector<TPathStep>> Masks;
                for (std::uint32_t M : Item.Masks)
                    Masks.push_back(Frame.Masks.at(M).Path);
                Add(Item, std::move(Masks), nullptr, F);
            }
        }
        // Paint order: an instance's path orders it among every instance it
        // stands beside (depths from the root down).
        std::vector<std::size_t> Order(FRuns.size());
        for (std::size_t I = 0; I < Order.size(); ++I)
            Order[I] = I;
        std::sort(Order.begin(), Order.end(), [&](std::size_t P, std::size_t Q) {
            if (FRuns[P].Path != FRuns[Q].Path)
                return FRuns[P].Path < FRuns[Q].Path;
            return FRuns[P].First < FRuns[Q].First;
        });
        std::vector<TRun> Sorted;
        Sorted.reserve(FRuns.size());
        for (std::size_t I : Order)
            Sorted.push_back(std::move(FRuns[I]));
        FRuns = std::move(Sorted);
    }

    std::string NewId(char Kind) { return std::string(1, Kind) + std::to_string(FNextId++); }

    // The layers of runs in paint order, back to front; Level masks are
    // already applied around them.
    std::vector<TLayer> LayersOf(const std::vector<const TRun*>& Runs, std::size_t Level) {
        std::vector<TLayer> Out;
        for (std::size_t I = 0; I < Runs.size();) {
            const TRun& R = *Runs[I];
            if (R.Masks.size() <= Level) {
                for (TLayer& L : InstanceLayers(R))
                    Out.push_back(std::move(L));
                ++I;
                continue;
            }
            const std::vector<TPathStep>& Mask = R.Masks[Level];
            std::size_t J = I;
            std::int32_t In = R.First, End = R.End();
            std::vector<const TRun*> Members;
            while (J < Runs.size() && Runs[J]->Masks.size() > Level &&
                   Runs[J]->Masks[Level] == Mask) {
                In = std::min(In, Runs[J]->First);
                End = std::max(End, Runs[J]->End());
                Members.push_back(Runs[J++]);
            }
            TComposition Content{NewId('c'), LayersOf(Members, Level + 1)};
            TComposition Matte{NewId('m'), {}};
            for (const TRun& M : FRuns)
                if (M.Owner && *M.Owner == Mask)
                    for (TLayer& L : InstanceLayers(M))
                        Matte.Layers.push_back(std::move(L));
            Out.push_back(StageLayer(Content.Id, In, End));
            Out.back().AlphaMatted = true;
            Out.push_back(StageLayer(Matte.Id, In, End));
            Out.back().IsMatte = true;
            FAssets.push_back(std::move(Content));
            FAssets.push_back(std::move(Matte));
            I = J;
        }
        return Out;
    }

    TLayer StageLayer(const std::string& RefId, std::int32_t In, std::int32_t End) const {
        TLayer L;
        L.Kind = TLayer::TKind::Precomposition;
        L.RefId = RefId;
        L.Width = FMovie.GetWidth();
        L.Height = FMovie.GetHeight();
        L.In = In;
        L.Out = End;
        return L;
    }

    // The layer of an instance, back to front with the null layer that
    // carries the outer part of a skewed transform.
    std::vector<TLayer> InstanceLayers(const TRun& R) {
        const TObjectAsset& Asset = AssetOf(*R.Object, R.Owner != nullptr);
        TLayer L, Parent;
        L.Kind = TLayer::TKind::Precomposition;
        L.RefId = Asset.Id;
        L.Width = Asset.Fit.Width;
        L.Height = Asset.Fit.Height;
        L.In = R.First;
        L.Out = R.End();

        // Transform: position, rotation and scales keyed together, checked
        // at the corners of what the object draws. A matrix with skew takes a
        // second rotation (before the scales) on a parent layer of its own.
        TBox Box = Asset.Box;
        if (Box.Empty)
            Box.Add(0, 0);
        const auto Close = [&](const std::vector<double>& V, std::size_t K) {
            return CornerDistance(AffineOf(V), R.World[K], Box) <= kPixelTolerance;
        };
        const auto Written = [](double X, double Y, double First, double SX, double SY,
                                double Second) {
            return std::vector<double>{Rounded(X, kPositionDecimals),
                                       Rounded(Y, kPositionDecimals),
                                       Rounded(First * 180 / std::numbers::pi, kAngleDecimals),
                                       Rounded(SX * 100, kScaleDecimals),
                                       Rounded(SY * 100, kScaleDecimals),
                                       Rounded(Second * 180 / std::numbers::pi, kAngleDecimals)};
        };
        std::vector<std::vector<double>> Poses;
        std::vector<TPose> Raw;
        bool Skew = false;
        for (std::size_t K = 0; K < R.World.size(); ++K) {
            Raw.push_back(PoseOf(R.World[K], Raw.empty() ? nullptr : &Raw.back()));
            const TPose& P = Raw.back();
            Poses.push_back(Written(P.X, P.Y, P.Rotation, P.SX, P.SY, 0));
            Skew = Skew || !Close(Poses.back(), K);
        }
        if (Skew) {
            for (std::size_t K = 0; K < R.World.size(); ++K) {
                const TAffine& W = R.World[K];
                const TSkewPose P = SkewPoseOf(W);
                Poses[K] = Written(W.TX, W.TY, P.First, P.SX, P.SY, P.Second);
                if (!Close(Poses[K], K))
                    throw Exception("a placement's matrix cannot be written as a Lottie transform");
            }
        }
        const std::vector<TSampleKey> Keys = ReduceSamples(Poses, Close);
        const std::vector<TProperty> P =
            Keyed(Poses, Keys, R.First,
                  {kPositionDecimals, kPositionDecimals, kAngleDecimals, kScaleDecimals,
                   kScaleDecimals, kAngleDecimals});
        TTransform& Outer = Skew ? Parent.Transform : L.Transform;
        Outer.PositionX = P[0];
        Outer.PositionY = P[1];
        Outer.Rotation = P[2];
        Outer.Scale = Vector2(P[3], P[4]);
        if (Skew) {
            L.Transform.Rotation = P[5];
            Parent.Kind = TLayer::TKind::Null;
            Parent.Index = ++FLastIndex;
            Parent.In = L.In;
            Parent.Out = L.Out;
            L.Parent = Parent.Index;
        }
        L.Transform.Anchor =
            StaticProperty({Asset.Fit.OffsetX, Asset.Fit.OffsetY}, false, kPositionDecimals);

        // Opacity (a mask's items draw opaque: only their cover counts).
        if (!R.Owner) {
            std::vector<std::vector<double>> Opacity;
            for (double A : R.Alpha)
                Opacity.push_back({Rounded(A * 100, kOpacityDecimals)});
            const auto CloseOpacity = [&](const std::vector<double>& V, std::size_t K) {
                return std::abs(V[0] - R.Alpha[K] * 100) <= kOpacityTolerance;
            };
            L.Transform.Opacity = Keyed(Opacity, ReduceSamples(Opacity, CloseOpacity), R.First,
                                        {kOpacityDecimals})[0];
        }
        std::vector<TLayer> Out{std::move(L)};
        if (Parent.Kind == TLayer::TKind::Null)
            Out.push_back(std::move(Parent));
        return Out;
    }

    // The asset of an object; in a mask it covers with its fill opaque,
    // whatever the fill's alpha.
    const TObjectAsset& AssetOf(const TFlashVisualObject& Object, bool InMask) {
        const auto Key = std::make_pair(&Object, InMask);
        auto It = FObjectAssets.find(Key);
        if (It != FObjectAssets.end())
            return It->second;
        TObjectAsset Asset;
        TComposition C;
        if (const auto* Text = dynamic_cast<const TFlashText*>(&Object))
            C = TextComposition(*Text, InMask, Asset);
        else
            C = ShapeComposition(static_cast<const TFlashShape&>(Object), InMask, Asset);
        Asset.Id = C.Id;
        FAssets.push_back(std::move(C));
        return FObjectAssets.emplace(Key, std::move(Asset)).first->second;
    }

    struct TGlyphAsset {
        std::string Id;
        TPlacementInAsset Fit;
        TBox Box; // em units
    };

    // The asset of one glyph outline in one colour (nullptr: it draws nothing).
    const TGlyphAsset* GlyphAsset(const TFlashFont& Font, char16_t Code, bool Bars, recRGBA Color) {
        const auto Key = std::make_tuple(&Font, Code, Bars);
        auto R = FGlyphRecords.emplace(Key, EmbeddedGlyph(Font, Code, Bars)).first;
        const std::vector<swf::TSwfShapeRecord>& Records = R->second;
        std::vector<TContour> Contours = ContoursOf(Records);
        const TBox Box = ContoursBox(Contours);
        if (Box.Empty)
            return nullptr;
        // The same outline in the same colour is one asset, whatever the font
        // object: the key is the encoded outline and the colour.
        const swf::TBytes Shape = swf::WriteShape(Records);
        std::string Shared(Shape.begin(), Shape.end());
        Shared += {static_cast<char>(Color.R), static_cast<char>(Color.G),
                   static_cast<char>(Color.B), static_cast<char>(Color.A)};
        auto It = FGlyphAssets.find(Shared);
        if (It != FGlyphAssets.end())
            return &It->second;
        TGlyphAsset G;
        G.Id = NewId('g');
        G.Fit = FitIntoAsset(Box);
        G.Box = Box;
        TLayer L;
        L.Kind = TLayer::TKind::Shape;
        Shift(Contours, G.Fit.OffsetX, G.Fit.OffsetY);
        L.Path.Contours = std::move(Contours);
        L.Path.Color = {Color.R, Color.G, Color.B};
        L.Path.Opacity = Color.A * 100.0 / 255;
        L.In = 0;
        L.Out = FFrames;
        FAssets.push_back(TComposition{G.Id, {std::move(L)}});
        return &FGlyphAssets.emplace(Shared, std::move(G)).first->second;
    }

    TComposition TextComposition(const TFlashText& Text, bool InMask, TObjectAsset& Asset) {
        const TTextLayout Layout = LayoutText(Text);
        const TFlashFont& Font = *Text.Font();
        // Pixels per em unit at the font's size.
        const double Scale =
            TwipsToPixels(Font.TextHeightTwips()) / static_cast<double>(swf::kGlyphEm);
        struct TPlaced {
            const TGlyphAsset* Glyph;
            double X, Y;
        };
        std::vector<TPlaced> Placed;
        for (const TTextLayout::TGlyph& G : Layout.Glyphs) {
            recRGBA Color = Text.Color();
            if (InMask)
                Color.A = 255;
            const TGlyphAsset* Glyph = GlyphAsset(Font, G.Code, G.Bars, Color);
            if (!Glyph)
                continue;
            const double X = TwipsToPixels(G.X), Y = TwipsToPixels(Layout.Baseline);
            Placed.push_back({Glyph, X, Y});
            Asset.Box.Add(X + Glyph->Box.L * Scale, Y + Glyph->Box.T * Scale);
            Asset.Box.Add(X + Glyph->Box.R * Scale, Y + Glyph->Box.B * Scale);
        }
        Asset.Fit = FitIntoAsset(Asset.Box);
        TComposition C{NewId('t'), {}};
        for (const TPlaced& P : Placed) {
            TLayer L;
            L.Kind = TLayer::TKind::Precomposition;
            L.RefId = P.Glyph->Id;
            L.Width = P.Glyph->Fit.Width;
            L.Height = P.Glyph->Fit.Height;
            L.In = 0;
            L.Out = FFrames;
            // The glyph's shift inside its asset taken back in the position.
            L.Transform =
                Placement(P.X + Asset.Fit.OffsetX - P.Glyph->Fit.OffsetX * Scale,
                          P.Y + Asset.Fit.OffsetY - P.Glyph->Fit.OffsetY * Scale, Scale * 100);
            C.Layers.push_back(std::move(L));
        }
        return C;
    }

    TComposition ShapeComposition(const TFlashShape& Shape, bool InMask, TObjectAsset& Asset) {
        // The rectangle clockwise, its holes the other way round: filled by
        // the non-zero rule as the .swf fills it.
        const TRectI& R = Shape.Bounds();
        auto Rect = [](const TRectI& Q, bool Clockwise) {
            const double L = std::min(Q.Left, Q.Right), Rt = std::max(Q.Left, Q.Right);
            const double T = std::min(Q.Top, Q.Bottom), B = std::max(Q.Top, Q.Bottom);
            TContour C;
            if (Clockwise)
                C.Vertices = {{L, T}, {Rt, T}, {Rt, B}, {L, B}};
            else
                C.Vertices = {{L, T}, {L, B}, {Rt, B}, {Rt, T}};
            C.In.assign(4, {0, 0});
            C.Out.assign(4, {0, 0});
            return C;
        };
        auto Empty = [](const TRectI& Q) { return Q.Left == Q.Right || Q.Top == Q.Bottom; };
        std::vector<TContour> Contours;
        if (!Empty(R)) {
            Contours.push_back(Rect(R, true));
            for (const TRectI& Hole : Shape.Edges().Holes())
                if (!Empty(Hole))
                    Contours.push_back(Rect(Hole, false));
        }
        Asset.Box = ContoursBox(Contours);
        Asset.Fit = FitIntoAsset(Asset.Box);
        Shift(Contours, Asset.Fit.OffsetX, Asset.Fit.OffsetY);
        TLayer L;
        L.Kind = TLayer::TKind::Shape;
        L.Path.Contours = std::move(Contours);
        const recRGBA Color = Shape.SolidColor();
        L.Path.Color = {Color.R, Color.G, Color.B};
        L.Path.Opacity = InMask ? 100 : Color.A * 100.0 / 255;
        L.In = 0;
        L.Out = FFrames;
        return TComposition{NewId('s'), {std::move(L)}};
    }

    const TFlashMovie& FMovie;
    TLottieOptions FOptions;
    std::int32_t FFrames = 1;
    std::vector<TRun> FRuns;
    std::set<std::vector<TPathStep>> FMaskPaths;
    std::vector<TComposition> FAssets;
    std::map<std::pair<const TFlashVisualObject*, bool>, TObjectAsset> FObjectAssets;
    std::map<std::tuple<const TFlashFont*, char16_t, bool>, std::vector<swf::TSwfShapeRecord>>
        FGlyphRecords;
    std::map<std::string, TGlyphAsset> FGlyphAssets;
    std::size_t FNextId = 0;
    std::int64_t FLastIndex = 0; // of the layers that are parents
};

std::string Encode(const TFlashMovie& Movie, const TLottieOptions& Options) {
    return ToJson(TLottieBuilder(Movie, Options).Build()).dump();
}

} // namespace

void SaveLottieToStream(const TFlashMovie& Movie, std::ostream& Out,
                        const TLottieOptions& Options) {
    const std::string Json = Encode(Movie, Options);
    Out.write(Json.data(), static_cast<std::streamsize>(Json.size()));
    if (!Out)
        throw Exception("cannot write the Lottie animation to its stream");
}

std::uintmax_t SaveLottieToFile(const TFlashMovie& Movie, const std::string& Path,
                                const TLottieOptions& Options) {
    // Encode first: a movie that cannot be written creates no file.
    const std::string Json = Encode(Movie, Options);
    return SaveFileAtomically(
        Path, std::span(reinterpret_cast<const std::uint8_t*>(Json.data()), Json.size()));
}

} // namespace kirotext
