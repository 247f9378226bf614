#pragma once

// The "?" (test), "X" and "Z" commands of the Request folder address every
// configured ESD at once: one command thread per ESD, in list order, runs the
// command on its ESD and writes that ESD's own answer file. "?" reports the
// ESD's identity and counters, "X" has it print an X report, "Z" has it issue
// the daily Z report, which the station files and sends to the tax server.
//
// A command is journaled (CommandJournal), one row per ESD, before any ESD is
// asked, and its command file stays until every ESD's answer is in place: the
// last answer finishes it. A start resumes the rows an earlier run left, so a
// station stopped at any moment answers each ESD once and never issues a Z
// twice for one command. The road's own 24-hour Z goes through the same
// journal.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/esdinfo.h"
#include "common/recordfiles.h"
#include "sealdesk/core/station.h"
#include "sealdesk/device/esdentry.h"
#include "sealdesk/road/commandjournal.h"
#include "sealdesk/road/commandnames.h"
#include "sealdesk/road/commandqueue.h"

namespace seal::station {

// The kind of a command file's verb: "?", "X" or "Z"; none for any other.
std::optional<TestXZKind> TestXZKindOf(std::string_view verb);

// The part of the command file's name between the command prefix of its
// triple and the first "." ("12" for Command12.txt); empty when the name
// belongs to no triple.
std::string TestIdentifier(const std::string& commandPath, const std::vector<TPrefixRec>& triples);

// The ESD's answer file name: "AnswerTest" + identifier + "_" + EsdNo + ".txt"
// ("AnswerTest_" + EsdNo + ".txt" without identifier) for a test,
// "AnswerX_" + EsdNo + ".txt" for an X report, "AnswerZ_" + EsdNo + ".txt"
// for a Z report.
std::string TestXZAnswerName(TestXZKind kind, const std::string& identifier, const std::string& EsdNo);

// One journaled row: one command on one ESD (TProcCmdTestXZThd.Execute), taken
// up in the state its row is in. From the start: the ESD reachable (else its
// exception entry marks it unreachable and the answer is "2",
// "000 000 008"), its status read, the answer name free, then the kind's work
// and its answer, staged, journaled and moved into place. An X or a Z holds
// the ESD's busy flag from before its status is read until its end, waiting
// first while another command has the ESD busy.
class TProcCmdTestXZThd {
public:
    // answered: told once the row's answer is in place.
    TProcCmdTestXZThd(Station& station, CommandJournal& journal, TCommInfoRec esd, TCommandRow row,
                      std::function<void(const TCommandRow&)> answered);

    void Execute(const std::stop_token& stop);

private:
    void run(const std::stop_token& stop);
    // The ESD's identity and counters, under its connection; false in TEST
    // mode (nothing is fetched then), or when it is unreachable or does not tell.
    bool information(TEsdInformation& info);
    std::vector<std::string> test(const std::string& status);
    std::vector<std::string> xReport(const std::string& status);
    std::vector<std::string> zReport(const std::string& status);
    // The Z record of the command: issued now, or, when the ESD's open day is
    // past the one journaled before a stop, the day the ESD closed then.
    std::optional<ZRecord> issueZ();
    void answer(const std::vector<std::string>& lines, const std::stop_token& stop);
    void publish(const std::stop_token& stop);

    Station& station_;
    CommandJournal& journal_;
    const TCommInfoRec esd_;  // the thread's own copy
    TCommandRow row_;
    const std::function<void(const TCommandRow&)> answered_;
};

// The command threads of a station, its command journal and what a start
// resumes of it; Stop asks those running to end and waits for them (their
// rows stay for the next start).
class TestXZThreads {
public:
    TestXZThreads(Station& station, CommandQueue& queue);
    ~TestXZThreads() { Stop(); }
    TestXZThreads(const TestXZThreads&) = delete;
    TestXZThreads& operator=(const TestXZThreads&) = delete;

    // One row per ESD of the station's list journaled, then one
    // TProcCmdTestXZThd per row, in list order; the answer names come from
    // commandPath. The command file is finished (CommandQueue::FinishCommand)
    // by the last answer. A command with rows already (its file found again
    // after a restart: the start resumes them) or whose file is gone is not
    // started again.
    void StartTestXZThreads(const std::string& commandPath, TestXZKind kind);
    // Every row an earlier run left, on threads of their own, so that the
    // road's start does not wait for the ESDs.
    void Resume();
    // The road's 24-hour Z of the ESD (IssueAndFileZReport), journaled with
    // the ESD's open day before it is issued: a stop between issuing and
    // filing neither loses the filing nor lets a second Z be issued. True when
    // the Z was issued and filed.
    bool IssueDailyZ(const std::string& serial);
    void Stop();

private:
    struct Running {
        std::shared_ptr<std::atomic<bool>> ended;
        std::jthread thread;
    };

    void launch(std::function<void(const std::stop_token&)> work);
    void launchRow(const TCommInfoRec& esd, const TCommandRow& row);
    // A 24-hour Z row left by a stop: filed when the ESD's open day is past
    // the journaled one, else dropped (the worker asks again).
    void resumeDailyZ(const TCommandRow& row, const std::stop_token& stop);
    // The row answered; the command's last one finishes it.
    void answered(const TCommandRow& row);

    Station& station_;
    CommandQueue& queue_;
    CommandJournal journal_;
    // A command's rows begun and a command finished, one at a time: a command
    // file found again just as its rows finish is neither started again nor
    // left behind.
    std::mutex commandsMutex_;
    std::mutex mutex_;
    std::vector<Running> threads_;
};

}  // namespace seal::station
