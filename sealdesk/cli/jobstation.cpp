/*
 * Runs a station inside a command-line job. JobStation claims the home, so a station that starts
 * meanwhile waits; it then builds a CommandLineView from the headless answers of the home's
 * configuration, starts a Station with that view and puts a DocumentRoad on top of it.
 * CommandLineView hands every question and notice to its headless_ member and adds only terminal
 * output: info messages on standard output and progress on standard error when that is a terminal.
 * ChosenSerials collects the ESDs picked with repeated --esd options, and SummaryExit prints a
 * job's one-line summary and turns it into the exit code.
 */
#include "sealdesk/cli/jobstation.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <stdexcept>

#include "platform/terminal.h"
#include "sealdesk/core/config.h"

namespace seal::station::cli {

bool CommandLineView::askYesNo(Question kind, std::string_view text, std::string_view caption) {
    return headless_.askYesNo(kind, text, caption);
}

std::optional<int> CommandLineView::askLastZSend(std::string_view serial) { return headless_.askLastZSend(serial); }

void CommandLineView::showInfo(std::string_view text, bool selfClosing) {
    headless_.showInfo(text, selfClosing);
    // The headless view handles the message first; the terminal then gets the same text on its own
    // line.
    std::cout << text << std::endl;
}

void CommandLineView::showBalloon(std::string_view text) { headless_.showBalloon(text); }

void CommandLineView::showExtraStatus(std::string_view serial, std::string_view code, bool selfClosing) {
    headless_.showExtraStatus(serial, code, selfClosing);
}

void CommandLineView::showLogLine(std::string_view /*line*/) {
    // The job's log lines are saved with the home's log; the terminal gets
    // the messages and the summary.
}

void CommandLineView::showConnectionStatus(std::string_view /*line*/) {}

void CommandLineView::showProgress(std::string_view task, int done, int total) {
    // Progress is drawn only on a terminal, so redirected standard error does not fill with
    // carriage-return lines.
    if (!isTerminal(stderr)) {
        return;
    }
    // "\r" redraws the same line, and %.*s prints the string_view by its length because it need
    // not end in a null byte; for example "Sending: 3 of 10".
    std::fprintf(stderr, "\r%.*s: %d of %d", static_cast<int>(task.size()), task.data(), done, total);
    if (done >= total) {
        std::fputc('\n', stderr);
    }
    std::fflush(stderr);
}

JobStation::JobStation(const std::string& home) {
    // A station that starts meanwhile finds the home taken by a job and
    // waits for it to end.
    claim_ = InstanceClaim::claim(home, [](const std::string& /*request*/) { return std::string(); }, kJobReply);
    // No claim means a station already holds the home, and the job refuses to run beside it.
    if (!claim_) {
        throw std::runtime_error("a station runs for " + home +
                                 "; it files and sends its Z reports itself (a \"Z\" command file in its Request "
                                 "folder asks it for one). Stop it to run this job here.");
    }
    const THeadlessRec answers = ReadConfig(home).headless;
    view_ = std::make_unique<CommandLineView>(
        HeadlessAnswers{answers.ProceedWithoutEsd, answers.Confirm48h, answers.SetLastZ});
    station_ = std::make_unique<Station>(StationOptions{.home = home, .view = view_.get()});
    station_->start();
    road_ = std::make_unique<DocumentRoad>(*station_);
}

// The road is released while the station is still running, then the station is shut down.
JobStation::~JobStation() {
    road_.reset();
    station_->shutdown();
}

std::vector<std::string> ChosenSerials(Args& args, const EsdList& configured) {
    std::vector<std::string> serials;
    // Takes --esd as often as it is given; every serial must be configured, duplicates are kept,
    // and no --esd gives an empty list.
    while (const auto serial = args.option("--esd")) {
        const bool known = std::any_of(configured.begin(), configured.end(),
                                       [&](const TCommInfoRec& esd) { return esd.EsdNo == *serial; });
        if (!known) {
            throw UsageError("no ESD " + *serial + " is configured (see sealdesk esd list)");
        }
        serials.push_back(*serial);
    }
    return serials;
}

int SummaryExit(const std::string& job, const TActionSummary& summary) {
    std::cout << job << ": " << summary.done << " done, " << summary.failed << " failed"
              << (summary.stopped ? ", the rest not tried" : "") << "\n";
    // Exit 0 only when nothing failed and the job was not stopped early, for example "3 done, 0
    // failed" exits 0 and "2 done, 0 failed, the rest not tried" exits 1.
    return summary.failed == 0 && !summary.stopped ? kExitDone : kExitFailed;
}

}  // namespace seal::station::cli
