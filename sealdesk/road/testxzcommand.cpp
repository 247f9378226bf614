#include "sealdesk/road/testxzcommand.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <utility>

#include "common/esdinfo.h"
#include "common/pubfunc.h"
#include "platform/datetime.h"
#include "common/fileremover.h"
#include "sealdesk/road/answerwriter.h"
#include "common/esdstatusreply.h"
#include "sealdesk/closing/zfiling.h"

namespace seal::station {
namespace {

constexpr std::chrono::milliseconds kBusyStep{50};

// The ESD's busy flag, set while an X runs on it and cleared on every way out.
class BusyHold {
public:
    BusyHold(EsdState& state, std::string EsdNo) : state_(state), EsdNo_(std::move(EsdNo)) {}
    ~BusyHold() {
        if (held_) {
            state_.SetEsdBusy(EsdNo_, false);
        }
    }
    BusyHold(const BusyHold&) = delete;
    BusyHold& operator=(const BusyHold&) = delete;

    // Waits in 50 ms steps while another command has the ESD busy, then sets
    // the flag; the look and the set are one step of the state table, so two
    // commands never both take it. False when stop was requested first.
    bool take(Clock& clock, const std::stop_token& stop) {
        while (!stop.stop_requested()) {
            if (state_.TryTakeEsdBusy(EsdNo_)) {
                held_ = true;
                return true;
            }
            clock.sleepFor(kBusyStep);
        }
        return false;
    }

private:
    EsdState& state_;
    const std::string EsdNo_;
    bool held_ = false;
};

// "%0.4s": at most the first four characters.
std::string firstFour(const std::string& text) { return text.substr(0, 4); }

// The ESD's clock as "yymmddhhmm" from its separate date and time fields.
std::string esdDateTime(const TEsdInformation& info) {
    LocalDateTime when = info.Date;
    when.hour = info.Time.hour;
    when.minute = info.Time.minute;
    return formatDateTime(DateTimeFormat::Minutes10, when);
}

}  // namespace

std::string TestIdentifier(const std::string& commandPath, const std::vector<TPrefixRec>& triples) {
    const std::string name = std::filesystem::path(commandPath).filename().string();
    const auto triple = ChoosePrefixTriple(name, triples);
    if (!triple) {
        return {};
    }
    const std::string rest = name.substr(triple->Command.size());
    return rest.substr(0, rest.find('.'));
}

std::string TestXZAnswerName(TestXZKind kind, const std::string& identifier, const std::string& EsdNo) {
    switch (kind) {
    case TestXZKind::Test:
        return (identifier.empty() ? "AnswerTest_" : "AnswerTest" + identifier + "_") + EsdNo + ".txt";
    case TestXZKind::X:
        return "AnswerX_" + EsdNo + ".txt";
    case TestXZKind::Z:
        return "AnswerZ_" + EsdNo + ".txt";
    }
    return "Answer_" + EsdNo + ".txt";
}

TProcCmdTestXZThd::TProcCmdTestXZThd(Station& station, TCommInfoRec esd, TestXZKind kind, std::string answerPath)
    : station_(station), esd_(std::move(esd)), kind_(kind), answerPath_(std::move(answerPath)) {}

void TProcCmdTestXZThd::Execute(const std::stop_token& stop) {
    try {
        EsdDevice& device = station_.device();
        EsdState& state = station_.state();
        Clock& clock = station_.clock();
        bool reachable = false;
        {
            const EsdConversation talk = device.talk(esd_);
            reachable = device.probe(talk);
        }
        if (!reachable) {
            WriteAnswer({"2", kUnreachableStatus}, answerPath_, state, clock, stop);
            return;
        }
        BusyHold busy(state, esd_.EsdNo);
        if (kind_ != TestXZKind::Test && !busy.take(clock, stop)) {
            return;
        }
        TEsdStatusReply status;
        {
            const EsdConversation talk = device.talk(esd_);
            status = device.status(talk).value_or(TEsdStatusReply{});
        }
        if (status.sta2() != 0 && !station_.testMode()) {
            station_.post(event::ExtraStatus{esd_.EsdNo, "0" + status.hex()});
        }
        // The device's work waits too, so that its result is never overtaken
        // by an answer the business program has not read yet.
        if (!WaitForFreeAnswer(answerPath_, clock, stop)) {
            return;
        }
        const auto lines = kind_ == TestXZKind::Test ? test(status.text())
                           : kind_ == TestXZKind::X ? xReport(status.text())
                                                    : zReport(status.text());
        WriteAnswer(lines, answerPath_, state, clock, stop);
    } catch (const std::exception& error) {
        LogLine(std::string("TProcCmdTestXZThd.Execute:") + error.what());
    }
}

bool TProcCmdTestXZThd::information(TEsdInformation& info) {
    if (station_.testMode()) {
        return false;  // nothing is fetched from the ESD in TEST mode
    }
    EsdDevice& device = station_.device();
    const EsdConversation talk = device.talk(esd_);
    return device.probe(talk) && device.information(talk, info);
}

std::vector<std::string> TProcCmdTestXZThd::test(const std::string& status) {
    TEsdInformation info(station_.clock());
    if (!information(info)) {
        return {"1", status};
    }
    return {"0",
            status,
            firstFour(info.DailySignatures),
            firstFour(info.TotalZReports),
            esdDateTime(info),
            info.SerialNumber,
            info.Version,
            info.Model,
            info.TotalSignatures,
            info.HeaderChanges};
}

std::vector<std::string> TProcCmdTestXZThd::xReport(const std::string& status) {
    EsdDevice& device = station_.device();
    const bool printed = device.printXReport(device.talk(esd_)) == 0;
    return {printed ? "0" : "1", status};
}

std::vector<std::string> TProcCmdTestXZThd::zReport(const std::string& status) {
    const std::vector<std::string> failed{"1", status};
    TEsdInformation info(station_.clock());
    if (!information(info)) {
        return failed;
    }
    const std::string workFile = ZReportWorkFile(station_);
    const FileRemover removeWorkFile(workFile);
    EsdDevice& device = station_.device();
    if (device.printZReport(device.talk(esd_), workFile) != 0) {
        LogLine(esd_.EsdNo + ":PrintZReport fail.");
        return failed;
    }
    const auto line = ZReportFirstLine(workFile);
    if (!line) {
        LogLine(esd_.EsdNo + ":PrintZReport file not exists.");
        return failed;
    }
    const auto z = ParseZRecord(*line);
    if (!z) {
        LogLine(esd_.EsdNo + ":PrintZReport first line is empty.");
        return failed;
    }
    const ZDayFiling filed = FileZDay(station_, esd_, *z);
    if (filed == ZDayFiling::NoDayFiles || filed == ZDayFiling::NoSFile) {
        LogLine(esd_.EsdNo + ":SaveseRecordFile fail.");
        return failed;
    }
    return {filed == ZDayFiling::Sent ? "0 0" : "0 1", z->status, z->cLine, z->zno, z->zDateTime,
            esd_.EsdNo, info.DailySignatures, info.TotalSignatures};
}

void TestXZThreads::StartTestXZThreads(const std::string& commandPath, TestXZKind kind) {
    const TConfigRec config = station_.config();
    const std::string identifier = TestIdentifier(commandPath, CommandFoldersFrom(config).triples);
    const std::lock_guard lock(mutex_);
    std::erase_if(threads_, [](const Running& running) { return running.ended->load(); });
    for (const auto& esd : config.esdList) {
        auto command = std::make_shared<TProcCmdTestXZThd>(
            station_, esd, kind, config.AnswerFile + TestXZAnswerName(kind, identifier, esd.EsdNo));
        auto ended = std::make_shared<std::atomic<bool>>(false);
        threads_.push_back({ended, std::jthread([command, ended](const std::stop_token& stop) {
                                command->Execute(stop);
                                ended->store(true);
                            })});
    }
}

void TestXZThreads::Stop() {
    const std::lock_guard lock(mutex_);
    for (auto& running : threads_) {
        running.thread.request_stop();
    }
    threads_.clear();  // joins each
}

}  // namespace seal::station
