#pragma once

// The "?" (test), "X" and "Z" commands of the Request folder address every
// configured ESD at once: one command thread per ESD, in list order, runs the
// command on its ESD and writes that ESD's own answer file. "?" reports the
// ESD's identity and counters, "X" has it print an X report, "Z" has it issue
// the daily Z report, which the station files and sends to the tax server.

#include <atomic>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "common/esdinfo.h"
#include "sealdesk/device/esdentry.h"
#include "sealdesk/core/station.h"
#include "sealdesk/road/commandnames.h"

namespace seal::station {

// The kinds, numbered as the station's command messages pass them.
enum class TestXZKind { Test = 0, X = 1, Z = 2 };

// The part of the command file's name between the command prefix of its
// triple and the first "." ("12" for Command12.txt); empty when the name
// belongs to no triple.
std::string TestIdentifier(const std::string& commandPath, const std::vector<TPrefixRec>& triples);

// The ESD's answer file name: "AnswerTest" + identifier + "_" + EsdNo + ".txt"
// ("AnswerTest_" + EsdNo + ".txt" without identifier) for a test,
// "AnswerX_" + EsdNo + ".txt" for an X report, "AnswerZ_" + EsdNo + ".txt"
// for a Z report.
std::string TestXZAnswerName(TestXZKind kind, const std::string& identifier, const std::string& EsdNo);

// One command on one ESD (TProcCmdTestXZThd.Execute): the ESD reachable (else
// its exception entry marks it unreachable and the answer is "2",
// "000 000 008"), its status read, the answer name free, then the kind's work
// and its answer. An X holds the ESD's busy flag from before its status is
// read until its end, waiting first while another command has the ESD busy.
class TProcCmdTestXZThd {
public:
    TProcCmdTestXZThd(Station& station, TCommInfoRec esd, TestXZKind kind, std::string answerPath);

    void Execute(const std::stop_token& stop);

private:
    // The ESD's identity and counters, under its connection; false in TEST
    // mode (nothing is fetched then), or when it is unreachable or does not tell.
    bool information(TEsdInformation& info);
    std::vector<std::string> test(const std::string& status);
    std::vector<std::string> xReport(const std::string& status);
    std::vector<std::string> zReport(const std::string& status);
    bool holdBusy(const std::stop_token& stop);

    Station& station_;
    const TCommInfoRec esd_;  // the thread's own copy
    const TestXZKind kind_;
    const std::string answerPath_;
};

// The command threads of a station; Stop asks those running to end and
// waits for them.
class TestXZThreads {
public:
    explicit TestXZThreads(Station& station) : station_(station) {}
    ~TestXZThreads() { Stop(); }
    TestXZThreads(const TestXZThreads&) = delete;
    TestXZThreads& operator=(const TestXZThreads&) = delete;

    // One TProcCmdTestXZThd per ESD of the station's list, in list order, for
    // the command file at commandPath (used only for the answer names).
    void StartTestXZThreads(const std::string& commandPath, TestXZKind kind);
    void Stop();

private:
    struct Running {
        std::shared_ptr<std::atomic<bool>> ended;
        std::jthread thread;
    };

    Station& station_;
    std::mutex mutex_;
    std::vector<Running> threads_;
};

}  // namespace seal::station
