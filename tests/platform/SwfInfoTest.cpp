// ReadSwfInfo: what it tells of a written movie, and that damaged data (cut
// short, bytes changed, lengths that lie) only ever raises Exception, never
// reads outside the data (the sanitizer build would stop on that).
#include "kirotext/KiroFlash.h"
#include "kirotext/KiroSwfInfo.h"
#include "swf/SwfRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <sstream>
#include <zlib.h>

using namespace kirotext;

namespace {

// A movie of every kind of character: a font and its text, a shape with a
// hole, a clip with frames and a stop, the text seen through the shape.
std::vector<std::uint8_t> SampleMovie(bool Compressed) {
    TFlashMovie Movie(320, 200, 24);
    Movie.SetCompressed(Compressed);
    TFlashFont* Font = Movie.AddFont(TFont{});
    TFlashText* Text = Movie.AddTextW(u"Hi \u00e9t\u00e9", recRGBA{10, 20, 30, 255}, Font, 5, 6, 0);
    TFlashShape* Shape = Movie.AddRectangle(0, 0, 50, 40);
    Shape->Edges().MoveTo(10, 10);
    Shape->Edges().MakeRectangle(20, 10);
    TFlashSprite* Clip = Movie.AddSprite();
    Clip->PlaceObject(Shape, 1);
    Clip->ShowFrame(2);
    Clip->PlaceObject(Text, 2)->SetAlpha(128);
    Clip->GetFrameActions()->Stop();
    Clip->ShowFrame();
    Movie.Root()->PlaceObject(Clip, 1);
    Movie.Root()->PlaceObject(Text, Shape, 2);
    Movie.Root()->ShowFrame(4);
    Movie.Root()->GetFrameActions()->StopAll();
    Movie.Root()->ShowFrame();
    std::ostringstream Out;
    Movie.SaveToStream(Out);
    const std::string S = Out.str();
    return std::vector<std::uint8_t>(S.begin(), S.end());
}

// Reads Data; true when it was read, false when it raised Exception. Any
// other exception fails the test.
bool Reads(const std::vector<std::uint8_t>& Data) {
    try {
        ReadSwfInfo(Data);
        return true;
    } catch (const Exception&) {
        return false;
    }
}

void PutU32(std::vector<std::uint8_t>& Data, std::size_t At, std::uint32_t V) {
    for (int K = 0; K < 4; ++K)
        Data[At + K] = static_cast<std::uint8_t>(V >> (8 * K));
}

} // namespace

