// kirotext list: the catalogue of effects.
#include "Command.h"
#include "Json.h"
#include "kirotext/KiroTextManager.h"

#include <iomanip>
#include <iostream>
#include <memory>

namespace kirotext {

namespace {

const char* KindName(const TTextEffectInfo& E) {
    // Snap is the one kind singled out; whatever other type an effect has is reported as normal.
    return E.EffectType == teSnap ? "snap" : "normal";
}

void PrintJson() {
    const int Count = TKiroTextManager::EffectCount();
    // The array's brackets and commas are written by hand so that each effect stays on a line of
    // its own; the last line gets no comma, and an empty catalogue still gives a valid array.
    std::cout << "[\n";
    for (int I = 0; I < Count; ++I) {
        const TTextEffectInfo E = TKiroTextManager::Effects(I);
        TJson J;
        J["id"] = E.Id;
        J["name"] = WideToUtf8(E.Name);
        J["type"] = KindName(E);
        J["timeCount"] = E.TimeCount;
        J["defaultTime"] = E.DefaultTime;
        std::cout << "  " << DumpJson(J) << (I + 1 < Count ? "," : "") << "\n";
    }
    std::cout << "]\n";
}

void PrintTable() {
    // A width holds for the next item only, so each column sets its own. The widths 4, 17, 8 and
    // 11 must match those of the rows below.
    std::cout << std::left << std::setw(4) << "id" << std::setw(17) << "name" << std::setw(8)
              << "kind" << std::setw(11) << "durations"
              << "default (s)\n";
    for (int I = 0; I < TKiroTextManager::EffectCount(); ++I) {
        const TTextEffectInfo E = TKiroTextManager::Effects(I);
        std::cout << std::left << std::setw(4) << E.Id << std::setw(17) << WideToUtf8(E.Name)
                  << std::setw(8) << KindName(E) << std::setw(11) << E.TimeCount << std::fixed
                  << std::setprecision(1) << E.DefaultTime << std::defaultfloat << "\n";
    }
}

} // namespace

void AddListCommand(CLI::App& Main, int& Status) {
    CLI::App* Command = NewCommand(Main, "list", "print the catalogue of effects", "[--json]",
                                   "Prints the catalogue: id, name, kind, durations used and "
                                   "default time.");
    // Shared with the callback, because parsing writes the flag and runs the callback after this
    // function has returned.
    auto Json = std::make_shared<bool>(false);
    Command->add_flag("--json", *Json,
                      "print a JSON array of objects with the keys id, name, type (\"normal\" or "
                      "\"snap\"), timeCount and defaultTime");
    Command->callback([Command, Json, &Status] {
        // Refuses stray arguments before anything is printed.
        RefuseExtras(*Command);
        if (*Json)
            PrintJson();
        else
            PrintTable();
        Status = 0;
    });
}

} // namespace kirotext
