/*
 * Supplies the station tests with a fake view, simulated ESDs, prepared homes and readers of what
 * the station writes to disk. RecordingView locks one mutex in each recorded call and each getter,
 * and its getters return copies; askYesNo and askLastZSend reply from its public fields.
 * FreshSerial, StartEsd, EsdRow and PrepareHome set a home up in that order, and AwaitAnswer,
 * TableLines and SavedLogLines read results back as lines.
 */
#include "tests/sealdesk/stationtestkit.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "sealdesk/core/dm.h"
#include "sealdesk/core/config.h"
#include "sealdesk/core/stationhome.h"

namespace seal::test {

// Records each question's text and gives the same answer field every time; kind and caption are
// not kept.
bool RecordingView::askYesNo(station::Question /*kind*/, std::string_view text, std::string_view /*caption*/) {
    std::lock_guard lock(mutex_);
    questions_.emplace_back(text);
    return answer;
}

std::optional<int> RecordingView::askLastZSend(std::string_view /*serial*/) { return lastZAnswer; }
void RecordingView::showInfo(std::string_view text, bool /*selfClosing*/) {
    std::lock_guard lock(mutex_);
    infos_.emplace_back(text);
}
void RecordingView::showBalloon(std::string_view text) {
    std::lock_guard lock(mutex_);
    balloons_.emplace_back(text);
}

// Stored as serial and code joined by one space, e.g. "ES000100000 0100".
void RecordingView::showExtraStatus(std::string_view serial, std::string_view code, bool /*selfClosing*/) {
    std::lock_guard lock(mutex_);
    extraStatus_.push_back(std::string(serial) + " " + std::string(code));
}

void RecordingView::showLogLine(std::string_view line) {
    std::lock_guard lock(mutex_);
    logLines_.emplace_back(line);
}

void RecordingView::showConnectionStatus(std::string_view /*line*/) {}

void RecordingView::bringToFront() {
    std::lock_guard lock(mutex_);
    ++shown_;
}

// Task "Export" with done 2 and total 5 is stored as "Export 2/5".
void RecordingView::showProgress(std::string_view task, int done, int total) {
    std::lock_guard lock(mutex_);
    progress_.push_back(std::string(task) + " " + std::to_string(done) + "/" + std::to_string(total));
}

void RecordingView::showReports() {
    std::lock_guard lock(mutex_);
    ++reportsShown_;
}

std::vector<std::string> RecordingView::questions() const {
    std::lock_guard lock(mutex_);
    return questions_;
}

std::vector<std::string> RecordingView::extraStatus() const {
    std::lock_guard lock(mutex_);
    return extraStatus_;
}

std::vector<std::string> RecordingView::logLines() const {
    std::lock_guard lock(mutex_);
    return logLines_;
}

std::vector<std::string> RecordingView::infos() const {
    std::lock_guard lock(mutex_);
    return infos_;
}

std::vector<std::string> RecordingView::balloons() const {
    std::lock_guard lock(mutex_);
    return balloons_;
}

std::vector<std::string> RecordingView::progress() const {
    std::lock_guard lock(mutex_);
    return progress_;
}

int RecordingView::shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
}

int RecordingView::reportsShown() const {
    std::lock_guard lock(mutex_);
    return reportsShown_;
}

// The static atomic counter gives each call in the program, from any thread, the next number: the
// first call gives "ES000100000", the second "ES000100001". The 16-byte buffer fits ES, nine
// digits and the terminator.
std::string FreshSerial() {
    static std::atomic<int> next{0};
    char serial[16];
    std::snprintf(serial, sizeof serial, "ES%09d", 100000 + next++);
    return serial;
}

// Latency is set before start, so it holds from the first reply on.
std::unique_ptr<esdsim::Simulator> StartEsd(const std::string& serial, std::chrono::milliseconds latency) {
    esdsim::Options options;
    options.serial = serial;
    auto simulator = std::make_unique<esdsim::Simulator>(options);
    simulator->setLatency(latency);
    simulator->start();
    return simulator;
}

station::TCommInfoRec EsdRow(const std::string& serial, int port) {
    station::TCommInfoRec esd;
    esd.EsdNo = serial;
    esd.IpAddr = "127.0.0.1";
    esd.IpPort = port;
    esd.aesKey = std::string(64, 'A');
    return esd;
}

// Seeds from the installed data folder, switches the reachability probe to TCP, then saves each
// ESD through one TDataMod; an empty list leaves EsdSet as seeding made it.
void PrepareHome(const std::string& home, const std::vector<station::TCommInfoRec>& esds) {
    station::SeedHome(home, station::InstalledDataFolder());
    station::WriteConfigValue(home, "Other", "ReachProbe", "tcp");
    station::TDataMod data(home);
    for (const auto& esd : esds) {
        data.SaveEsd(esd);
    }
}

void AddInvoiceRule(const std::string& home) {
    station::TDataMod(home).InsertRuleRow(
        "TxtDocType", {{"DocType", "invoice"}, {"eTypeCap", "Split string"}, {"eStr", "#E#"}, {"cpSrc", "CP1253"}});
}

// Exports to a scratch file named after the table, drops each trailing CR, then deletes the file;
// scratch is prefixed as is, so it needs its own trailing separator.
std::vector<std::string> TableLines(station::TDataMod& data, const std::string& table, const std::string& scratch) {
    const std::string file = scratch + table + ".export.txt";
    data.ExportTable(table, file);
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    std::filesystem::remove(file);
    return lines;
}

// Splits on CR LF only: text after the last CR LF is not returned and fails the expectation, so
// "a\r\nb" gives {"a"} with start 3 against size 4; an empty text gives no lines and passes.
std::vector<std::string> AnswerLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (auto end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    EXPECT_EQ(start, text.size()) << "every line ends with CR LF";
    return lines;
}

std::vector<std::string> AwaitAnswer(const std::string& path) {
    // 3000 tries 10 ms apart make the 30 s limit; the text is split the first time readFileBytes
    // gives a value.
    for (int i = 0; i < 3000; ++i) {
        if (const auto text = readFileBytes(path)) {
            return AnswerLines(*text);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

std::vector<std::string> SavedLogLines(const std::string& home) {
    std::vector<std::string> lines;
    std::error_code error;
    // The error_code overload does not throw, so a home without a Log folder gives an empty list;
    // files come in directory iteration order.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home + "Log", error)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            lines.push_back(line);
        }
    }
    return lines;
}

}  // namespace seal::test
