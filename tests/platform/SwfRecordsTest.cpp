// Byte fixtures of the SWF records, each written and read back: the writer
// must produce exactly these bytes and the reader must decode them to the
// same values.
#include "swf/SwfRecords.h"
#include "swf/SwfGlyphs.h"
#include "swf/SwfReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <tuple>

using namespace kirotext;
using namespace kirotext::swf;

namespace {

TBytes Hex(const char* Text) {
    TBytes Bytes;
    unsigned V = 0;
    int Digits = 0;
    for (const char* P = Text; *P; ++P) {
        if (!std::isxdigit(static_cast<unsigned char>(*P)))
            continue;
        V = V * 16 + static_cast<unsigned>(std::stoi(std::string(1, *P), nullptr, 16));
        if (++Digits == 2) {
            Bytes.push_back(static_cast<std::uint8_t>(V));
            V = 0;
            Digits = 0;
        }
    }
    return Bytes;
}

template <class W> TBytes Written(W&& Write) {
    TBytes Out;
    Write(Out);
    return Out;
}

// A tag's body, checking the tag is alone in Bytes and has the code.
TBytes BodyOf(const TBytes& Bytes, std::uint16_t Code) {
    TByteReader In(Bytes);
    std::vector<TSwfTag> Tags = ReadTags(In);
    EXPECT_EQ(Tags.size(), 1u);
    EXPECT_EQ(In.Pos(), Bytes.size());
    EXPECT_EQ(Tags.at(0).Code, Code);
    return Tags.at(0).Body;
}

} // namespace

// Fields of every width, from none to 64 bits, across byte borders: the
// bytes of a hand-packed fixture, and the reader gets each field back.
TEST(SwfRecords, BitFieldsPackMostSignificantFirstWithoutGaps) {
    struct TField {
        bool Signed;
        int Bits;
        std::int64_t Value;
    };
    const std::vector<TField> Fields = {
        {false, 1, 1},
        {false, 3, 5},
        {true, 0, 0},
        {true, 7, -3},
        {false, 5, 0x11},
        {true, 31, -1},
        {false, 33, 0x1ABCDEF01},
        {true, 2, 1},
        {false, 64, -0x2LL},
        {false, 13, 0},
        {true, 20, 0x7FFFF},
    };
    const TBytes Bytes = Written([&](TBytes& Out) {
        TBitWriter Bits(Out);
        for (const TField& F : Fields) {
            if (F.Signed)
                Bits.SB(F.Bits, F.Value);
            else
                Bits.UB(F.Bits, static_cast<std::uint64_t>(F.Value));
        }
    });
    // 1 101 1111101 10001, 31 ones, 1ABCDEF01 in 33 bits, 01, 63 ones and a
    // zero, 13 zeros, a zero and 19 ones, then zeros to the byte.
    EXPECT_EQ(Bytes, Hex("DF B1 FF FF FF FF AB CD EF 01 7F FF FF FF FF FF FF FF 80 00 FF FF E0"));
    TByteReader In(Bytes);
    for (const TField& F : Fields) {
        if (F.Signed)
            EXPECT_EQ(In.SB(F.Bits), F.Value) << F.Bits << " signed bits";
        else
            EXPECT_EQ(In.UB(F.Bits), static_cast<std::uint64_t>(F.Value)) << F.Bits << " bits";
    }
}

