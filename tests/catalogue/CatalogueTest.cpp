/*
 * Pins down the effect catalogue that TKiroTextManager serves: its contents and order, the lookups
 * by position, id and name, and the errors for anything not in it. The expected table is written
 * out by hand, so adding, moving or retiming an effect means changing it here too. No test needs a
 * movie or a font, and none depends on another having run. Refusals go through MessageOf, which
 * turns an exception into text to compare.
 */
#include "kirotext/KiroTextManager.h"

#include <gtest/gtest.h>

using namespace kirotext;

namespace {

// A call that returns normally yields a text that matches no expected message, so a missing
// exception fails the comparison. Exceptions of other types pass through to the test framework.
std::string MessageOf(const std::function<void()>& Fn) {
    try {
        Fn();
    } catch (const Exception& E) {
        return E.Message();
    }
    return "<no exception>";
}

} // namespace

TEST(Catalogue, HoldsTheTwentySixEntriesInTheirFixedOrder) {
    struct Row {
        std::u16string Name;
        TTextEffectType Type;
        int TimeCount;
        double DefaultTime;
    };
    // The row's index is the id: Snap_None in row 9 must come back with Id 9.
    const std::vector<Row> Expected = {
        {u"None", teNormal, 3, 3.0},         {u"Fade", teNormal, 3, 3.0},
        {u"ZoomOut", teNormal, 3, 3.0},      {u"Rotate", teNormal, 3, 3.0},
        {u"Box", teNormal, 3, 3.0},          {u"WindowBlind", teNormal, 3, 3.0},
        {u"TypeWriter", teNormal, 3, 3.0},   {u"FlyFromLeft", teNormal, 3, 3.0},
        {u"FlyFromRight", teNormal, 3, 3.0}, {u"Snap_None", teSnap, 1, 1.0},
        {u"Snap_Rotate", teSnap, 1, 1.0},    {u"Snap_Piano", teSnap, 1, 1.0},
        {u"Snap_Magnifier", teSnap, 1, 1.0}, {u"Snap_Magnifier2", teSnap, 1, 1.0},
        {u"FloatDown", teNormal, 3, 3.0},    {u"Float", teNormal, 3, 3.0},
        {u"Shot", teNormal, 3, 3.0},         {u"Bleb", teNormal, 3, 3.0},
        {u"Snap_Wave", teSnap, 1, 1.0},      {u"Quiver", teNormal, 3, 3.0},
        {u"Snap_Wink", teSnap, 1, 3.0},      {u"UniteH", teNormal, 3, 3.0},
        {u"UniteV", teNormal, 3, 3.0},       {u"Drop", teNormal, 3, 5.0},
        {u"Snap_Belch", teSnap, 1, 3.0},     {u"Drop2", teNormal, 3, 5.5},
    };
    // An ASSERT, so that a wrong count ends the test before the loop indexes both tables up to 25.
    ASSERT_EQ(TKiroTextManager::EffectCount(), 26);
    for (int I = 0; I < 26; ++I) {
        SCOPED_TRACE(I);
        TTextEffectInfo Info = TKiroTextManager::Effects(I);
        EXPECT_EQ(Info.Id, I);
        EXPECT_EQ(Info.Name, Expected[I].Name);
        EXPECT_EQ(Info.EffectType, Expected[I].Type);
        EXPECT_EQ(Info.TimeCount, Expected[I].TimeCount);
        // Exact comparison works here because whole numbers and 5.5 have exact binary forms.
        EXPECT_EQ(Info.DefaultTime, Expected[I].DefaultTime);
        EXPECT_NE(Info.Proc, nullptr);
    }
}

TEST(Catalogue, SnapNoneSharesTheMakerOfNoneAndEveryOtherMakerIsItsOwn) {
    EXPECT_EQ(TKiroTextManager::FindEffect(9).Proc, TKiroTextManager::FindEffect(0).Proc);
    std::set<TTextEffectProc> Procs;
    for (int I = 0; I < 26; ++I)
        Procs.insert(TKiroTextManager::Effects(I).Proc);
    // 26 entries less the one shared by ids 0 and 9 leaves 25. Another shared maker would bring
    // the set down to 24.
    EXPECT_EQ(Procs.size(), 25u);
}

TEST(Catalogue, RejectsIdsAndPositionsOutsideTheTable) {
    for (int Bad : {26, -1, 1000}) {
        EXPECT_EQ(MessageOf([&] { TKiroTextManager::Effects(Bad); }), "invalid text effect id");
        EXPECT_EQ(MessageOf([&] { TKiroTextManager::FindEffect(Bad); }), "invalid text effect id");
        EXPECT_EQ(MessageOf([&] { TKiroTextManager::EffectName(Bad); }), "invalid text effect id");
    }
    EXPECT_EQ(TKiroTextManager::EffectName(9), u"Snap_None");
    EXPECT_EQ(TKiroTextManager::EffectName(20), u"Snap_Wink");
}

TEST(Catalogue, FindsNamesInAnyAsciiCaseButNothingElse) {
    struct Case {
        std::u16string Name;
        int Id; // -1: no match
    };
    // The misses are near ones: a name with one character too many or too few, and spaces that
    // must not be trimmed.
    const std::vector<Case> Cases = {
        {u"snap_piano", 11},  {u"SNAP_PIANO", 11}, {u"sNaP_pIaNo", 11}, {u"Drop2", 25},
        {u"Snap_Piano2", -1}, {u"", -1},           {u" Fade", -1},      {u"Fade ", -1},
        {u"Fad", -1},         {u"F\u00C0DE", -1}, // non-ASCII letters are not folded
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(WideToUtf8(C.Name));
        // The -1 is only this table's mark; EffectId itself raises for an unknown name.
        if (C.Id >= 0)
            EXPECT_EQ(TKiroTextManager::EffectId(C.Name), C.Id);
        else
            EXPECT_EQ(MessageOf([&] { TKiroTextManager::EffectId(C.Name); }),
                      "invalid text effect name");
    }
}

TEST(Catalogue, HandsOutCopies) {
    TTextEffectInfo Info = TKiroTextManager::FindEffect(u"Fade");
    Info.Name = u"Changed";
    Info.Id = 99;
    // Looks the entry up by position and by name, so a change that reached the table would show in
    // its name or its id.
    EXPECT_EQ(TKiroTextManager::Effects(1).Name, u"Fade");
    EXPECT_EQ(TKiroTextManager::EffectId(u"fade"), 1);
}
