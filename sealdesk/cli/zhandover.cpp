/*
 * Hands a Z report to a running station through its request folder and waits for one answer file
 * per configured ESD. Before anything is dropped, an unread earlier answer for any ESD stops the
 * run. The answer files are polled until all are in or ten minutes pass. Each answer is printed
 * with its verdict and removed. Anything other than "0 0", and any missing answer, counts as a
 * failure.
 */
#include "sealdesk/cli/zhandover.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <thread>

#include "platform/files.h"
#include "platform/terminal.h"
#include "sealdesk/cli/cliargs.h"
#include "sealdesk/cli/jobstation.h"
#include "sealdesk/cli/requestdrop.h"
#include "sealdesk/core/config.h"
#include "sealdesk/road/testxzcommand.h"

namespace seal::station::cli {
namespace {

// A Z report, its filing and the upload of the days the server lacks.
constexpr std::chrono::minutes kAnswerWait{10};
// Interval between passes over the answer files still awaited.
constexpr std::chrono::milliseconds kPoll{100};

// What the first line of a Z answer says.
std::string verdict(const std::string& firstLine) {
    if (firstLine == "0 0") {
        return "day closed, filed and sent";
    }
    if (firstLine == "0 1") {
        return "day closed and filed; sending failed (sealdesk srpt send tries again)";
    }
    if (firstLine == "2") {
        return "the ESD cannot be reached";
    }
    return "the Z report failed";
}

}  // namespace

int HandZToRunningStation(const std::string& home) {
    const TConfigRec config = ReadConfig(home);
    const EsdList esds = OpenStationData(home)->ListEsd();
    if (esds.empty()) {
        std::cout << "No ESD is configured. Add one with: sealdesk esd add SERIAL --tcp HOST:PORT --key -\n";
        return kExitDone;
    }
    const TCommandFolders folders = CommandFoldersFrom(config);
    std::map<std::string, std::string> answers;  // serial -> answer file
    for (const auto& esd : esds) {
        const std::string answer = folders.AnswerFolder + TestXZAnswerName(TestXZKind::Z, "", esd.EsdNo);
        if (std::filesystem::exists(answer)) {
            // The station waits until it is read; it may be a business program's.
            std::cerr << "sealdesk: an earlier Z answer has not been read yet: " << answer << "\n";
            return kExitFailed;
        }
        answers.emplace(esd.EsdNo, answer);
    }
    if (!DropIntoRequest(folders, "Z", std::nullopt)) {
        return kExitFailed;
    }
    std::cout << "A station runs for " << home << ": the Z reports were handed to it.\n" << std::flush;

    const bool terminal = isTerminal(stderr);
    const std::size_t total = answers.size();
    int failed = 0;
    const auto deadline = std::chrono::steady_clock::now() + kAnswerWait;
    // Each pass tries every awaited file. A file that cannot be read yet stays in the map for the
    // next pass.
    while (!answers.empty() && std::chrono::steady_clock::now() < deadline) {
        for (auto it = answers.begin(); it != answers.end();) {
            const auto bytes = readFileBytes(it->second);
            if (!bytes) {
                ++it;
                continue;
            }
            std::remove(it->second.c_str());
            // Only the first line decides the verdict, cut at the first \r or \n. The whole answer
            // is still printed.
            const std::string firstLine = bytes->substr(0, bytes->find_first_of("\r\n"));
            failed += firstLine == "0 0" ? 0 : 1;
            std::cout << it->first << ": " << verdict(firstLine) << "\n" << *bytes << std::flush;
            it = answers.erase(it);
            if (terminal) {
                // The running count goes to stderr only on a terminal, so piped output holds only
                // the answers.
                std::fprintf(stderr, "Z answers: %zu of %zu\n", total - answers.size(), total);
            }
        }
        std::this_thread::sleep_for(kPoll);
    }
    // ESDs still in the map got no answer before the deadline; each counts as one failure.
    for (const auto& [serial, answer] : answers) {
        std::cerr << "sealdesk: no Z answer for " << serial << " in " << kAnswerWait.count() << " minutes (" << answer
                  << ")\n";
        ++failed;
    }
    TActionSummary summary;
    // Example: three ESDs, one answered "0 1" and one silent, give done 1 and failed 2.
    summary.done = static_cast<int>(total) - failed;
    summary.failed = failed;
    return SummaryExit("report z", summary);
}

}  // namespace seal::station::cli
