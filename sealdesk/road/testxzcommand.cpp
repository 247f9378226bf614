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
#include "sealdesk/road/apidocuments.h"
#include "common/esdstatusreply.h"
#include "sealdesk/closing/zdayfiles.h"
#include "sealdesk/closing/zfiling.h"

namespace seal::station {
namespace {

constexpr std::chrono::milliseconds kBusyStep{50};
// How often a Z left in flight by a stop asks its ESD again for its counter.
constexpr std::chrono::milliseconds kCounterRetry{3000};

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

// The ESD's open day, asked again until the ESD tells it; none when stop
// was requested first. A Z left in flight is decided by it alone.
std::optional<int> awaitOpenDay(Station& station, const TCommInfoRec& esd, const std::stop_token& stop) {
    for (;;) {
        const auto status = station.device().statusOf(esd.EsdNo);
        if (status && status->counters) {
            return status->counters->zNo;
        }
        if (!SleepUnlessStopped(station.clock(), kCounterRetry, stop)) {
            return std::nullopt;
        }
    }
}

// The Z record of a day the ESD closed, as the lost-Z retrieval reads it.
std::optional<ZRecord> closedDay(Station& station, const EsdConversation& talk, int zNo) {
    const auto reply = station.device().lostZReport(talk, zNo);
    const auto z = reply ? ParseZRecord(*reply) : std::nullopt;
    if (!z) {
        LogLine(talk.serial() + ": the record of Z " + FourDigits(zNo) + " cannot be read back from the ESD.");
    }
    return z;
}

}  // namespace

std::optional<TestXZKind> TestXZKindOf(std::string_view verb) {
    if (verb == "?") {
        return TestXZKind::Test;
    }
    if (verb == "X") {
        return TestXZKind::X;
    }
    if (verb == "Z") {
        return TestXZKind::Z;
    }
    return std::nullopt;
}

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

TProcCmdTestXZThd::TProcCmdTestXZThd(Station& station, CommandJournal& journal, TCommInfoRec esd, TCommandRow row,
                                     std::function<void(const TCommandRow&)> answered)
    : station_(station),
      journal_(journal),
      esd_(std::move(esd)),
      row_(std::move(row)),
      answered_(std::move(answered)) {}

void TProcCmdTestXZThd::Execute(const std::stop_token& stop) {
    try {
        switch (row_.state) {
            case CommandState::Pending:
                run(stop);
                return;
            case CommandState::Issuing:
                if (row_.kind == TestXZKind::X) {
                    // An X changes nothing on the ESD: printed twice is better than not at all.
                    LogLine(esd_.EsdNo + ": the X report of " + row_.command +
                            " was being printed when the station stopped; it is printed again.");
                } else if (!awaitOpenDay(station_, esd_, stop)) {
                    return;  // only the ESD's counter tells whether the Z was issued
                }
                run(stop);
                return;
            case CommandState::Answering:
                publish(stop);
                return;
            case CommandState::Answered:
                answered_(row_);
                return;
        }
    } catch (const std::exception& error) {
        LogLine(std::string("TProcCmdTestXZThd.Execute:") + error.what());
    }
}

void TProcCmdTestXZThd::run(const std::stop_token& stop) {
    EsdDevice& device = station_.device();
    EsdState& state = station_.state();
    Clock& clock = station_.clock();
    bool reachable = false;
    {
        const EsdConversation talk = device.talk(esd_);
        reachable = device.probe(talk);
    }
    if (!reachable) {
        answer({"2", kUnreachableStatus}, stop);
        return;
    }
    std::vector<std::string> lines;
    {
        BusyHold busy(state, esd_.EsdNo);
        if (row_.kind != TestXZKind::Test && !busy.take(clock, stop)) {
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
        if (!WaitForFreeAnswer(row_.answer, clock, stop)) {
            return;
        }
        lines = row_.kind == TestXZKind::Test ? test(status.text())
                : row_.kind == TestXZKind::X  ? xReport(status.text())
                                              : zReport(status.text());
    }
    // The ESD is free for the next command before the answer says it is done.
    answer(lines, stop);
}

void TProcCmdTestXZThd::answer(const std::vector<std::string>& lines, const std::stop_token& stop) {
    if (!StageAnswer(lines, row_.answer, station_.state(), station_.clock(), stop)) {
        return;  // the row stays as it is; the next start takes it up
    }
    journal_.MarkAnswering(row_.id);
    publish(stop);
}

void TProcCmdTestXZThd::publish(const std::stop_token& stop) {
    // No staged file left: it was moved into place before a stop.
    if (std::filesystem::exists(StagedAnswerPath(row_.answer)) &&
        !PublishAnswer(row_.answer, station_.clock(), stop)) {
        return;
    }
    answered_(row_);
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
    const EsdConversation talk = device.talk(esd_);
    journal_.MarkIssuing(row_.id, 0);
    const bool printed = device.printXReport(talk) == 0;
    return {printed ? "0" : "1", status};
}

std::vector<std::string> TProcCmdTestXZThd::zReport(const std::string& status) {
    const std::vector<std::string> failed{"1", status};
    TEsdInformation info(station_.clock());
    // A Z that may have been issued before a stop is filed and answered even
    // when the identity cannot be read; its answer then lacks the counts.
    const bool inFlight = row_.state == CommandState::Issuing;
    if (!information(info) && !inFlight) {
        return failed;
    }
    const auto z = issueZ();
    if (!z) {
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

std::optional<ZRecord> TProcCmdTestXZThd::issueZ() {
    EsdDevice& device = station_.device();
    const std::string workFile = ZReportWorkFile(station_);
    const FileRemover removeWorkFile(workFile);
    {
        const EsdConversation talk = device.talk(esd_);
        const auto status = device.status(talk);
        if (!status || !status->counters) {
            LogLine(esd_.EsdNo + ": the ESD's Z counter cannot be read; no Z is issued.");
            return std::nullopt;
        }
        const int openDay = status->counters->zNo;
        if (row_.state == CommandState::Issuing && openDay > row_.zBefore) {
            LogLine(esd_.EsdNo + ": the Z of " + row_.command +
                    " was issued before the station stopped; its day is filed from the ESD's record.");
            return closedDay(station_, talk, row_.zBefore);
        }
        station_.settleBeforeZ(talk);
        // On disk before the ESD is asked: a start that finds the ESD's open
        // day past it knows the Z was issued.
        journal_.MarkIssuing(row_.id, openDay);
        if (device.printZReport(talk, workFile) != 0) {
            LogLine(esd_.EsdNo + ":PrintZReport fail.");
            return std::nullopt;
        }
    }
    const auto line = ZReportFirstLine(workFile);
    if (!line) {
        LogLine(esd_.EsdNo + ":PrintZReport file not exists.");
        return std::nullopt;
    }
    const auto z = ParseZRecord(*line);
    if (!z) {
        LogLine(esd_.EsdNo + ":PrintZReport first line is empty.");
    }
    return z;
}

TestXZThreads::TestXZThreads(Station& station, CommandQueue& queue)
    : station_(station), queue_(queue), journal_(station.home()) {}

void TestXZThreads::StartTestXZThreads(const std::string& commandPath, TestXZKind kind) {
    const TConfigRec config = station_.config();
    // The API's commands answer into the API's folder, and may name one ESD.
    const bool fromApi = IsApiCommandPath(station_.home(), commandPath);
    const std::string onlyEsd = fromApi ? ReadApiTestXZEsd(commandPath) : std::string();
    const auto answerPath = [&](const std::string& esdNo) {
        return fromApi ? ApiTestXZAnswerPath(station_.home(), ApiCommandId(commandPath), esdNo)
                       : config.AnswerFile +
                             TestXZAnswerName(kind, TestIdentifier(commandPath, CommandFoldersFrom(config).triples), esdNo);
    };
    std::vector<TCommInfoRec> esds;
    for (const auto& esd : config.esdList) {
        if (onlyEsd.empty() || esd.EsdNo == onlyEsd) {
            esds.push_back(esd);
        }
    }
    std::vector<TCommandRow> rows;
    {
        const std::lock_guard lock(commandsMutex_);
        if (journal_.Has(commandPath)) {
            return;  // its rows finish it
        }
        if (!std::filesystem::exists(commandPath) || esds.empty()) {
            queue_.FinishCommand(commandPath, {});  // finished already, or no ESD to answer
            return;
        }
        for (const auto& esd : esds) {
            rows.push_back({.command = commandPath, .kind = kind, .esdNo = esd.EsdNo, .answer = answerPath(esd.EsdNo)});
        }
        journal_.Begin(rows);
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        launchRow(esds[i], rows[i]);
    }
}

void TestXZThreads::Resume() {
    const TConfigRec config = station_.config();
    for (const auto& row : journal_.Rows()) {
        auto esd = FindStationEsd(config, row.esdNo);
        if (row.command.empty()) {
            launch([this, row](const std::stop_token& stop) { resumeDailyZ(row, stop); });
            continue;
        }
        if (!esd) {
            // The ESD left the list: it cannot be reached, and says so.
            esd.emplace();
            esd->EsdNo = row.esdNo;
        }
        launchRow(*esd, row);
    }
}

bool TestXZThreads::IssueDailyZ(const std::string& serial) {
    TCommandRow row;  // no command file, no answer
    row.kind = TestXZKind::Z;
    row.esdNo = serial;
    std::vector<TCommandRow> rows{row};
    journal_.Begin(rows);
    const std::int64_t id = rows.front().id;
    const bool filed = IssueAndFileZReport(station_, serial, [this, id](const EsdConversation& talk) {
        const auto status = station_.device().status(talk);
        if (!status || !status->counters) {
            LogLine(talk.serial() + ": the ESD's Z counter cannot be read; no Z is issued.");
            return false;
        }
        journal_.MarkIssuing(id, status->counters->zNo);
        return true;
    });
    journal_.Remove(id);
    return filed;
}

void TestXZThreads::resumeDailyZ(const TCommandRow& row, const std::stop_token& stop) {
    const auto esd = FindStationEsd(station_.config(), row.esdNo);
    if (row.state == CommandState::Issuing && esd) {
        const auto openDay = awaitOpenDay(station_, *esd, stop);
        if (!openDay) {
            return;  // stopped: the next start decides it
        }
        if (*openDay > row.zBefore) {
            std::optional<ZRecord> z;
            {
                const EsdConversation talk = station_.device().talk(*esd);
                z = closedDay(station_, talk, row.zBefore);
            }
            LogLine(row.esdNo + ": the 24-hour Z was issued before the station stopped; its day is filed now.");
            if (!z || FileZDay(station_, *esd, *z) == ZDayFiling::NoDayFiles) {
                return;  // the row stays for the next start
            }
        }
    }
    // Never issued: the worker that asked for it asks again while the ESD's day is too old.
    journal_.Remove(row.id);
}

void TestXZThreads::launchRow(const TCommInfoRec& esd, const TCommandRow& row) {
    auto command = std::make_shared<TProcCmdTestXZThd>(station_, journal_, esd, row,
                                                       [this](const TCommandRow& done) { answered(done); });
    launch([command](const std::stop_token& stop) { command->Execute(stop); });
}

void TestXZThreads::launch(std::function<void(const std::stop_token&)> work) {
    const std::lock_guard lock(mutex_);
    std::erase_if(threads_, [](const Running& running) { return running.ended->load(); });
    auto ended = std::make_shared<std::atomic<bool>>(false);
    threads_.push_back({ended, std::jthread([work = std::move(work), ended](const std::stop_token& stop) {
                            work(stop);
                            ended->store(true);
                        })});
}

void TestXZThreads::answered(const TCommandRow& row) {
    const std::lock_guard lock(commandsMutex_);
    journal_.MarkAnswered(row.id);
    if (!journal_.AllAnswered(row.command)) {
        return;
    }
    // The file first: rows without a file are finished, a file without rows
    // would be started again.
    queue_.FinishCommand(row.command, {});
    journal_.RemoveCommand(row.command);
}

void TestXZThreads::Stop() {
    const std::lock_guard lock(mutex_);
    for (auto& running : threads_) {
        running.thread.request_stop();
    }
    threads_.clear();  // joins each
}

}  // namespace seal::station