// The packer of small records against the bit writer: the same bytes for
// fields of every width up to 64 bits, both ends of each width's range and
// values across the 32-bit stores, and the same refusals.
TEST(SwfRecords, BitPackerWritesWhatTheBitWriterWrites) {
    struct TField {
        bool Signed;
        int Bits;
        std::int64_t Value;
    };
    std::vector<TField> Fields;
    for (int N = 0; N <= 64; ++N) {
        const std::uint64_t Top = N == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << N) - 1;
        Fields.push_back({false, N, static_cast<std::int64_t>(Top)});
        Fields.push_back({false, N, 0});
        if (N > 0) {
            const std::int64_t Max = N == 64 ? std::numeric_limits<std::int64_t>::max()
                                             : (std::int64_t{1} << (N - 1)) - 1;
            Fields.push_back({true, N, Max});
            Fields.push_back({true, N, -Max - 1});
            Fields.push_back({true, N, -1});
            Fields.push_back({false, 1, 1}); // shifts what follows off the byte
        }
    }
    for (const std::int64_t V : {(std::int64_t{1} << 30) - 1, -(std::int64_t{1} << 30),
                                 std::int64_t{0x2AAAAAAA}, std::int64_t{-0x15555555}})
        for (int Skew = 0; Skew < 8; ++Skew) {
            Fields.push_back({false, Skew, 0});
            Fields.push_back({true, 31, V});
        }
    auto Put = [](auto& Bits, const TField& F) {
        if (F.Signed)
            Bits.SB(F.Bits, F.Value);
        else
            Bits.UB(F.Bits, static_cast<std::uint64_t>(F.Value));
    };
    // The bytes of Write on each writer; the packer's buffer is checked for
    // nothing written past the end it returns.
    auto Plain = [](auto&& Write) {
        TBytes Out;
        TBitWriter Bits(Out);
        Write(Bits);
        Bits.Align();
        return Out;
    };
    auto Packed = [](std::size_t Room, auto&& Write) {
        TBytes Out(Room + 8, 0xEE);
        TBitPacker Bits(Out.data());
        Write(Bits);
        std::uint8_t* End = Bits.Align();
        EXPECT_TRUE(std::all_of(End, Out.data() + Out.size(), [](int B) { return B == 0xEE; }));
        Out.resize(static_cast<std::size_t>(End - Out.data()));
        return Out;
    };
    // All in one run, across the 32-bit stores at every offset.
    auto All = [&](auto& Bits) {
        for (const TField& F : Fields)
            Put(Bits, F);
    };
    const TBytes Expected = Plain(All);
    EXPECT_EQ(Packed(Expected.size(), All), Expected);
    // Each field behind 0 to 7 bits, closed at once: every number of bits
    // waiting when the run is closed.
    for (const TField& F : Fields)
        for (int Lead = 0; Lead < 8; ++Lead) {
            auto One = [&](auto& Bits) {
                Bits.UB(Lead, (1u << Lead) - 1);
                Put(Bits, F);
            };
            EXPECT_EQ(Packed(10, One), Plain(One)) << F.Bits << " bits behind " << Lead;
        }
    // Fields given a width worked out from their values pack the same.
    EXPECT_EQ(Packed(Expected.size(),
                     [&](TBitPacker& Bits) {
                         for (const TField& F : Fields)
                             if (F.Bits > 32)
                                 Put(Bits, F);
                             else
                                 Bits.Fit(F.Bits, static_cast<std::uint64_t>(F.Value));
                     }),
              Expected);

    // What does not fit is refused with the bit writer's message.
    auto Message = [](auto&& Write) {
        try {
            Write();
        } catch (const Exception& E) {
            return std::string(E.what());
        }
        return std::string("accepted");
    };
    std::uint8_t Room[16];
    TBytes Out;
    for (const TField& F : {TField{true, 4, 8}, TField{true, 4, -9}, TField{false, 3, 8},
                            TField{true, 0, 1}, TField{false, 0, 1}}) {
        SCOPED_TRACE(std::to_string(F.Bits) + " bits, " + std::to_string(F.Value));
        const std::string Refusal = Message([&] {
            TBitWriter W(Out);
            Put(W, F);
        });
        EXPECT_NE(Refusal, "accepted");
        EXPECT_EQ(Message([&] {
                      TBitPacker P(Room);
                      Put(P, F);
                  }),
                  Refusal);
    }
}

// Bytes written through the cursor in pieces, its buffer growing under them
// again and again (and made larger at once in between): every byte is kept
// where it was written, and an offset names the same byte before and after.
TEST(SwfRecords, ByteCursorKeepsWhatWasWrittenAsItGrows) {
    TByteCursor Cursor;
    for (int Round = 0; Round < 2; ++Round) { // a cursor taken from is empty and writes again
        SCOPED_TRACE(Round);
        TBytes Want;
        std::vector<std::size_t> Starts;
        for (std::size_t Piece = 1; Piece <= 64; ++Piece) {
            const std::size_t N = Piece * 7 % 300 + 1;
            if (Piece == 20)
                Cursor.Reserve(Want.size() + 5000);
            // More room than is written, as the writers ask for it.
            std::uint8_t* At = Cursor.Room(N + 16);
            Starts.push_back(Cursor.OffsetOf(At));
            EXPECT_EQ(Starts.back(), Want.size());
            for (std::size_t I = 0; I < N; ++I) {
                const auto Byte = static_cast<std::uint8_t>(Piece * 31 + I);
                *At++ = Byte;
                Want.push_back(Byte);
            }
            Cursor.Advance(At);
            EXPECT_EQ(Cursor.Size(), Want.size());
        }
        const TBytes Got = Cursor.Take();
        EXPECT_EQ(Got, Want);
        EXPECT_EQ(Cursor.Size(), 0u);
    }
}