TEST(SwfInfo, DescribesEveryCharacterAndTimeline) {
    for (const bool Compressed : {false, true}) {
        const TSwfInfo I = ReadSwfInfo(SampleMovie(Compressed));
        EXPECT_EQ(I.Signature, Compressed ? "CWS" : "FWS");
        EXPECT_EQ(I.Version, 8);
        EXPECT_EQ(I.Width, 320);
        EXPECT_EQ(I.Height, 200);
        EXPECT_EQ(I.FrameRate, 24);
        EXPECT_EQ(I.FrameCount, 5);
        EXPECT_TRUE(I.HasFileAttributes);
        EXPECT_FALSE(I.ActionScript3);
        EXPECT_EQ(I.Background, 0xFFFFFFu);
        EXPECT_EQ(I.OtherTags, 0u);

        std::map<TSwfCharacterInfo::TKind, std::vector<const TSwfCharacterInfo*>> ByKind;
        for (const TSwfCharacterInfo& C : I.Characters)
            ByKind[C.Kind].push_back(&C);
        using K = TSwfCharacterInfo::TKind;
        ASSERT_EQ(ByKind[K::Font].size(), 1u);
        ASSERT_EQ(ByKind[K::Text].size(), 1u);
        ASSERT_EQ(ByKind[K::Shape].size(), 1u);
        ASSERT_EQ(ByKind[K::Sprite].size(), 2u); // the clip and the mask wrapper
        const TSwfCharacterInfo& Font = *ByKind[K::Font][0];
        EXPECT_EQ(Font.Glyphs, 5u); // H, i, space, e-acute, t
        EXPECT_EQ(Font.FontName, "DejaVu Sans");
        const TSwfCharacterInfo& Text = *ByKind[K::Text][0];
        EXPECT_EQ(Text.Text, std::optional<std::string>("Hi \xc3\xa9t\xc3\xa9"));
        EXPECT_EQ(Text.FontId, Font.Id);
        EXPECT_EQ(Text.Left, 5);
        EXPECT_EQ(Text.Top, 6);
        const TSwfCharacterInfo& Shape = *ByKind[K::Shape][0];
        EXPECT_EQ(Shape.Holes, 1u);
        EXPECT_EQ(Shape.Right, 50);
        EXPECT_EQ(Shape.Bottom, 40);

        const TSwfCharacterInfo* Clip = ByKind[K::Sprite][0];
        const TSwfCharacterInfo* Wrapper = ByKind[K::Sprite][1];
        if (Clip->FrameCount == 1)
            std::swap(Clip, Wrapper);
        EXPECT_EQ(Clip->FrameCount, 3);
        EXPECT_EQ(Clip->Timeline.ShownFrames, 3u);
        EXPECT_EQ(Clip->Timeline.Places, 2u);
        EXPECT_EQ(Clip->Timeline.Stops, 1u);
        EXPECT_EQ(Clip->Timeline.MaxDepth, 2);
        EXPECT_EQ(Wrapper->FrameCount, 1);
        EXPECT_EQ(Wrapper->Timeline.Masks, 1u);
        EXPECT_EQ(I.Root.ShownFrames, 5u);
        EXPECT_EQ(I.Root.Places, 2u);
        EXPECT_EQ(I.Root.StopAlls, 1u);
        EXPECT_EQ(I.Root.Stops, 0u);
        EXPECT_EQ(I.Root.AfterLast, 0u);
        EXPECT_EQ(I.Root.Characters, (std::vector<std::uint16_t>{Clip->Id, Wrapper->Id}));
    }
}

TEST(SwfInfo, DamagedDataRaisesExceptionOnly) {
    for (const bool Compressed : {false, true}) {
        const std::vector<std::uint8_t> Good = SampleMovie(Compressed);
        ASSERT_TRUE(Reads(Good));
        // Cut short anywhere: the header's length no longer matches.
        for (std::size_t N = 0; N < Good.size(); ++N)
            EXPECT_FALSE(Reads(std::vector<std::uint8_t>(Good.begin(), Good.begin() + N)))
                << "cut at " << N;
        // Every byte changed in three ways: read or refused, never more.
        for (std::size_t At = 0; At < Good.size(); ++At)
            for (const std::uint8_t V :
                 {std::uint8_t{0x00}, std::uint8_t{0xFF}, std::uint8_t(Good[At] ^ 0x08)}) {
                std::vector<std::uint8_t> Bad = Good;
                Bad[At] = V;
                Reads(Bad);
            }
    }
    // A plain file cut anywhere with its header length set to match: the tags
    // are cut instead.
    const std::vector<std::uint8_t> Plain = SampleMovie(false);
    for (std::size_t N = 8; N < Plain.size(); ++N) {
        std::vector<std::uint8_t> Cut(Plain.begin(), Plain.begin() + N);
        PutU32(Cut, 4, static_cast<std::uint32_t>(N));
        Reads(Cut);
    }
}

