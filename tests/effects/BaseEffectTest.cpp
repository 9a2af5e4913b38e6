#include "EffectTestSupport.h"

using namespace kirotext;
using namespace kirotext::testing;

TEST(FrameCounts, RoundTheExtendedProductHalfToEven) {
    struct Case {
        double FPS;
        double Seconds;
        std::int32_t Frames;
    };
    const std::vector<Case> Cases = {
        {12, 0.125, 2}, {12, 0.375, 4}, {12, 0, 0},   {12, -0.5, -6},
        {25, 0.1, 3},   {25, 0.3, 7},   {25, 0.7, 17}, {25, 0.9, 23},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(::testing::Message() << C.FPS << " fps, " << C.Seconds << " s");
        EffectFixture F(u"x", C.FPS);
        F.Param.InTime = C.Seconds;
        F.Param.HoldTime = C.Seconds;
        F.Param.OutTime = C.Seconds;
        TBaseTextEffect E(F.Param);
        EXPECT_EQ(E.GetFrameCount1(), C.Frames);
        EXPECT_EQ(E.GetFrameCount2(), C.Frames);
        EXPECT_EQ(E.GetFrameCount3(), C.Frames);
    }
}
