/*
 * These tests cover CommandQueue, which keeps every command path in exactly one of three lists:
 * pending, in progress or held. Enqueue adds to the pending list only a path the queue does not
 * already know. TakeNextCommand and WaitNextCommand move the oldest eligible entry into the
 * in-progress list, and RequeueCommand sends it back to the end of the pending list. FinishCommand
 * deletes the command and invoice files and forgets the path. HoldCommand parks an in-progress
 * command until its time comes, until its ESD is woken or until a person wakes or claims it. A
 * wait also ends on an arrival, a requeue, a stop request or a timeout, and an ESD pin limits
 * which taker may receive a command.
 */
#include "sealdesk/road/commandqueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/tempdir.h"

namespace {

using namespace std::chrono_literals;
using seal::station::CommandQueue;
using seal::station::TCommandRec;
using seal::station::TCommandTaker;
using Paths = std::vector<std::string>;

// Long enough never to be the reason a test passes; an arrival ends the wait at once.
constexpr auto kBound = 10s;

// Every record follows one pattern, so the expected values can be rebuilt from the id alone; the
// trailing {} leaves the last member value-initialized.
TCommandRec command(const std::string& id) {
    return {"/req/Command" + id, "/req/Invoice" + id, "/ans/Answer" + id, {}};
}

TEST(CommandQueue, ACommandPinnedToAnEsdIsTakenOnlyByItsWorkers) {
    const auto pinned = [](const std::string& id, const std::string& esdNo) {
        TCommandRec rec = command(id);
        rec.esdNo = esdNo;
        return rec;
    };
    const struct {
        const char* taker;
        // When the flag is true, the worker takes only commands pinned to its own ESD. A default
        // taker, with no ESD, takes everything in arrival order.
        TCommandTaker who;
        std::vector<std::string> takes;  // in this order, from A1 (pinned to A), F2 (free), B3 (pinned to B)
    } cases[] = {
        {"A's worker", {"A", false}, {"A1", "F2"}},
        {"B's worker", {"B", false}, {"F2", "B3"}},
        {"A's worker while A leaves the work to others", {"A", true}, {"A1"}},
        {"a worker of no ESD", {}, {"A1", "F2", "B3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.taker);
        // A fresh queue for each case keeps one taker's takes from changing what the next one
        // finds.
        CommandQueue queue;
        queue.Enqueue(pinned("A1", "A"));
        queue.Enqueue(pinned("F2", ""));
        queue.Enqueue(pinned("B3", "B"));
        std::vector<std::string> taken;
        // A zero wait returns at once, so the loop drains exactly what this taker may take and
        // stops at the first empty result. Commands it may not take stay pending and are not
        // reordered.
        while (const auto next = queue.WaitNextCommand(std::chrono::milliseconds(0), {}, c.who)) {
            taken.push_back(next->Path);
        }
        std::vector<std::string> expected;
        for (const auto& id : c.takes) {
            expected.push_back(command(id).Path);
        }
        EXPECT_EQ(taken, expected);
    }
    // Found pinned only once read: back in the list for that ESD alone.
    CommandQueue queue;
    queue.Enqueue(command("P4"));
    ASSERT_TRUE(queue.WaitNextCommand(std::chrono::milliseconds(0), {}, {"B", false}));
    // PinCommand on an in-progress path sends the command back to pending, pinned to A, so B's
    // worker no longer gets it and A's exclusive worker does.
    EXPECT_TRUE(queue.PinCommand(command("P4").Path, "A"));
    EXPECT_FALSE(queue.WaitNextCommand(std::chrono::milliseconds(0), {}, {"B", false}));
    EXPECT_TRUE(queue.WaitNextCommand(std::chrono::milliseconds(0), {}, {"A", true}));
}

TEST(CommandQueue, CommandsPassInArrivalOrderAndAPathIsInOneListOnly) {
    CommandQueue queue;
    // An empty queue gives nullopt at once; TakeNextCommand never waits.
    EXPECT_FALSE(queue.TakeNextCommand().has_value()) << "nothing pending";

    EXPECT_TRUE(queue.Enqueue(command("1")));
    EXPECT_TRUE(queue.Enqueue(command("2")));
    // A duplicate is refused with false, and the list is left unchanged, as the next line checks.
    EXPECT_FALSE(queue.Enqueue(command("1"))) << "already pending";
    EXPECT_EQ(queue.PendingPaths(), (Paths{"/req/Command1", "/req/Command2"}));

    const auto first = queue.TakeNextCommand();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, command("1")) << "the invoice and answer paths come with it";
    EXPECT_EQ(queue.PendingPaths(), (Paths{"/req/Command2"}));
    EXPECT_EQ(queue.InProgressPaths(), (Paths{"/req/Command1"}));
    // Contains covers in-progress paths as well as pending ones, which is why the re-enqueue below
    // is refused.
    EXPECT_TRUE(queue.Contains("/req/Command1"));
    EXPECT_FALSE(queue.Enqueue(command("1"))) << "already in progress";
    EXPECT_EQ(queue.PendingPaths(), (Paths{"/req/Command2"}));
}

TEST(CommandQueue, ARequeuedCommandGoesToTheEndWithItsPaths) {
    CommandQueue queue;
    queue.Enqueue(command("1"));
    queue.Enqueue(command("2"));
    const auto taken = queue.TakeNextCommand();
    ASSERT_TRUE(taken.has_value());

    // Requeueing removes the path from the in-progress list and appends it after Command2, not at
    // the front.
    EXPECT_TRUE(queue.RequeueCommand(taken->Path));
    EXPECT_TRUE(queue.InProgressPaths().empty());
    EXPECT_EQ(queue.PendingPaths(), (Paths{"/req/Command2", "/req/Command1"}));
    EXPECT_FALSE(queue.RequeueCommand(taken->Path)) << "pending, not in progress: no second entry";
    EXPECT_FALSE(queue.RequeueCommand("/req/Unknown"));
    EXPECT_EQ(queue.PendingPaths(), (Paths{"/req/Command2", "/req/Command1"}));

    queue.TakeNextCommand();
    // The requeued entry comes back as the full record, so its invoice and answer paths survive
    // the round trip.
    EXPECT_EQ(queue.TakeNextCommand(), command("1"));
}

TEST(CommandQueue, FinishDeletesTheCommandAndInvoiceFilesAndForgetsThePath) {
    seal::test::TempDir dir;
    const std::string commandPath = dir.write("Command1.txt", "I\r\n").string();
    const std::string invoicePath = dir.write("Invoice1.txt", "invoice").string();
    const std::string otherPath = dir.write("Invoice2.txt", "another invoice").string();
    CommandQueue queue;
    queue.Enqueue({commandPath, invoicePath, dir.folder() + "Answer1.txt"});
    queue.TakeNextCommand();

    // Only the two named files are deleted; otherPath, which shares the folder and the prefix,
    // must survive.
    queue.FinishCommand(commandPath, invoicePath);
    EXPECT_FALSE(std::filesystem::exists(commandPath));
    EXPECT_FALSE(std::filesystem::exists(invoicePath));
    EXPECT_TRUE(std::filesystem::exists(otherPath));
    EXPECT_FALSE(queue.Contains(commandPath));
    // The path is forgotten entirely, so a later file of the same name is accepted again.
    EXPECT_TRUE(queue.Enqueue({commandPath, invoicePath, ""})) << "a new file of the same name is a new command";

    // Files already gone: the path still leaves the list.
    queue.TakeNextCommand();
    queue.FinishCommand(commandPath, invoicePath);
    EXPECT_TRUE(queue.InProgressPaths().empty());
}

// A command the journal's settling finished already: the worker's own finish
// must not delete the new command of the same name that arrived meanwhile.
TEST(CommandQueue, FinishingWhatIsNoLongerInProgressLeavesANewCommandOfTheSameName) {
    seal::test::TempDir dir;
    const std::string commandPath = dir.write("Command1.txt", "I\r\n").string();
    const std::string invoicePath = dir.write("Invoice1.txt", "invoice").string();
    CommandQueue queue;
    queue.Enqueue({commandPath, invoicePath, dir.folder() + "Answer1.txt"});
    queue.TakeNextCommand();
    // FinishCommand has already removed the path here, so the queue holds nothing for it when the
    // new files arrive.
    queue.FinishCommand(commandPath, invoicePath);

    dir.write("Command1.txt", "I\r\n");
    dir.write("Invoice1.txt", "the next invoice");
    queue.Enqueue({commandPath, invoicePath, dir.folder() + "Answer1.txt"});
    // FinishCommandInProgress acts only on a path in the in-progress list; this one is pending, so
    // both files stay and the entry remains pending.
    queue.FinishCommandInProgress(commandPath, invoicePath);
    EXPECT_TRUE(std::filesystem::exists(commandPath));
    EXPECT_TRUE(std::filesystem::exists(invoicePath));
    EXPECT_EQ(queue.PendingPaths(), Paths{commandPath});

    queue.TakeNextCommand();
    // Once the new command has been taken, the same call deletes its file and clears it from the
    // in-progress list.
    queue.FinishCommandInProgress(commandPath, invoicePath);
    EXPECT_FALSE(std::filesystem::exists(commandPath));
    EXPECT_TRUE(queue.InProgressPaths().empty());
}

TEST(CommandQueue, AWaitingWorkerIsWokenByAnArrivalOrARequeue) {
    CommandQueue queue;
    // The scanner may run before or during the wait; either way the enqueue ends the wait with
    // that command.
    std::jthread scanner([&queue] { queue.Enqueue(command("1")); });
    EXPECT_EQ(queue.WaitNextCommand(kBound, {}), command("1"));
    // Joined before the next step, so the requeue below finds Command1 in progress from the take
    // above.
    scanner.join();

    // Command1 is in progress after the previous take, so this requeue succeeds and must wake the
    // waiting call.
    std::jthread otherWorker([&queue] { queue.RequeueCommand("/req/Command1"); });
    EXPECT_EQ(queue.WaitNextCommand(kBound, {}), command("1"));
}

TEST(CommandQueue, AWaitEndsEmptyOnStopOrTimeOut) {
    CommandQueue queue;
    // An empty queue with a 1ms bound returns empty once the time runs out.
    EXPECT_FALSE(queue.WaitNextCommand(1ms, {}).has_value());

    std::stop_source stop;
    std::jthread stopper([&stop] { stop.request_stop(); });
    // The one-hour bound shows that the stop request, not the timeout, ends the wait, whether it
    // comes before or during the call.
    EXPECT_FALSE(queue.WaitNextCommand(std::chrono::hours(1), stop.get_token()).has_value());

    queue.Enqueue(command("1"));
    // The token is already stopped, so even a pending command is not handed out and stays in the
    // pending list.
    EXPECT_FALSE(queue.WaitNextCommand(kBound, stop.get_token()).has_value()) << "stopped: nothing more is taken";
    EXPECT_EQ(queue.PendingPaths(), (Paths{"/req/Command1"}));
}

// A held command is taken by no worker until its time, a person's retry, or
// a signature of the ESD it waits for; the scanner cannot queue it twice
// meanwhile, and a person's claim takes it from any list but a worker's.
TEST(CommandQueue, AHeldCommandWaitsForItsTimeItsEsdOrAPerson) {
    // One hour ahead is far enough that holds timed to later cannot fall due while the test runs.
    const auto later = std::chrono::steady_clock::now() + 1h;
    CommandQueue queue;
    for (const char* id : {"1", "2", "3"}) {
        queue.Enqueue(command(id));
        // Each command is taken at once because HoldCommand accepts only in-progress paths.
        ASSERT_TRUE(queue.TakeNextCommand().has_value());
    }
    EXPECT_TRUE(queue.HoldCommand("/req/Command1", later, "ESD-A"));
    EXPECT_TRUE(queue.HoldCommand("/req/Command2", later));
    // A hold until now is already due, so the next take may return it.
    EXPECT_TRUE(queue.HoldCommand("/req/Command3", std::chrono::steady_clock::now()));
    EXPECT_FALSE(queue.HoldCommand("/req/Command9", later)) << "only what is in progress";
    EXPECT_FALSE(queue.Enqueue(command("1"))) << "the scanner does not queue a held command again";
    EXPECT_EQ(queue.HeldPaths(), (Paths{"/req/Command1", "/req/Command2", "/req/Command3"}));

    // TakeNextCommand draws due entries from the held list; the two holds timed to later stay.
    EXPECT_EQ(queue.TakeNextCommand()->Path, "/req/Command3") << "its time has come";
    EXPECT_FALSE(queue.TakeNextCommand().has_value());

    // Only Command1 waits for an ESD; Command2, held without one, stays put for ESD-A's wake as
    // well.
    queue.WakeHeldFor("ESD-B");
    EXPECT_FALSE(queue.TakeNextCommand().has_value()) << "another ESD's signature wakes nothing";
    queue.WakeHeldFor("ESD-A");
    EXPECT_EQ(queue.TakeNextCommand()->Path, "/req/Command1");

    EXPECT_FALSE(queue.WakeCommand("/req/Command1")) << "in progress, not held";
    EXPECT_FALSE(queue.ClaimCommand(command("1"))) << "a worker has it";
    EXPECT_TRUE(queue.ClaimCommand(command("2"))) << "a held one is claimed";
    EXPECT_TRUE(queue.ClaimCommand(command("7"))) << "one the queue never saw is claimed";
    // The in-progress list keeps the order of entry: the two takes first, then the two claims.
    EXPECT_EQ(queue.InProgressPaths(), (Paths{"/req/Command3", "/req/Command1", "/req/Command2", "/req/Command7"}));
    EXPECT_TRUE(queue.HeldPaths().empty());
}

}  // namespace
