#include "swf/SwfActions.h"

#include <gtest/gtest.h>

#include <set>

using namespace kirotext::swf;

// The stop-all action is well formed: the actions walk to the end flag, the
// function's length covers its body exactly, and every branch lands on an
// action of that body.
TEST(SwfActions, StopAllIsWellFormedByteCode) {
    const TBytes Code = StopAllActions();
    ASSERT_FALSE(Code.empty());
    EXPECT_EQ(Code.back(), 0x00);
    ASSERT_EQ(Code[0], 0x9B); // DefineFunction
    const std::size_t DefineLength = Code[1] | (Code[2] << 8);
    const std::size_t BodyStart = 3 + DefineLength;
    const std::size_t BodyLength = Code[BodyStart - 2] | (Code[BodyStart - 1] << 8);
    const std::size_t BodyEnd = BodyStart + BodyLength;
    const std::string Name(reinterpret_cast<const char*>(&Code[3]));
    EXPECT_EQ(Name, "kirotextStopAll");

    std::set<std::size_t> Starts;
    std::vector<std::pair<std::size_t, std::size_t>> Branches; // action start, target
    std::size_t At = BodyStart;
    while (At < Code.size() - 1) {
        Starts.insert(At);
        const std::uint8_t Op = Code[At];
        const std::size_t Length = Op < 0x80 ? 1 : 3 + (Code[At + 1] | (Code[At + 2] << 8));
        if (Op == 0x99 || Op == 0x9D) {
            const auto Offset = static_cast<std::int16_t>(Code[At + 3] | (Code[At + 4] << 8));
            Branches.emplace_back(At, At + 5 + Offset);
        }
        At += Length;
    }
    EXPECT_EQ(At, Code.size() - 1);     // the walk ends on the end flag
    EXPECT_TRUE(Starts.count(BodyEnd)); // the body ends on an action boundary
    ASSERT_EQ(Branches.size(), 4u);     // three ifs and the loop's jump
    for (const auto& [From, To] : Branches) {
        EXPECT_GE(To, BodyStart);
        EXPECT_LE(To, BodyEnd);
        EXPECT_TRUE(Starts.count(To)) << "branch at " << From << " lands inside an action";
        EXPECT_LT(From, BodyEnd);
    }
}
