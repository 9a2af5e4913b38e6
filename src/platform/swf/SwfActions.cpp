/*
 * Builds the AVM1 byte code that stops one timeline, or a timeline with all the clips below it,
 * and hands each out as a bare body or a whole tag. A small assembler appends actions to a buffer,
 * remembers labels and branches by byte position, and fills in the branch offsets when its bytes
 * are taken. The stop-all body joins three runs: the function's header, its code, and the call
 * that starts it. Each result is built on first request and kept in a function-local static, so
 * callers share it by reference.
 */
#include "SwfActions.h"

#include "SwfRecords.h"

#include <map>
#include <string>
#include <variant>

namespace kirotext::swf {

namespace {

// Codes from 0x80 up carry a 16-bit length and data, lower ones are a single byte; this decides
// which Op overload a code needs.
enum TAction : std::uint8_t {
    actEnd = 0x00,
    actStop = 0x07,
    actNot = 0x12,
    actPop = 0x17,
    actGetVariable = 0x1C,
    actDefineLocal = 0x3C,
    actCallFunction = 0x3D,
    actTypeOf = 0x44,
    actEquals2 = 0x49,
    actGetMember = 0x4E,
    actCallMethod = 0x52,
    actEnumerate2 = 0x55,
    actStoreRegister = 0x87,
    actPush = 0x96,
    actJump = 0x99,
    actDefineFunction = 0x9B,
    actIf = 0x9D,
};

struct TNull {};
struct TRegister {
    std::uint8_t Number;
};
using TPushValue = std::variant<std::string, std::int32_t, TNull, TRegister>;

void PutString(TBytes& Out, const std::string& S) {
    Out.insert(Out.end(), S.begin(), S.end());
    Out.push_back(0);
}

// A small assembler: actions in order, with named labels for the branches
// (whose offsets count from the end of the branch action).
class TAssembler {
public:
    TAssembler& Op(TAction Code) {
        FCode.push_back(Code);
        return *this;
    }
    TAssembler& Op(TAction Code, const TBytes& Data) {
        FCode.push_back(Code);
        PutUI16(FCode, CheckUI16(static_cast<std::int64_t>(Data.size()), "action length"));
        FCode.insert(FCode.end(), Data.begin(), Data.end());
        return *this;
    }
    // One push action carries all the values, each a type byte and its payload; the last ends on
    // top of the stack.
    TAssembler& Push(std::initializer_list<TPushValue> Values) {
        TBytes Data;
        for (const TPushValue& V : Values) {
            if (auto* S = std::get_if<std::string>(&V)) {
                Data.push_back(0);
                PutString(Data, *S);
            } else if (auto* I = std::get_if<std::int32_t>(&V)) {
                Data.push_back(7);
                for (int K = 0; K < 4; ++K)
                    Data.push_back(
                        static_cast<std::uint8_t>(static_cast<std::uint32_t>(*I) >> (8 * K)));
            } else if (std::holds_alternative<TNull>(V)) {
                Data.push_back(2);
            } else {
                Data.push_back(4);
                Data.push_back(std::get<TRegister>(V).Number);
            }
        }
        return Op(actPush, Data);
    }
    TAssembler& Label(const std::string& Name) {
        FLabels[Name] = FCode.size();
        return *this;
    }
    // Writes a zero offset for Bytes to fill in, so the target label may be set later.
    TAssembler& Branch(TAction Code, const std::string& Target) {
        FBranches.emplace_back(FCode.size(), Target);
        return Op(Code, {0, 0});
    }
    TBytes Bytes() const {
        TBytes Out = FCode;
        for (const auto& [At, Target] : FBranches) {
            // A branch takes 5 bytes: code, length, offset. The first jump back to "next" starts
            // at 89 and the label stands at 33, so the offset is 33 - 94 = -61, stored as C3 FF.
            const std::int64_t Offset =
                static_cast<std::int64_t>(FLabels.at(Target)) - static_cast<std::int64_t>(At + 5);
            const auto Value = static_cast<std::uint16_t>(CheckSI16(Offset, "branch offset"));
            Out[At + 3] = static_cast<std::uint8_t>(Value & 0xFF);
            Out[At + 4] = static_cast<std::uint8_t>(Value >> 8);
        }
        return Out;
    }

private:
    TBytes FCode;
    std::map<std::string, std::size_t> FLabels;
    std::vector<std::pair<std::size_t, std::string>> FBranches;
};

const std::string kFunction = "kirotextStopAll";

TBytes AssembleStopAll() {
    TAssembler Body;
    // The call takes the method name, the object and the argument count from the top down, so the
    // count is pushed first.
    Body.Push({std::int32_t{0}, "mc"})
        .Op(actGetVariable)
        .Push({"stop"})
        .Op(actCallMethod)
        .Op(actPop);
    Body.Push({"mc"}).Op(actGetVariable).Op(actEnumerate2);
    // The enumerated names lie on the stack, the last one null.
    Body.Label("next")
        .Op(actStoreRegister, {0})
        .Push({TNull{}})
        .Op(actEquals2)
        .Branch(actIf, "done");
    // The recursive call overwrites register 0, so the name is used up here, before it. The names
    // still to visit wait on the stack; every way back to "next" must leave nothing above them.
    Body.Push({"c", "mc"})
        .Op(actGetVariable)
        .Push({TRegister{0}})
        .Op(actGetMember)
        .Op(actDefineLocal);
    Body.Push({"c"}).Op(actGetVariable).Op(actTypeOf).Push({"movieclip"}).Op(actEquals2).Op(actNot);
    Body.Branch(actIf, "next");
    // Only children: a clip's members may also name its parent or other clips.
    Body.Push({"c"}).Op(actGetVariable).Push({"_parent"}).Op(actGetMember);
    Body.Push({"mc"}).Op(actGetVariable).Op(actEquals2).Op(actNot).Branch(actIf, "next");
    Body.Push({"c"})
        .Op(actGetVariable)
        .Push({std::int32_t{1}, kFunction})
        .Op(actCallFunction)
        .Op(actPop);
    // "done" is the end of the function's code, reached with the null already consumed, so no end
    // action is needed.
    Body.Branch(actJump, "next").Label("done");
    const TBytes Code = Body.Bytes();

    TBytes Define;
    PutString(Define, kFunction);
    PutUI16(Define, 1);
    PutString(Define, "mc");
    // The action's own length covers this header alone; the code that follows it is measured by
    // this last field.
    PutUI16(Define, CheckUI16(static_cast<std::int64_t>(Code.size()), "function length"));
    TAssembler Main;
    Main.Op(actDefineFunction, Define);
    TBytes Out = Main.Bytes();
    Out.insert(Out.end(), Code.begin(), Code.end());
    TAssembler Call;
    Call.Push({"this"}).Op(actGetVariable).Push({std::int32_t{1}, kFunction}).Op(actCallFunction);
    Call.Op(actPop).Op(actEnd);
    const TBytes Tail = Call.Bytes();
    Out.insert(Out.end(), Tail.begin(), Tail.end());
    return Out;
}

} // namespace

const TBytes& StopActions() {
    static const TBytes Code = {actStop, actEnd};
    return Code;
}

const TBytes& StopAllActions() {
    // Assembled once: every timeline that stops all writes the same code.
    static const TBytes Code = AssembleStopAll();
    return Code;
}

namespace {

TBytes DoActionTag(const TBytes& Body) {
    TBytes Tag;
    WriteTag(Tag, tagDoAction, Body);
    return Tag;
}

} // namespace

const TBytes& StopActionsTag() {
    static const TBytes Tag = DoActionTag(StopActions());
    return Tag;
}

const TBytes& StopAllActionsTag() {
    static const TBytes Tag = DoActionTag(StopAllActions());
    return Tag;
}

} // namespace kirotext::swf