TEST(SwfInfo, LyingLengthsAndWideFieldsAreRefused) {
    // A compressed file claiming 4 GB: refused without allocating it.
    std::vector<std::uint8_t> Huge = SampleMovie(true);
    PutU32(Huge, 4, 0xFFFFFFFFu);
    EXPECT_THROW(ReadSwfInfo(Huge), Exception);
    // One byte longer or shorter than the stream inflates to.
    for (const int Delta : {-1, 1}) {
        std::vector<std::uint8_t> Off = SampleMovie(true);
        const std::uint32_t Length = Off[4] | (Off[5] << 8) | (Off[6] << 16) | (Off[7] << 24);
        PutU32(Off, 4, Length + Delta);
        EXPECT_THROW(ReadSwfInfo(Off), Exception) << Delta;
    }
    // Not an SWF file at all.
    for (const std::string& S : {std::string(), std::string("GIF89a..."), std::string("FWS"),
                                 std::string("FWS\x08\x03\x00\x00\x00", 8)})
        EXPECT_THROW(ReadSwfInfo(std::vector<std::uint8_t>(S.begin(), S.end())), Exception) << S;
    // A text whose glyph entries claim 200-bit advances.
    const std::uint8_t Head[] = {1, 0, 0x00, 0x00, 8, 200, 0x80, 1};
    swf::TBytes Body(sizeof Head + 40, 0xFF);
    std::copy(std::begin(Head), std::end(Head), Body.begin());
    swf::TBytes Movie{'F', 'W', 'S', 8, 0, 0, 0, 0, 0x00, 0x00, 0x0C, 1, 0};
    swf::WriteTag(Movie, swf::tagDefineText2, Body);
    swf::WriteEnd(Movie);
    PutU32(Movie, 4, static_cast<std::uint32_t>(Movie.size()));
    EXPECT_THROW(ReadSwfInfo(Movie), Exception);
}

// The reader's memory is bounded by its limit, not by what a file claims: a
// body longer than the limit is refused before it is inflated, even when the
// stream really yields that much.
TEST(SwfInfo, ABodyBeyondTheLimitIsRefusedBeforeInflating) {
    // 300 MB of zeros in about 300 KB of zlib data; its header tells the
    // truth, and a reader without a limit reads it (the first zero is End).
    constexpr std::size_t kInflated = std::size_t{300} << 20;
    std::vector<std::uint8_t> Bomb = {'C', 'W', 'S', 8, 0, 0, 0, 0};
    PutU32(Bomb, 4, static_cast<std::uint32_t>(8 + kInflated));
    {
        z_stream Z{};
        ASSERT_EQ(deflateInit(&Z, 9), Z_OK);
        const std::vector<std::uint8_t> Zeros(1 << 20, 0);
        std::vector<std::uint8_t> Chunk(1 << 16);
        for (std::size_t Done = 0; Done <= kInflated; Done += Zeros.size()) {
            const bool Last = Done == kInflated;
            Z.next_in = const_cast<Bytef*>(Zeros.data());
            Z.avail_in = Last ? 0 : static_cast<uInt>(Zeros.size());
            do {
                Z.next_out = Chunk.data();
                Z.avail_out = static_cast<uInt>(Chunk.size());
                deflate(&Z, Last ? Z_FINISH : Z_NO_FLUSH);
                Bomb.insert(Bomb.end(), Chunk.data(), Z.next_out);
            } while (Z.avail_out == 0);
        }
        deflateEnd(&Z);
    }
    ASSERT_LT(Bomb.size(), std::size_t{1} << 20);
    EXPECT_THROW(ReadSwfInfo(Bomb), ELimitError);

    // The limit is exact, for plain and compressed files alike.
    for (const bool Compressed : {false, true}) {
        const std::vector<std::uint8_t> Movie = SampleMovie(Compressed);
        const std::uint32_t Length =
            Movie[4] | (Movie[5] << 8) | (Movie[6] << 16) | (Movie[7] << 24);
        TSwfReadLimits Exact;
        Exact.MaxBodyBytes = Length - 8;
        EXPECT_EQ(ReadSwfInfo(Movie, Exact).FileLength, Length);
        Exact.MaxBodyBytes = Length - 9;
        EXPECT_THROW(ReadSwfInfo(Movie, Exact), ELimitError) << Compressed;
    }
}
