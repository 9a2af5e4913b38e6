#include "TimelinePlayer.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <numbers>
#include <set>
#include <span>
#include <string>

namespace kirotext {

namespace {

constexpr std::int64_t kMax31 = (std::int64_t{1} << 30) - 1;
constexpr std::int64_t kMin31 = -(std::int64_t{1} << 30);

// V rounded half to even into the 31 signed bits a file's coordinates and
// matrix factors hold.
std::int32_t Round31(long double V, const char* What) {
    if (!std::isfinite(V) || std::fabs(V) > 9.0e18L)
        throw Exception(std::string(What) + " is not a finite number an SWF file can store");
    const std::int64_t R = RoundHalfEven(V);
    if (R < kMin31 || R > kMax31)
        throw Exception(std::string(What) + " (" + std::to_string(R) + ") is outside " +
                        std::to_string(kMin31) + ".." + std::to_string(kMax31) +
                        ", what an SWF file can store");
    return static_cast<std::int32_t>(R);
}

std::int32_t PixelsToTwips(long double Pixels, const char* What) {
    return Round31(Pixels * 20, What);
}

std::int32_t ToFixed16(long double V, const char* What) { return Round31(V * 65536, What); }

// A 32-bit float times 20 or 65536 is exact in a double (its 24-bit mantissa
// gains at most 5 bits), and a double in range rounds half to even in one
// instruction: the same result as Round31 of the extended product, which
// stays the way for what is out of range or not a number.
std::int32_t Round31Exact(double V, const char* What) {
    if (std::fabs(V) <= static_cast<double>(kMax31))
        return RoundWithin31(V);
    return Round31(V, What);
}

std::int32_t FloatPixelsToTwips(float Pixels, const char* What) {
    return Round31Exact(static_cast<double>(Pixels) * 20, What);
}

std::int32_t FloatToFixed16(float V, const char* What) {
    return Round31Exact(static_cast<double>(V) * 65536, What);
}

// Rule 2: one frame's records run on a display list. A removal leaves a hole
// at its depth (an entry without a placement), which a placement there fills
// again: removing and placing again one depth among many (what a sweep over
// the letters does on every step) moves none of the others. Holes counts the
// holes in List.
void RunRecords(TDepthList& List, std::size_t& Holes, std::span<const TTimelineRecord> Records,
                std::int32_t Frame) {
    // Records mostly go up the depths, often one after another: the entry
    // of the record before and the one after it are the first guesses.
    std::size_t Last = 0;
    for (const TTimelineRecord& R : Records) {
        auto It = List.begin() + static_cast<std::ptrdiff_t>(std::min(Last, List.size()));
        if (It != List.end() && It->Depth < R.Depth)
            ++It;
        if (!(It == List.end()
                  ? List.empty() || List.back().Depth < R.Depth
                  : It->Depth >= R.Depth && (It == List.begin() || std::prev(It)->Depth < R.Depth)))
            It = std::lower_bound(
                List.begin(), List.end(), R.Depth,
                [](const TDepthItem& Item, std::uint16_t Depth) { return Item.Depth < Depth; });
        Last = static_cast<std::size_t>(It - List.begin());
        if (It == List.end() || It->Depth != R.Depth) {
            TDisplayItem Item{nullptr, Frame};
            RunRecord(Item, R, Frame);
            if (Item.Place)
                List.insert(It, TDepthItem{R.Depth, Item});
            continue;
        }
        const bool Standing = It->Item.Place != nullptr;
        RunRecord(It->Item, R, Frame);
        if (Standing != (It->Item.Place != nullptr)) {
            if (Standing)
                ++Holes;
            else
                --Holes;
        }
    }
}

} // namespace

namespace {

// A turned placement's four factors from the sine and cosine in double
// precision, where that gives the whole numbers the extended-precision
// products round to. Each double product lies within Margin of the extended
// one: the angle's own rounding (three roundings each way, growing with the
// angle), sine and cosine within an ulp each way, and the products'
// roundings add up to less than an eighth of it. A product farther than
// Margin from every half-way point therefore rounds to the same whole number
// both ways; where one is not (rarely: a scale that puts an exact half near
// a factor), is large or is not a number, false, and the extended maths
// decide. glibc's extended sine and cosine reduce the angle with a long
// exact method that costs ten times the double ones.
bool TurnedFactors(float Degrees, float ScaleX, float ScaleY, TPlaceMatrix& M) {
    const double Theta = static_cast<double>(Degrees) * std::numbers::pi / 180;
    const double Sin = std::sin(Theta), Cos = std::cos(Theta);
    const double Margin = std::ldexp(65536 * (std::fabs(Theta) + 1) *
                                         std::fmax(std::fabs(static_cast<double>(ScaleX)),
                                                   std::fabs(static_cast<double>(ScaleY))),
                                     -48);
    const double SX = ScaleX, SY = ScaleY;
    const double Factors[4] = {SX * Cos * 65536, SX * Sin * 65536, -SY * Sin * 65536,
                               SY * Cos * 65536};
    std::int32_t Rounded[4];
    for (int I = 0; I < 4; ++I) {
        const double V = Factors[I];
        if (!(std::fabs(V) < 0x1p29))
            return false;
        const double Floor = std::floor(V);
        const double Part = V - Floor; // exact
        if (!(std::fabs(Part - 0.5) > Margin))
            return false;
        Rounded[I] = static_cast<std::int32_t>(Part < 0.5 ? Floor : Floor + 1);
    }
    M.ScaleX = Rounded[0];
    M.RotateSkew0 = Rounded[1];
    M.RotateSkew1 = Rounded[2];
    M.ScaleY = Rounded[3];
    return true;
}

} // namespace

TPlaceMatrix AnyPlacementMatrix(const TFlashPlaceObject& P) {
    TPlaceMatrix M;
    if (P.HasRotate() && TurnedFactors(P.Rotation(), P.ScaleX(), P.ScaleY(), M)) {
        M.TranslateX = PixelsToTwips(P.TranslateX(), "a placement's x position");
        M.TranslateY = PixelsToTwips(P.TranslateY(), "a placement's y position");
        return M;
    }
    if (!P.HasRotate() && std::isfinite(P.ScaleX()) && std::isfinite(P.ScaleY())) {
        // No turn: the scales times cos 0 = 1 and sin 0 = 0, in exact arithmetic.
        M.ScaleX = FloatToFixed16(P.ScaleX(), "a placement's scale");
        M.ScaleY = FloatToFixed16(P.ScaleY(), "a placement's scale");
        M.TranslateX = FloatPixelsToTwips(P.TranslateX(), "a placement's x position");
        M.TranslateY = FloatPixelsToTwips(P.TranslateY(), "a placement's y position");
        return M;
    }
    const long double SX = P.ScaleX(), SY = P.ScaleY();
    long double Cos = 1, Sin = 0;
    if (P.HasRotate()) {
        const long double Theta =
            static_cast<long double>(P.Rotation()) * std::numbers::pi_v<long double> / 180;
        Cos = std::cos(Theta);
        Sin = std::sin(Theta);
    }
    M.ScaleX = ToFixed16(SX * Cos, "a placement's scale");
    M.RotateSkew0 = ToFixed16(SX * Sin, "a placement's rotation");
    M.RotateSkew1 = ToFixed16(-SY * Sin, "a placement's rotation");
    M.ScaleY = ToFixed16(SY * Cos, "a placement's scale");
    M.TranslateX = PixelsToTwips(P.TranslateX(), "a placement's x position");
    M.TranslateY = PixelsToTwips(P.TranslateY(), "a placement's y position");
    return M;
}

TAffine TAffine::Of(const TPlaceMatrix& M) {
    return TAffine{M.ScaleX / 65536.0, M.RotateSkew0 / 65536.0, M.RotateSkew1 / 65536.0,
                   M.ScaleY / 65536.0, M.TranslateX / 20.0,     M.TranslateY / 20.0};
}

TAffine TAffine::operator*(const TAffine& I) const {
    return TAffine{A * I.A + C * I.B, B * I.A + D * I.B,        A * I.C + C * I.D,
                   B * I.C + D * I.D, A * I.TX + C * I.TY + TX, B * I.TX + D * I.TY + TY};
}

// ---------------------------------------------------------------- one timeline

TTimelinePlayer::TTimelinePlayer(const TFlashSprite& Sprite)
    : FSprite(&Sprite), FFrameCount(PlayedFrames(Sprite)) {
    std::int32_t Start = 0;
    FBlockStart.reserve(Sprite.Blocks().size());
    for (const TFrameBlock& Block : Sprite.Blocks()) {
        FBlockStart.push_back(Start);
        if (FFirstStop < 0 && Block.Actions && Block.Actions->HasStop())
            FFirstStop = Start;
        Start += static_cast<std::int32_t>(Block.Count);
    }
    const TFlashActionScript* Open = Sprite.OpenBlock().Actions;
    if (Sprite.Blocks().empty() && Open && Open->HasStop())
        FFirstStop = 0;
}

const TDisplayList& TTimelinePlayer::Seek(std::int32_t Frame) {
    FMap.clear();
    for (const TDepthItem& Entry : SeekItems(Frame))
        FMap.emplace_hint(FMap.end(), Entry.Depth, Entry.Item);
    return FMap;
}

const TDepthList& TTimelinePlayer::SeekItems(std::int32_t Frame) {
    const std::int32_t Shown = FSprite->GetFrameCount();
    if (Frame < 0 || Frame > Shown)
        throw Exception("frame " + std::to_string(Frame) + " is outside the timeline's frames 0.." +
                        std::to_string(std::max(Shown - 1, 0)));
    if (Frame < FFrame) {
        FList.clear();
        FHoles = 0;
        FNextBlock = 0;
        FFrame = -1;
    }
    const auto& Blocks = FSprite->Blocks();
    while (FNextBlock < Blocks.size() && FBlockStart[FNextBlock] <= Frame) {
        RunRecords(FList, FHoles, Blocks[FNextBlock].Records, FBlockStart[FNextBlock]);
        ++FNextBlock;
    }
    // Past the last shown frame (or in a sprite that shows none) the open
    // records stand too: what the timeline holds after every call.
    if (Frame == Shown && FFrame < Shown)
        RunRecords(FList, FHoles, FSprite->OpenBlock().Records, Shown);
    if (FHoles > 0) {
        std::erase_if(FList, [](const TDepthItem& Entry) { return !Entry.Item.Place; });
        FHoles = 0;
    }
    FFrame = Frame;
    return FList;
}

const TFlashActionScript* TTimelinePlayer::ActionsAt(std::int32_t Frame) const {
    if (FSprite->Blocks().empty())
        return Frame == 0 ? FSprite->OpenBlock().Actions : nullptr;
    // Most often asked right after seeking the frame a block starts on.
    if (FNextBlock > 0 && FBlockStart[FNextBlock - 1] == Frame)
        return FSprite->Blocks()[FNextBlock - 1].Actions;
    auto It = std::lower_bound(FBlockStart.begin(), FBlockStart.end(), Frame);
    if (It == FBlockStart.end() || *It != Frame)
        return nullptr;
    return FSprite->Blocks()[static_cast<std::size_t>(It - FBlockStart.begin())].Actions;
}

std::int32_t TTimelinePlayer::ClipFrameAfter(std::int64_t Ticks) const {
    assert(Ticks >= 0);
    if (FFirstStop >= 0)
        return static_cast<std::int32_t>(std::min<std::int64_t>(Ticks, FFirstStop));
    return static_cast<std::int32_t>(Ticks % FFrameCount);
}

// ---------------------------------------------------------------- a whole frame

class TMoviePlayer::TState {
public:
    explicit TState(const TFlashMovie& Movie) : FMovie(Movie), FRoot(*Movie.Root()) {}