TEST(SwfRecords, MatrixFixturesWriteAndReadBack) {
    struct TCase {
        const char* Name;
        TSwfMatrix M;
        const char* Bytes;
    };
    const TCase Cases[] = {
        {"identity", {}, "00"},
        {"translate (10 px, 20 px)", {65536, 65536, 0, 0, 200, 400}, "14 64 32 00"},
        {"scale 1.5, rotate 30",
         {85134, 85134, 49152, -49152, 0, 0},
         "C9 4C 8E 53 23 B1 60 00 50 00 00"},
        {"rotate 90", {0, 0, 65536, -65536, 0, 0}, "84 C9 00 00 C0 00 00"},
        {"scale 0 at (-10 px, 5 px)", {0, 0, 0, 0, -200, 100}, "84 26 70 64"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        const TBytes Bytes = Written([&](TBytes& Out) { WriteMatrix(Out, C.M); });
        EXPECT_EQ(Bytes, Hex(C.Bytes));
        TByteReader In(Bytes);
        EXPECT_EQ(ReadMatrix(In), C.M);
        EXPECT_EQ(In.Pos(), Bytes.size());
    }
    // Asymmetric extremes: each part takes the bits of its widest value only,
    // up to the 31 a 5-bit width allows.
    constexpr std::int32_t kMax = (1 << 30) - 1, kMin = -(1 << 30);
    struct TSized {
        const char* Name;
        TSwfMatrix M;
        std::size_t Bytes;
    };
    const TSized Sized[] = {
        {"only scale x, tiny", {1, 65536, 0, 0, 0, 0}, 6},       // 1+5+2*18+1+5 bits
        {"only skew, -1/65536", {65536, 65536, -1, 0, 0, 0}, 2}, // 1+1+5+2*1+5
        {"zero x, y -1 twip", {65536, 65536, 0, 0, 0, -1}, 2},   // 1+1+5+2*1
        {"translation at both 31-bit ends", {65536, 65536, 0, 0, kMax, kMin}, 9}, // 1+1+5+2*31
        {"scale at both 31-bit ends", {kMin, kMax, 0, 0, 0, 0}, 10},              // 1+5+2*31+1+5
    };
    for (const TSized& C : Sized) {
        SCOPED_TRACE(C.Name);
        const TBytes Bytes = Written([&](TBytes& Out) { WriteMatrix(Out, C.M); });
        EXPECT_EQ(Bytes.size(), C.Bytes);
        TByteReader In(Bytes);
        EXPECT_EQ(ReadMatrix(In), C.M);
    }
    for (const TSwfMatrix& M : {TSwfMatrix{65536, 65536, 0, 0, kMax + 1, 0},
                                TSwfMatrix{65536, 65536, 0, kMin - 1, 0, 0}}) {
        TBytes Out;
        EXPECT_THROW(WriteMatrix(Out, M), Exception);
    }
}

TEST(SwfRecords, ColorTransformFixturesKeepFlagAndValueOrder) {
    using T4 = std::array<std::int32_t, 4>;
    struct TCase {
        const char* Name;
        TSwfColorTransform Cx;
        const char* Bytes;
    };
    const TCase Cases[] = {
        {"identity", {}, "00"},
        {"mult only, alpha 128", {T4{256, 256, 256, 128}, std::nullopt}, "69 00 40 10 02 00"},
        {"add only", {std::nullopt, T4{10, -20, 30, 0}}, "98 AB 1E 00"},
        {"mult and add",
         {T4{256, 128, 256, 256}, T4{0, 0, 0, -255}},
         "E9 00 20 10 04 00 00 00 00 0C 04"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        const TBytes Bytes = Written([&](TBytes& Out) { WriteColorTransformWithAlpha(Out, C.Cx); });
        EXPECT_EQ(Bytes, Hex(C.Bytes));
        TByteReader In(Bytes);
        EXPECT_EQ(ReadColorTransformWithAlpha(In), C.Cx);
    }
    TBytes Out;
    EXPECT_THROW(WriteColorTransformWithAlpha(Out, {T4{16384, 256, 256, 256}, std::nullopt}),
                 Exception);
}

TEST(SwfRecords, PlaceObject2FixturesWriteAndReadBack) {
    using T4 = std::array<std::int32_t, 4>;
    const TSwfMatrix At10x20{65536, 65536, 0, 0, 200, 400};
    struct TCase {
        const char* Name;
        TSwfPlaceObject2 P;
        const char* Bytes;
    };
    const TCase Cases[] = {
        {"new placement",
         {1, TSwfPlace{3}, At10x20, std::nullopt, std::nullopt},
         "89 06 06 01 00 03 00 14 64 32 00"},
        {"new placement with alpha",
         {1, TSwfPlace{3}, At10x20, TSwfColorTransform{T4{256, 256, 256, 128}, std::nullopt},
          std::nullopt},
         "8F 06 0E 01 00 03 00 14 64 32 00 69 00 40 10 02 00"},
        {"modify to alpha 0",
         {1, TSwfModify{}, std::nullopt, TSwfColorTransform{T4{256, 256, 256, 0}, std::nullopt},
          std::nullopt},
         "89 06 09 01 00 69 00 40 10 00 00"},
        {"mask with clip depth",
         {1, TSwfPlace{5}, TSwfMatrix{}, std::nullopt, 2},
         "88 06 46 01 00 05 00 00 02 00"},
        {"replace",
         {1, TSwfReplace{4}, At10x20, std::nullopt, std::nullopt},
         "89 06 07 01 00 04 00 14 64 32 00"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        const TBytes Bytes = Written([&](TBytes& Out) { WritePlaceObject2(Out, C.P); });
        EXPECT_EQ(Bytes, Hex(C.Bytes));
        EXPECT_EQ(ReadPlaceObject2(BodyOf(Bytes, tagPlaceObject2)), C.P);
    }
    // Neither a character nor a move: no placement at all.
    EXPECT_THROW(ReadPlaceObject2(Hex("04 01 00 00")), Exception);
    EXPECT_EQ(Written([](TBytes& Out) { WriteRemoveObject2(Out, 1); }), Hex("02 07 01 00"));
    EXPECT_EQ(Written([](TBytes& Out) { WriteDoActionStop(Out); }), Hex("02 03 07 00"));
}

// A timeline's placements put straight into a buffer: the bytes of the
// record WritePlaceObject2 writes for the same placement, within the room
// the writer asks for, the id left at the place it names.
TEST(SwfRecords, TimelinePlacementsAreTheRecordsWritten) {
    constexpr std::int32_t kMax = (1 << 30) - 1, kMin = -(1 << 30);
    std::vector<std::optional<TSwfMatrix>> Matrices = {
        std::nullopt,
        TSwfMatrix{},
        TSwfMatrix{65536, 65536, 0, 0, 200, -400},
        TSwfMatrix{52428, 52428, 0, 0, 0, 0},
        TSwfMatrix{0, 0, 65536, -65536, 0, 0},
        TSwfMatrix{85134, 85134, 49152, -49152, -1, 1},
        TSwfMatrix{65536, 65536, 0, 7, 3, 3}, // one rotation value alone
        TSwfMatrix{70000, 65536, -7, 0, 0, 0},
        TSwfMatrix{kMin, kMax, kMax, kMin, kMax, kMin}, // the largest matrix
    };
    // Unturned matrices of every scale and translation width around where
    // their parts stop fitting one 64-bit word each (28 bits of scale, 26 of
    // translation), the widest value positive or negative, with and without
    // a scale part.
    const auto Widest = [](int Bits, bool Negative) {
        return Negative ? -(std::int32_t{1} << (Bits - 1)) : (std::int32_t{1} << (Bits - 1)) - 1;
    };
    for (const int ScaleBits : {0, 1, 2, 17, 27, 28, 29, 31})
        for (const int MoveBits : {0, 1, 2, 15, 25, 26, 27, 31})
            for (const bool Negative : {false, true}) {
                TSwfMatrix M;
                if (ScaleBits > 0) { // 0: no scale part
                    M.ScaleX = ScaleBits == 1 ? (Negative ? -1 : 0) : Widest(ScaleBits, Negative);
                    M.ScaleY = Negative ? 3 : -3;
                    if (ScaleBits <= 2)
                        M.ScaleY = 0;
                }
                if (MoveBits > 0) {
                    M.TranslateX = Negative && MoveBits > 2 ? 1 : 0;
                    M.TranslateY = MoveBits == 1 ? -1 : Widest(MoveBits, Negative);
                }
                Matrices.emplace_back(M);
            }
    // None, the identity (no terms), multipliers of 10 bits and wider ones.
    const std::optional<std::int32_t> Alphas[] = {std::nullopt, 256, 0,   1,    129,   255,
                                                  -512,         511, 512, -513, 16383, -16384};
    for (const bool New : {true, false})
        for (const std::uint16_t Depth : {std::uint16_t{1}, std::uint16_t{0xFFFF}})
            for (const std::optional<TSwfMatrix>& M : Matrices)
                for (const std::optional<std::int32_t>& A : Alphas) {
                    SCOPED_TRACE(::testing::Message()
                                 << (New ? "new" : "modify") << " at " << Depth << ", matrix "
                                 << (M ? "given" : "none") << " " << (M ? M->ScaleX : 0) << " "
                                 << (M ? M->ScaleY : 0) << " " << (M ? M->RotateSkew0 : 0) << " "
                                 << (M ? M->TranslateX : 0) << " " << (M ? M->TranslateY : 0)
                                 << ", alpha " << A.value_or(-1));
                    std::optional<TSwfColorTransform> Cx;
                    if (A)
                        Cx =
                            *A == 256
                                ? TSwfColorTransform{}
                                : TSwfColorTransform{std::array<std::int32_t, 4>{256, 256, 256, *A},
                                                     std::nullopt};
                    const TSwfPlaceObject2 P{
                        Depth, New ? TSwfPlacement{TSwfPlace{0}} : TSwfPlacement{TSwfModify{}}, M,
                        Cx, std::nullopt};
                    const TBytes Want = Written([&](TBytes& Out) { WritePlaceObject2(Out, P); });
                    // On the heap, exactly the room asked for: a sanitizer sees
                    // any byte put beyond it.
                    TBytes Room(kMaxTimelinePlacement, 0xAA);
                    const std::uint8_t* End = PutTimelinePlacement(
                        Room.data(), Depth, New, M ? &*M : nullptr, A ? &*A : nullptr);
                    ASSERT_LE(End, Room.data() + Room.size());
                    EXPECT_EQ(TBytes(Room.cbegin(), Room.cbegin() + (End - Room.data())), Want);
                    if (New) {
                        TBytes Fresh;
                        EXPECT_EQ(WritePlaceObject2(Fresh, P), std::optional<std::size_t>(5));
                    }
                }
}

TEST(SwfRecords, RectsAndTagHeaders) {
    EXPECT_EQ(Written([](TBytes& Out) { WriteRect(Out, {-20, 20, -20, 20}); }), Hex("35 8A 58 A0"));
    EXPECT_EQ(Written([](TBytes& Out) {
                  WriteRect(Out, {0, 11000, 0, 8000});
              }),
              Hex("78 00 05 5F 00 00 0F A0 00"));
    EXPECT_EQ(Written([](TBytes& Out) { WriteRect(Out, {}); }), Hex("08 00"));
    // 62 bytes fit the short header; 63 is the escape and needs the long one.
    for (std::size_t Length : {0u, 62u, 63u, 100u}) {
        SCOPED_TRACE(Length);
        const TBytes Bytes =
            Written([&](TBytes& Out) { WriteTag(Out, tagPlaceObject2, TBytes(Length, 0xAB)); });
        EXPECT_EQ(Bytes.size(), Length + (Length < 63 ? 2 : 6));
        EXPECT_EQ(BodyOf(Bytes, tagPlaceObject2), TBytes(Length, 0xAB));
    }
    const TBytes Long = Written([](TBytes& Out) { WriteTag(Out, tagPlaceObject2, TBytes(63, 0)); });
    EXPECT_EQ(TBytes(Long.begin(), Long.begin() + 6), Hex("BF 06 3F 00 00 00"));
}

TEST(SwfRecords, DefineSpriteFixture) {
    const TBytes Control = Written([](TBytes& Out) {
        WritePlaceObject2(Out, {1, TSwfPlace{1}, TSwfMatrix{}, std::nullopt, std::nullopt});
        WriteShowFrame(Out);
    });
    const TBytes Bytes = Written([&](TBytes& Out) { WriteDefineSprite(Out, 2, 1, Control); });
    EXPECT_EQ(Bytes, Hex("D0 09 02 00 01 00 86 06 06 01 00 01 00 00 40 00 00 00"));
    const TSwfDefineSprite S = ReadDefineSprite(BodyOf(Bytes, tagDefineSprite));
    EXPECT_EQ(S.SpriteId, 2);
    EXPECT_EQ(S.FrameCount, 1);
    ASSERT_EQ(S.ControlTags.size(), 3u);
    EXPECT_EQ(S.ControlTags[2].Code, tagEnd);

    // A body that reaches 63 bytes takes the long header, the length moved in
    // ahead of it, behind what Out already held.
    for (const std::size_t Frames : {28u, 29u, 40u}) {
        SCOPED_TRACE(Frames);
        TBytes Many;
        WriteShowFrames(Many, Frames);
        TBytes Out = {0x12, 0x34};
        WriteDefineSprite(Out, 7, static_cast<std::uint16_t>(Frames), Many);
        const std::size_t Body = 2 + 2 + 2 * Frames + 2;
        ASSERT_EQ(Out.size(), 2 + Body + (Body < 63 ? 2 : 6));
        EXPECT_EQ(TBytes(Out.begin(), Out.begin() + 2), Hex("12 34"));
        const TBytes Tag(Out.begin() + 2, Out.end());
        if (Body >= 63) {
            EXPECT_EQ(TBytes(Tag.begin(), Tag.begin() + 6),
                      TBytes({0xFF, 0x09, static_cast<std::uint8_t>(Body), 0, 0, 0}));
        }
        const TSwfDefineSprite Read = ReadDefineSprite(BodyOf(Tag, tagDefineSprite));
        EXPECT_EQ(Read.SpriteId, 7);
        ASSERT_EQ(Read.ControlTags.size(), Frames + 1);
        EXPECT_EQ(Read.ControlTags[Frames - 1].Code, tagShowFrame);
        EXPECT_EQ(Read.ControlTags[Frames].Code, tagEnd);
    }
}

TEST(SwfRecords, FontAndTextFixtures) {
    // Font 2 "Demo": one glyph 'I', a 3000 x 14000 bar on the baseline.
    TShapeBuilder Glyph(0);
    Glyph.MoveTo(2000, -14000);
    Glyph.LineTo(5000, -14000);
    Glyph.LineTo(5000, 0);
    Glyph.LineTo(2000, 0);
    Glyph.LineTo(2000, -14000);
    TSwfDefineFont3 F;
    F.FontId = 2;
    F.FontName = "Demo";
    F.GlyphShapes = {WriteShape(Glyph.Records())};
    F.CodeTable = {'I'};
    F.Ascent = 18000;
    F.Descent = 4000;
    F.AdvanceTable = {7000};
    const TBytes FontBytes = Written([&](TBytes& Out) { WriteDefineFont3(Out, F); });
    EXPECT_EQ(FontBytes, Hex("EF 12 02 00 84 01 04 44 65 6D 6F 01 00 04 00 16 00 10 0D E1 F4 24 A8"
                             "7B 17 71 EA DA C3 B2 89 1E B2 54 00 49 00 50 46 A0 0F 00 00 58 1B"
                             "08 00 00 00"));
    const TSwfDefineFont3 R = ReadDefineFont3(BodyOf(FontBytes, tagDefineFont3));
    EXPECT_EQ(R.FontName, "Demo");
    EXPECT_EQ(R.CodeTable, F.CodeTable);
    EXPECT_EQ(R.AdvanceTable, F.AdvanceTable);
    EXPECT_EQ(ReadShape(R.GlyphShapes.at(0)), Glyph.Records());

    // "I" at 24 px centred on x = 0 with its top at 0.
    TSwfDefineText2 T;
    T.CharacterId = 3;
    T.TextBounds = {-82, 82, 0, 516};
    TSwfTextRecord Rec;
    Rec.FontId = 2;
    Rec.TextColor = TSwfRGBA{0, 0, 0, 255};
    Rec.XOffset = -82;
    Rec.YOffset = 422;
    Rec.TextHeight = 480;
    Rec.GlyphEntries = {{0, 164}};
    T.TextRecords = {Rec};
    const TBytes TextBytes = Written([&](TBytes& Out) { WriteDefineText2(Out, T); });
    EXPECT_EQ(TextBytes, Hex("5D 08 03 00 5F AE 0A 40 01 02 00 00 01 09 8F 02 00 00 00 00 FF AE FF"
                             "A6 01 E0 01 01 29 00 00"));
    const TSwfDefineText2 RT = ReadDefineText2(BodyOf(TextBytes, tagDefineText2));
    EXPECT_EQ(RT.TextBounds, T.TextBounds);
    ASSERT_EQ(RT.TextRecords.size(), 1u);
    EXPECT_EQ(RT.TextRecords[0].XOffset, Rec.XOffset);
    EXPECT_EQ(RT.TextRecords[0].YOffset, Rec.YOffset);
    EXPECT_EQ(RT.TextRecords[0].TextHeight, 480);
    EXPECT_EQ(RT.TextRecords[0].GlyphEntries, Rec.GlyphEntries);
}

// Offsets stay 16-bit while the code table offset fits (2 (N + 1) + shape
// bytes <= 65535); one byte more and every offset is 32-bit (flag 0x08).
TEST(SwfRecords, FontOffsetsWidenOnlyWhenTheyMust) {
    struct TCase {
        std::size_t FirstGlyphBytes;
        bool Wide;
    };
    // Two glyphs, the second the empty SHAPE "10 00": 6 + first + 2 bytes.
    for (const TCase& C : {TCase{65527, false}, TCase{65528, true}}) {
        SCOPED_TRACE(C.FirstGlyphBytes);
        TSwfDefineFont3 F;
        F.FontId = 7;
        F.FontName = "W";
        TBytes Big(C.FirstGlyphBytes, 0);
        Big[0] = 0x10;
        F.GlyphShapes = {Big, WriteShape({})};
        F.CodeTable = {'a', 'b'};
        F.AdvanceTable = {100, 200};
        const TBytes Bytes = Written([&](TBytes& Out) { WriteDefineFont3(Out, F); });
        const TBytes Body = BodyOf(Bytes, tagDefineFont3);
        EXPECT_EQ(Body.at(2), C.Wide ? 0x8C : 0x84);
        const std::size_t Table = 2 + 1 + 1 + 1 + 1 + 2; // id, flags, language, name, count
        const std::size_t Unit = C.Wide ? 4 : 2;
        TByteReader In(Body.data() + Table, Body.size() - Table);
        std::vector<std::uint32_t> Offsets;
        for (int I = 0; I < 3; ++I)
            Offsets.push_back(C.Wide ? In.UI32() : In.UI16());
        EXPECT_EQ(Offsets, (std::vector<std::uint32_t>{
                               static_cast<std::uint32_t>(3 * Unit),
                               static_cast<std::uint32_t>(3 * Unit + C.FirstGlyphBytes),
                               static_cast<std::uint32_t>(3 * Unit + C.FirstGlyphBytes + 2)}));
        const TSwfDefineFont3 R = ReadDefineFont3(Body);
        EXPECT_EQ(R.GlyphShapes, F.GlyphShapes);
        EXPECT_EQ(R.CodeTable, F.CodeTable);
        EXPECT_EQ(R.AdvanceTable, F.AdvanceTable);
    }
}

TEST(SwfRecords, ShapeBuilderSplitsLongEdgesAndSkipsEmptyOnes) {
    TShapeBuilder B(1);
    B.MoveTo(0, 0);
    B.LineTo(0, 0);       // nothing
    B.LineTo(200001, 0);  // four pieces of at most 65535
    B.LineTo(200001, -7); // one short piece
    const auto& R = B.Records();
    ASSERT_EQ(R.size(), 6u);
    EXPECT_EQ(R[0].FillStyle1, 1u);
    std::int64_t X = 0;
    for (std::size_t I = 1; I <= 4; ++I) {
        EXPECT_LE(std::abs(R[I].DX), 65535);
        X += R[I].DX;
    }
    EXPECT_EQ(X, 200001);
    EXPECT_EQ(R[5].DY, -7);
    // Round trip through the bit run, in a shape of one fill.
    TSwfDefineShape3 S{1, {0, 200001, -7, 0}, {TSwfRGBA{1, 2, 3, 4}}, R};
    const TBytes Bytes = Written([&](TBytes& Out) { WriteDefineShape3(Out, S); });
    const TSwfDefineShape3 Back = ReadDefineShape3(BodyOf(Bytes, tagDefineShape3));
    EXPECT_EQ(Back.Records, R);
    EXPECT_EQ(Back.FillStyles.at(0), (TSwfRGBA{1, 2, 3, 4}));
}

// Shape records of every kind and width, packed straight into room set aside
// for the largest: the bytes of a plain writer putting each field in turn
// (with the least width each value needs), behind what Out held before, and
// the reader gets each record back. A refused record leaves Out as it was.
TEST(SwfRecords, ShapeRecordsPackAsFieldsWrittenInTurn) {
    using K = TSwfShapeRecord::TKind;
    auto Move = [](std::int32_t X, std::int32_t Y, std::optional<std::uint32_t> F0,
                   std::optional<std::uint32_t> F1) {
        return TSwfShapeRecord{
            .HasMoveTo = true, .MoveX = X, .MoveY = Y, .FillStyle0 = F0, .FillStyle1 = F1};
    };
    auto Edge = [](K Kind, std::int32_t DX, std::int32_t DY, std::int32_t AX = 0,
                   std::int32_t AY = 0) {
        TSwfShapeRecord R;
        R.Kind = Kind;
        std::tie(R.DX, R.DY, R.AX, R.AY) = std::tie(DX, DY, AX, AY);
        return R;
    };
    // Every width of moves (1 to 31 bits), edges and curves (2 to 17 bits),
    // both signs; fill styles alone, both, and at the widest index.
    std::vector<TSwfShapeRecord> Records = {Move(0, 0, 1, std::nullopt)};
    for (int N = 1; N <= 31; ++N) {
        const std::int32_t Top = static_cast<std::int32_t>((std::int64_t{1} << (N - 1)) - 1);
        Records.push_back(Move(Top, -Top - 1, std::nullopt, std::nullopt));
        Records.push_back(Move(-1, Top, N % 2 ? std::optional<std::uint32_t>(3) : std::nullopt,
                               std::uint32_t{2}));
    }
    TSwfShapeRecord FillsOnly;
    FillsOnly.FillStyle0 = 0;
    FillsOnly.FillStyle1 = 0x7FFF;
    Records.push_back(FillsOnly);
    for (int N = 2; N <= 17; ++N) {
        const std::int32_t Top = (1 << (N - 1)) - 1;
        for (std::int32_t V : {Top, -Top - 1}) {
            Records.push_back(Edge(K::StraightEdge, V, 0));
            Records.push_back(Edge(K::StraightEdge, 0, V));
            Records.push_back(Edge(K::StraightEdge, V, -1));
            Records.push_back(Edge(K::StraightEdge, 1, V));
            Records.push_back(Edge(K::CurvedEdge, V, 0, 0, 0));
            Records.push_back(Edge(K::CurvedEdge, 1, -1, 0, V));
        }
    }
    auto Plain = [](const std::vector<TSwfShapeRecord>& Rs, int FillBits) {
        TBytes Out;
        TBitWriter Bits(Out);
        for (const TSwfShapeRecord& R : Rs) {
            if (R.Kind == K::StyleChange) {
                Bits.Flag(false);
                Bits.Flag(false); // new styles
                Bits.Flag(false); // line style
                Bits.Flag(R.FillStyle1.has_value());
                Bits.Flag(R.FillStyle0.has_value());
                Bits.Flag(R.HasMoveTo);
                if (R.HasMoveTo) {
                    const int N = std::max({1, SBits(R.MoveX), SBits(R.MoveY)});
                    Bits.UB(5, static_cast<std::uint64_t>(N));
                    Bits.SB(N, R.MoveX);
                    Bits.SB(N, R.MoveY);
                }
                if (R.FillStyle0)
                    Bits.UB(FillBits, *R.FillStyle0);
                if (R.FillStyle1)
                    Bits.UB(FillBits, *R.FillStyle1);
                continue;
            }
            const int N = std::max({2, SBits(R.DX), SBits(R.DY), SBits(R.AX), SBits(R.AY)});
            Bits.Flag(true);
            Bits.Flag(R.Kind == K::StraightEdge);
            Bits.UB(4, static_cast<std::uint64_t>(N - 2));
            if (R.Kind == K::CurvedEdge) {
                for (std::int32_t V : {R.DX, R.DY, R.AX, R.AY})
                    Bits.SB(N, V);
            } else if (R.DX != 0 && R.DY != 0) {
                Bits.Flag(true);
                Bits.SB(N, R.DX);
                Bits.SB(N, R.DY);
            } else {
                Bits.Flag(false);
                Bits.Flag(R.DX == 0);
                Bits.SB(N, R.DX == 0 ? R.DY : R.DX);
            }
        }
        Bits.UB(6, 0);
        Bits.Align();
        return Out;
    };
    const TBytes Before = Hex("AB CD");
    // The whole run, and each record alone (every record at the start of a run).
    std::vector<std::vector<TSwfShapeRecord>> Runs = {Records, {}};
    for (const TSwfShapeRecord& R : Records)
        Runs.push_back({R});
    for (const auto& Run : Runs) {
        SCOPED_TRACE(Run.size());
        TBytes Out = Before;
        WriteShapeRecords(Out, Run, 15);
        TBytes Expected = Before;
        PutBytes(Expected, Plain(Run, 15));
        ASSERT_EQ(Out, Expected);
        TByteReader In(Out.data() + Before.size(), Out.size() - Before.size());
        EXPECT_EQ(ReadShapeRecords(In, 15, 0), Run);
        EXPECT_EQ(In.Pos(), Out.size() - Before.size());
    }

    // Refused: values wider than their fields, a change of nothing, more
    // fill bits than the count holds.
    struct TRefused {
        std::vector<TSwfShapeRecord> Run;
        int FillBits;
    };
    const TRefused Refused[] = {
        {{Move(0, 0, 1, std::nullopt), Edge(K::StraightEdge, 65536, 0)}, 1},
        {{Edge(K::StraightEdge, 3, 4), Edge(K::CurvedEdge, 0, 0, -65537, 0)}, 1},
        {{Move(std::numeric_limits<std::int32_t>::min(), 0, std::nullopt, std::nullopt)}, 1},
        {{Move(5, 5, std::nullopt, std::nullopt), TSwfShapeRecord{}}, 1},
        {{Move(0, 0, 2, std::nullopt)}, 1},
        {{Move(0, 0, 1, std::nullopt)}, 16},
    };
    for (const TRefused& R : Refused) {
        TBytes Out = Before;
        EXPECT_THROW(WriteShapeRecords(Out, R.Run, R.FillBits), Exception);
        EXPECT_EQ(Out, Before);
    }
}

// Glyph entries of every width of index and advance (1 to 32 bits), in
// records of one to 255 entries, packed straight into their room: the reader
// gets every entry back and finds the records end where the tag does. A text
// that is refused leaves Out as it was.
TEST(SwfRecords, TextGlyphEntriesPackAtEveryWidth) {
    for (int Bits = 1; Bits <= 32; ++Bits) {
        SCOPED_TRACE(Bits);
        const auto TopIndex = static_cast<std::uint32_t>((std::uint64_t{1} << Bits) - 1);
        const auto TopAdvance = static_cast<std::int32_t>((std::int64_t{1} << (Bits - 1)) - 1);
        TSwfDefineText2 T;
        T.CharacterId = 9;
        T.TextBounds = {-10, 10, -20, 20};
        for (std::size_t Count : {std::size_t{1}, std::size_t{7}, std::size_t{255}}) {
            TSwfTextRecord R;
            if (T.TextRecords.empty()) {
                R.FontId = 1;
                R.TextHeight = 640;
            }
            for (std::size_t I = 0; I < Count; ++I)
                R.GlyphEntries.push_back(
                    {I % 2 ? TopIndex : static_cast<std::uint32_t>(I % 3),
                     I % 3 == 0 ? -TopAdvance - 1 : static_cast<std::int32_t>(I % 5) - 2});
            T.TextRecords.push_back(R);
        }
        TBytes Out = Hex("01");
        WriteDefineText2(Out, T);
        const TBytes Tag(Out.begin() + 1, Out.end());
        const TSwfDefineText2 Back = ReadDefineText2(BodyOf(Tag, tagDefineText2));
        ASSERT_EQ(Back.TextRecords.size(), T.TextRecords.size());
        for (std::size_t I = 0; I < T.TextRecords.size(); ++I)
            EXPECT_EQ(Back.TextRecords[I].GlyphEntries, T.TextRecords[I].GlyphEntries);
    }
    TSwfDefineText2 Long;
    Long.TextRecords.resize(2);
    Long.TextRecords[1].GlyphEntries.resize(256);
    TBytes Out = Hex("01 02");
    EXPECT_THROW(WriteDefineText2(Out, Long), Exception);
    EXPECT_EQ(Out, Hex("01 02"));
}

// A cubic outline (as CFF fonts have) becomes quadratics that stay within a
// few em units of the cubic and end exactly on its end point.
TEST(SwfRecords, CubicGlyphOutlinesBecomeCloseQuadratics) {
    using K = TOutlineSegment::TKind;
    // upem 2048: one font unit is 10 em units; a wide S-curve.
    const std::vector<TOutlineSegment> Outline = {
        {K::Move, 0, 0, 0, 0, 0, 0},
        {K::Cubic, 0, 1500, 2000, -500, 2000, 1000},
        {K::Line, 0, 0, 0, 0, 0, 0},
    };
    const auto Records = GlyphRecords(Outline, 2048, 2000, {});
    ASSERT_GT(Records.size(), 3u);
    const double S = 10.0; // 20480 / 2048
    auto Cubic = [&](double T, int Axis) {
        const double P[4][2] = {{0, 0}, {0, 1500}, {2000, -500}, {2000, 1000}};
        const double U = 1 - T;
        const double V = U * U * U * P[0][Axis] + 3 * U * U * T * P[1][Axis] +
                         3 * U * T * T * P[2][Axis] + T * T * T * P[3][Axis];
        return Axis == 0 ? V * S : -V * S;
    };
    double X = 0, Y = 0, MaxError = 0;
    std::size_t Curves = 0;
    for (const TSwfShapeRecord& R : Records) {
        if (R.Kind != TSwfShapeRecord::TKind::CurvedEdge) {
            X += R.DX;
            Y += R.DY;
            continue;
        }
        ++Curves;
        const double CX = X + R.DX, CY = Y + R.DY, EX = CX + R.AX, EY = CY + R.AY;
        for (double T = 0; T <= 1; T += 0.125) {
            const double QX = (1 - T) * (1 - T) * X + 2 * (1 - T) * T * CX + T * T * EX;
            const double QY = (1 - T) * (1 - T) * Y + 2 * (1 - T) * T * CY + T * T * EY;
            double Best = 1e300;
            for (double U = 0; U <= 1; U += 1.0 / 4096)
                Best = std::min(Best, std::hypot(Cubic(U, 0) - QX, Cubic(U, 1) - QY));
            MaxError = std::max(MaxError, Best);
        }
        X = EX;
        Y = EY;
    }
    EXPECT_GT(Curves, 1u);
    EXPECT_LT(MaxError, 12.0); // tolerance 10 em units, plus rounding
    EXPECT_EQ(X, 0);           // the closing line returns to the start
    EXPECT_EQ(Y, 0);
}
