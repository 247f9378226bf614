/*
 * Checks EsdState, which keeps one entry per ESD serial for reachability, busy, status bytes,
 * status text and activity, and sums the entries into a fleet summary and a fleet state. Most
 * checks are tables of cases, each run on a fresh EsdState under SCOPED_TRACE, so no case sees
 * another's entries. The status byte cases fix which bits of the first and second byte count as
 * blocked or out of paper, and the fleet cases fix how those flags and reachability combine. Reset
 * and Clear show what survives reloading the configured ESD list.
 */
#include "sealdesk/device/esdstate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/manualclock.h"

namespace {

using seal::station::EsdState;
using seal::station::FleetState;
using seal::station::TFleetSummary;
using seal::test::ManualClock;

// The three status bytes in the order SetEsdException takes them.
struct StatusBytes {
    std::uint8_t sta1 = 0;
    std::uint8_t sta2 = 0;
    std::uint8_t sta3 = 0;
};

// Fixtures for the fleet tables: kBlocked uses second-byte bit 0x08 and kPaperOut uses 0x02, which
// the first table expects to mean only blocked and only out of paper.
constexpr StatusBytes kWell{0, 0, 0};
constexpr StatusBytes kBlocked{0, 0x08, 0};
constexpr StatusBytes kPaperOut{0, 0x02, 0};

// With one entry, AllEsdsInTrouble must equal blocked or paper for that entry, so each row also
// checks the fleet-wide flag.
TEST(EsdState, StatusBytesDecideBlockedPaperAndTrouble) {
    struct Case {
        const char* name;
        StatusBytes bytes;
        bool blocked;
        bool paper;
    };
    // In the first byte only 0x08 and 0x04 block: 0xF3 sets every other bit and blocks nothing. In
    // the second byte 0x80, 0x08, 0x04 and 0x01 block, 0x02 alone means paper, and 0x70 means
    // neither.
    const Case cases[] = {
        {"all clear", {0x00, 0x00, 0x00}, false, false},
        {"first byte 0x08", {0x08, 0x00, 0x00}, true, false},
        {"first byte 0x04", {0x04, 0x00, 0x00}, true, false},
        {"first byte, every other bit", {0xF3, 0x00, 0x00}, false, false},
        {"fiscal memory full 0x80", {0x00, 0x80, 0x00}, true, false},
        {"fatal error 0x08", {0x00, 0x08, 0x00}, true, false},
        {"CMOS reset 0x04", {0x00, 0x04, 0x00}, true, false},
        {"24 hours expired 0x01", {0x00, 0x01, 0x00}, true, false},
        {"out of paper 0x02", {0x00, 0x02, 0x00}, false, true},
        {"warnings 0x40 0x20 0x10", {0x00, 0x70, 0x00}, false, false},
        {"blocked and out of paper", {0x00, 0x03, 0x00}, true, true},
        {"third byte never counts", {0x00, 0x00, 0xFF}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh state per row, or entries from earlier rows would sway AllEsdsInTrouble.
        EsdState state;
        state.SetEsdException("ESD1", c.bytes.sta1, c.bytes.sta2, c.bytes.sta3);
        const auto rec = state.GetEsdException("ESD1");
        ASSERT_TRUE(rec.has_value());
        EXPECT_EQ(rec->Sta1, c.bytes.sta1);
        EXPECT_EQ(rec->Sta2, c.bytes.sta2);
        EXPECT_EQ(rec->Sta3, c.bytes.sta3);
        EXPECT_EQ(rec->blocked, c.blocked);
        EXPECT_EQ(rec->paper, c.paper);
        EXPECT_EQ(state.AllEsdsInTrouble(), c.blocked || c.paper);
    }
}

// A second SetEsdException for the same serial overwrites both flags instead of OR-ing them into
// the old ones.
TEST(EsdState, ANewStatusReplacesBothFlags) {
    EsdState state;
    // 0x03 sets both the blocking bit 0x01 and the paper bit 0x02.
    state.SetEsdException("ESD1", 0, 0x03, 0);
    state.SetEsdException("ESD1", 0, 0, 0);
    const auto rec = state.GetEsdException("ESD1");
    ASSERT_TRUE(rec.has_value());
    EXPECT_FALSE(rec->blocked);
    EXPECT_FALSE(rec->paper);
    // A serial that never had an exception has no record at all, not a cleared one.
    EXPECT_FALSE(state.GetEsdException("ESD2").has_value());
}

// allInTrouble needs every entry blocked or out of paper, and allOutOfPaper needs every entry out
// of paper. For example, {kBlocked, kPaperOut} gives allInTrouble true but allOutOfPaper false,
// because the blocked entry has paper.
TEST(EsdState, FleetSummaryOverTheExceptionEntries) {
    struct Case {
        const char* name;
        std::vector<StatusBytes> esds;
        TFleetSummary summary;
    };
    // An empty list counts every ESD in trouble, so that no worker yields.
    const Case cases[] = {
        {"no entries", {}, {.anyBlocked = false, .anyOutOfPaper = false, .allInTrouble = true, .allOutOfPaper = true}},
        {"one well", {kWell}, {.anyBlocked = false, .anyOutOfPaper = false, .allInTrouble = false, .allOutOfPaper = false}},
        {"one blocked", {kBlocked}, {.anyBlocked = true, .anyOutOfPaper = false, .allInTrouble = true, .allOutOfPaper = false}},
        {"one out of paper", {kPaperOut}, {.anyBlocked = false, .anyOutOfPaper = true, .allInTrouble = true, .allOutOfPaper = true}},
        {"out of paper and well", {kPaperOut, kWell},
         {.anyBlocked = false, .anyOutOfPaper = true, .allInTrouble = false, .allOutOfPaper = false}},
        {"blocked and out of paper", {kBlocked, kPaperOut},
         {.anyBlocked = true, .anyOutOfPaper = true, .allInTrouble = true, .allOutOfPaper = false}},
        {"both out of paper", {kPaperOut, kPaperOut},
         {.anyBlocked = false, .anyOutOfPaper = true, .allInTrouble = true, .allOutOfPaper = true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EsdState state;
        for (std::size_t i = 0; i < c.esds.size(); ++i) {
            // Serials ESD0, ESD1, and so on keep rows with equal bytes, such as "both out of
            // paper", as separate entries.
            state.SetEsdException("ESD" + std::to_string(i), c.esds[i].sta1, c.esds[i].sta2, c.esds[i].sta3);
        }
        EXPECT_EQ(state.FleetSummary(), c.summary);
        // AllEsdsInTrouble and the summary agree in every row, the empty one included.
        EXPECT_EQ(state.AllEsdsInTrouble(), c.summary.allInTrouble);
    }
}

// EsdCount counts entries whatever their reachability, and NoEsdReachable is true both with no
// entries and with only unreachable ones.
TEST(EsdState, ReachabilityCountsEveryEntryAndNoneReachableIncludesAnEmptyList) {
    EsdState state;
    EXPECT_TRUE(state.NoEsdReachable());
    EXPECT_EQ(state.EsdCount(), 0);
    EXPECT_FALSE(state.IsEsdReachable("ESD1"));

    state.SetEsdReachable("ESD1", false);
    state.SetEsdReachable("ESD2", false);
    EXPECT_TRUE(state.NoEsdReachable());
    EXPECT_EQ(state.EsdCount(), 2);

    // Setting an existing serial updates its entry, so the count stays 2.
    state.SetEsdReachable("ESD2", true);
    EXPECT_FALSE(state.NoEsdReachable());
    EXPECT_TRUE(state.IsEsdReachable("ESD2"));
    EXPECT_FALSE(state.IsEsdReachable("ESD1"));
    // Serials are compared exactly.
    EXPECT_FALSE(state.IsEsdReachable("ESD2 "));
    EXPECT_EQ(state.EsdCount(), 2);
}

// An unknown serial reads as not busy, and clearing busy returns it to that.
TEST(EsdState, BusyIsFalseUntilSetAndAfterCleared) {
    EsdState state;
    EXPECT_FALSE(state.IsEsdBusy("ESD1"));
    state.SetEsdBusy("ESD1", true);
    EXPECT_TRUE(state.IsEsdBusy("ESD1"));
    EXPECT_FALSE(state.IsEsdBusy("ESD2"));
    state.SetEsdBusy("ESD1", false);
    EXPECT_FALSE(state.IsEsdBusy("ESD1"));
}

// StatusTexts has one text per ESD known from either a text or an activity stamp. ESD2, only
// stamped, shows an empty text, and ESD1's second text replaces its first in place.
TEST(EsdState, StatusTextsKeepListOrderAndTextsStampActivity) {
    ManualClock clock;
    // With a ManualClock, only clock.advance moves time, so Idle and Recent are decided by the
    // test alone.
    EsdState state(clock);
    state.SetEsdStatusText("ESD1", "  ESD1:first");
    state.StampEsdActivity("ESD2");
    state.SetEsdStatusText("ESD1", "  ESD1:second");
    EXPECT_EQ(state.StatusTexts(), (std::vector<std::string>{"  ESD1:second", ""}));

    // A text counts as activity: an ESD that just reported is not idle.
    clock.advance(std::chrono::seconds(8));
    // ESD2's text stamps activity at the advanced time and reads Recent. ESD1's last text is eight
    // seconds old, which is idle under this state's default period.
    state.SetEsdStatusText("ESD2", "  ESD2:third");
    EXPECT_EQ(state.CheckActivity("ESD2"), seal::station::ActivityCheck::Recent);
    EXPECT_EQ(state.CheckActivity("ESD1"), seal::station::ActivityCheck::Idle);
}

// Reset keeps exactly the serials of the given list, all reachable, and drops busy flags,
// exceptions, texts and any serial not listed, such as OLD.
TEST(EsdState, ResetAfterASaveLeavesEveryConfiguredEsdReachableAndNothingElse) {
    EsdState state;
    state.SetEsdReachable("OLD", true);
    state.SetEsdReachable("ESD1", false);
    state.SetEsdBusy("ESD1", true);
    state.SetEsdException("ESD1", 0, 0x08, 0);
    state.SetEsdStatusText("ESD1", "  ESD1:ESD Disconnect");

    // Only EsdNo is filled in, so the rows' serials are all that Reset needs here.
    seal::station::EsdList esds(2);
    esds[0].EsdNo = "ESD1";
    esds[1].EsdNo = "ESD2";
    state.Reset(esds);
    EXPECT_EQ(state.EsdCount(), 2);
    EXPECT_TRUE(state.IsEsdReachable("ESD1"));
    EXPECT_TRUE(state.IsEsdReachable("ESD2"));
    EXPECT_FALSE(state.IsEsdReachable("OLD"));
    EXPECT_FALSE(state.IsEsdBusy("ESD1"));
    EXPECT_FALSE(state.GetEsdException("ESD1").has_value());
    EXPECT_TRUE(state.StatusTexts().empty());

    // Clear removes every entry, including those Reset created.
    state.Clear();
    EXPECT_EQ(state.EsdCount(), 0);
}

// Fleet is NoneReachable when no entry is reachable, including when there are no entries. It is
// AllWell when every entry is reachable and none is blocked or out of paper, even if the status is
// not yet known, and SomeInTrouble otherwise.
TEST(EsdState, FleetAtAGlance) {
    struct Reach {
        const char* serial;
        bool reachable;
    };
    struct Case {
        const char* name;
        std::vector<Reach> reachability;
        std::vector<std::pair<const char*, StatusBytes>> exceptions;
        FleetState fleet;
    };
    const Case cases[] = {
        {"nothing configured", {}, {}, FleetState::NoneReachable},
        {"the only ESD unreachable", {{"ESD1", false}}, {}, FleetState::NoneReachable},
        {"reachable, status not yet known", {{"ESD1", true}}, {}, FleetState::AllWell},
        {"reachable and well", {{"ESD1", true}, {"ESD2", true}}, {{"ESD1", kWell}}, FleetState::AllWell},
        {"one of two unreachable", {{"ESD1", true}, {"ESD2", false}}, {}, FleetState::SomeInTrouble},
        {"one out of paper", {{"ESD1", true}}, {{"ESD1", kPaperOut}}, FleetState::SomeInTrouble},
        {"one blocked", {{"ESD1", true}, {"ESD2", true}}, {{"ESD2", kBlocked}}, FleetState::SomeInTrouble},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EsdState state;
        for (const Reach& reach : c.reachability) {
            state.SetEsdReachable(reach.serial, reach.reachable);
        }
        // Exceptions are set after reachability, so "one out of paper" shows that a single
        // reachable ESD out of paper reads SomeInTrouble.
        for (const auto& [serial, bytes] : c.exceptions) {
            state.SetEsdException(serial, bytes.sta1, bytes.sta2, bytes.sta3);
        }
        EXPECT_EQ(state.Fleet(), c.fleet);
    }
}

}  // namespace