    std::int32_t FrameCount() const { return FRoot.FrameCount(); }

    TFlatFrame Run(std::int32_t Frame) {
        TTimelinePlayer Root(*FMovie.Root());
        if (Frame < 0 || Frame >= Root.FrameCount())
            throw Exception("frame " + std::to_string(Frame) +
                            " is outside the movie's frames 0.." +
                            std::to_string(Root.FrameCount() - 1));
        std::vector<TPathStep> Path;
        Timeline(*FMovie.Root(), Frame, -1, TAffine{}, 1.0, {}, Path, -1);
        return std::move(FOut);
    }

private:
    // One instance of a timeline, Ticks frames after it was placed; Freeze is
    // the tick at which a stop-all above froze it (-1: never). IntoMask is
    // the mask being filled (-1: the picture itself).
    void Timeline(const TFlashSprite& Sprite, std::int64_t Ticks, std::int64_t Freeze,
                  const TAffine& World, double Alpha, const std::vector<std::uint32_t>& Masks,
                  std::vector<TPathStep>& Path, std::int64_t IntoMask) {
        if (!FOnPath.insert(&Sprite).second)
            throw Exception("a sprite contains itself through its own placements");
        auto [It, New] = FPlayers.try_emplace(&Sprite, Sprite);
        TTimelinePlayer& Player = It->second;
        const std::int64_t T = Freeze >= 0 ? std::min(Ticks, Freeze) : Ticks;
        const std::int32_t Frame = Player.ClipFrameAfter(T);
        // A looping clip starts its children again on each loop.
        const std::int64_t LoopStart =
            Player.FirstStopFrame() < 0 ? T - T % Player.FrameCount() : 0;
        std::int64_t ChildFreeze = Freeze >= 0 ? Freeze - LoopStart : -1;
        const TFlashActionScript* Actions = Player.ActionsAt(Frame);
        if (Frame == Player.FirstStopFrame() && Actions && Actions->HasStopAll())
            ChildFreeze = ChildFreeze >= 0 ? std::min<std::int64_t>(ChildFreeze, Frame) : Frame;
        const TDepthList List = Player.SeekItems(Frame); // a copy: children seek their own players

        for (const auto& [Depth, Item] : List) {
            const TFlashPlaceObject& Place = *Item.Place;
            const TAffine ItemWorld = World * TAffine::Of(PlacementMatrix(Place));
            const double ItemAlpha = Alpha * AlphaMultiplier(Place.EffectiveAlpha()) / 256.0;
            const std::int64_t ChildTicks = T - LoopStart - Item.StartFrame;
            const std::int64_t Frozen = ChildFreeze >= 0 ? ChildFreeze - Item.StartFrame : -1;
            assert(ChildTicks >= 0);
            std::vector<std::uint32_t> ItemMasks = Masks;
            if (Place.Mask() && IntoMask < 0) {
                const auto Index = static_cast<std::uint32_t>(FOut.Masks.size());
                FOut.Masks.push_back(TFlatMask{});
                Path.push_back(TPathStep{Depth, true, Item.StartFrame});
                FOut.Masks[Index].Path = Path;
                Object(*Place.Mask(), ChildTicks, Frozen, ItemWorld, 1.0, {}, Path, Index);
                Path.back().InMask = false;
                ItemMasks.push_back(Index);
            } else {
                Path.push_back(TPathStep{Depth, false, Item.StartFrame});
            }
            Object(*Place.Object(), ChildTicks, Frozen, ItemWorld, ItemAlpha, ItemMasks, Path,
                   IntoMask);
            Path.pop_back();
        }
        FOnPath.erase(&Sprite);
    }

