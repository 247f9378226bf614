#pragma once

// What the station's tests share: a view that records what the station shows
// and asks, fresh ESD serials, a simulated ESD registered in a home's EsdSet,
// and the rows of a table read back through its export.

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sealdesk/core/dm.h"
#include "sealdesk/core/stationview.h"
#include "tools/esdsim/simulator.h"

namespace seal::test {

class RecordingView final : public station::StationView {
public:
    bool askYesNo(station::Question kind, std::string_view text, std::string_view caption) override;
    std::optional<int> askLastZSend(std::string_view serial) override;
    void showInfo(std::string_view text, bool selfClosing) override;
    void showBalloon(std::string_view text) override;
    void showExtraStatus(std::string_view serial, std::string_view code, bool selfClosing) override;
    void showLogLine(std::string_view line) override;
    void showConnectionStatus(std::string_view line) override;
    void bringToFront() override;
    void hideToTray() override {}
    void showProgress(std::string_view task, int done, int total) override;
    void showReports() override;

    // Copies, safe while the station's threads still call the view.
    std::vector<std::string> questions() const;
    std::vector<std::string> extraStatus() const;
    std::vector<std::string> logLines() const;
    std::vector<std::string> infos() const;
    std::vector<std::string> balloons() const;
    // "task done/total" of each progress step.
    std::vector<std::string> progress() const;
    int shown() const;
    int reportsShown() const;

    bool answer = true;
    // What askLastZSend gives: the last Z the tax server has, or nobody answers.
    std::optional<int> lastZAnswer;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> questions_;
    std::vector<std::string> extraStatus_;
    std::vector<std::string> logLines_;
    std::vector<std::string> infos_;
    std::vector<std::string> balloons_;
    std::vector<std::string> progress_;
    int shown_ = 0;
    int reportsShown_ = 0;
};

// "ES" and nine digits, never the same twice in one test program (the device
// library's registry never forgets a serial).
std::string FreshSerial();

// A simulated ESD on 127.0.0.1 with its own serial; latency holds back each of
// its replies, as a device on a slow line does.
std::unique_ptr<esdsim::Simulator> StartEsd(const std::string& serial,
                                            std::chrono::milliseconds latency = std::chrono::milliseconds{0});

// The ESD's row as the station stores it: TCP on the simulator's port, with a key.
station::TCommInfoRec EsdRow(const std::string& serial, int port);

// The home made ready for a test station: seeded, the ESDs in EsdSet, and
// reachability probed over TCP (ICMP is not for tests).
void PrepareHome(const std::string& home, const std::vector<station::TCommInfoRec>& esds);
// The text rule of the kit's invoices in the home's database: a document
// type "invoice" in CP1253 whose E data follows "#E#".
void AddInvoiceRule(const std::string& home);

// The rows of a table as its TAB-separated export lines, the header first.
std::vector<std::string> TableLines(station::TDataMod& data, const std::string& table, const std::string& scratch);

// The lines of an answer file's text; a failed expectation when a line is not
// ended by CR LF.
std::vector<std::string> AnswerLines(const std::string& text);

// The lines of the answer file at path once it is there (up to 30 s); empty
// when none came.
std::vector<std::string> AwaitAnswer(const std::string& path);

// Every line of every log file saved under the home.
std::vector<std::string> SavedLogLines(const std::string& home);

}  // namespace seal::test
