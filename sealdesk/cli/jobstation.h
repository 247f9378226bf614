#pragma once

// The station of one command-line job (report, srpt, queue release): it holds the home's
// one-station claim for the job's length, so that no other station works the
// same ESDs, SRpt rows and record files meanwhile, and refuses (exit 1) when
// a station already runs for the home. Its view answers questions as the
// headless station does, prints the station's messages and, on a terminal,
// the progress of long runs.

#include <memory>
#include <string>

#include "platform/instance.h"
#include "sealdesk/cli/cliargs.h"
#include "sealdesk/core/headlessview.h"
#include "sealdesk/core/station.h"
#include "sealdesk/closing/reportactions.h"
#include "sealdesk/road/documentroad.h"

namespace seal::station::cli {

class CommandLineView final : public StationView {
public:
    explicit CommandLineView(HeadlessAnswers answers) : headless_(answers, nullptr) {}

    bool askYesNo(Question kind, std::string_view text, std::string_view caption) override;
    std::optional<int> askLastZSend(std::string_view serial) override;
    // Printed on standard output.
    void showInfo(std::string_view text, bool selfClosing) override;
    void showBalloon(std::string_view text) override;
    void showExtraStatus(std::string_view serial, std::string_view code, bool selfClosing) override;
    void showLogLine(std::string_view line) override;
    void showConnectionStatus(std::string_view line) override;
    void bringToFront() override {}
    void hideToTray() override {}
    // "task: done of total" redrawn on standard error when it is a terminal.
    void showProgress(std::string_view task, int done, int total) override;

private:
    HeadlessView headless_;
};

class JobStation {
public:
    // Throws std::runtime_error when a station runs for the home, or when the
    // home or its database cannot be used.
    explicit JobStation(const std::string& home);
    ~JobStation();
    JobStation(const JobStation&) = delete;
    JobStation& operator=(const JobStation&) = delete;

    Station& station() { return *station_; }
    // The station's road, never started: through it a Z the job issues first
    // decides the journal's open documents of its ESD, and a person's
    // release of a held document is carried out.
    DocumentRoad& road() { return *road_; }

private:
    std::unique_ptr<InstanceClaim> claim_;
    std::unique_ptr<CommandLineView> view_;
    std::unique_ptr<Station> station_;
    std::unique_ptr<DocumentRoad> road_;
};

// The serials of every "--esd SERIAL" (UsageError for one not configured).
std::vector<std::string> ChosenSerials(Args& args, const EsdList& configured);

// Prints "job: N done, M failed" and gives the exit code: 0 when nothing
// failed or was left untried, else 1.
int SummaryExit(const std::string& job, const TActionSummary& summary);

}  // namespace seal::station::cli