    void Object(const TFlashVisualObject& Obj, std::int64_t Ticks, std::int64_t Freeze,
                const TAffine& World, double Alpha, const std::vector<std::uint32_t>& Masks,
                std::vector<TPathStep>& Path, std::int64_t IntoMask) {
        if (&Obj == FMovie.Root())
            throw Exception("the root timeline cannot be placed in a sprite");
        if (const auto* Sprite = dynamic_cast<const TFlashSprite*>(&Obj)) {
            Timeline(*Sprite, Ticks, Freeze, World, Alpha, Masks, Path, IntoMask);
            return;
        }
        if (!dynamic_cast<const TFlashText*>(&Obj) && !dynamic_cast<const TFlashShape*>(&Obj))
            throw Exception("a placement refers to an object that cannot be drawn");
        TFlatItem Item{&Obj, World, Alpha, IntoMask < 0 ? Masks : std::vector<std::uint32_t>{},
                       Path};
        if (IntoMask < 0)
            FOut.Items.push_back(std::move(Item));
        else
            FOut.Masks[static_cast<std::size_t>(IntoMask)].Items.push_back(std::move(Item));
    }

    const TFlashMovie& FMovie;
    TTimelinePlayer FRoot; // for the frame count; the root plays through FPlayers
    std::map<const TFlashSprite*, TTimelinePlayer> FPlayers;
    std::set<const TFlashSprite*> FOnPath;
    TFlatFrame FOut;
};

TMoviePlayer::TMoviePlayer(const TFlashMovie& Movie) : FState(std::make_unique<TState>(Movie)) {}
TMoviePlayer::~TMoviePlayer() = default;
std::int32_t TMoviePlayer::FrameCount() const { return FState->FrameCount(); }
TFlatFrame TMoviePlayer::Frame(std::int32_t Frame) { return FState->Run(Frame); }

TFlatFrame FlattenFrame(const TFlashMovie& Movie, std::int32_t Frame) {
    return TMoviePlayer(Movie).Frame(Frame);
}

// ---------------------------------------------------------------- text layout

TTextLayout LayoutText(const TFlashText& Text) {
    const TFlashFont& Font = *Text.Font();
    const std::u16string& S = Text.Text();
    const std::vector<std::int32_t> Pens = Font.PenPositions(S);
    TTextLayout L;
    L.Width = Pens.back();
    const std::int64_t X = PixelsToTwips(Text.X(), "a text's x position");
    L.Top = PixelsToTwips(Text.Y(), "a text's y position");
    switch (Text.Alignment()) {
    case 0:
        L.Left = X;
        break;
    case 2:
        L.Left = X - RoundHalfEven(L.Width / 2.0L);
        break;
    case 1:
        L.Left = X - L.Width;
        break;
    default:
        throw Exception("the text alignment code " + std::to_string(Text.Alignment()) +
                        " is none of 0 (left), 1 (right) and 2 (centred)");
    }
    L.Baseline = L.Top + Font.AscentTwips();
    L.Bottom = L.Baseline + Font.DescentTwips();
    L.Glyphs.reserve(S.size());
    for (std::size_t I = 0; I < S.size();) {
        const bool Pair = S[I] >= 0xD800 && S[I] <= 0xDBFF && I + 1 < S.size() &&
                          S[I + 1] >= 0xDC00 && S[I + 1] <= 0xDFFF;
        const std::size_t Next = I + (Pair ? 2 : 1);
        L.Glyphs.push_back(
            TTextLayout::TGlyph{S[I], L.Left + Pens[I], Pens[Next] - Pens[I], !Text.IsPadding(I)});
        I = Next;
    }
    return L;
}

} // namespace kirotext
