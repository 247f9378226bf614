/*
 * Runs the client's operations on the ESD and turns each into an integer result. A public
 * operation takes the client's in-use guard through RunExclusive, waiting or not as its flag says,
 * picks a channel, sends frames built by requests through Exchange and reads the reply's code,
 * length and text fields. Most go through guarded, which turns any thrown std::exception into a
 * logged -1. Results mostly follow one scheme: 0 done, 1 busy, -1 no answer or a local failure, -2
 * a refusal, with a few operations adding values of their own. Report texts end up in text files
 * written whole, one CR LF line per entry.
 */
#include "devicelink/esdcommandset.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <stdexcept>
#include <utility>
#include <vector>

#include "common/esdinfo.h"
#include "common/pubfunc.h"
#include "devicelink/esdrequests.h"
#include "platform/files.h"

namespace seal {
namespace {

// Every byte at or below space counts as blank, so NUL and control bytes are trimmed too; the
// unsigned cast keeps bytes above 127 from comparing as negative and being taken for blanks.
bool isBlank(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

std::string trimRight(std::string text) {
    while (!text.empty() && isBlank(text.back())) {
        text.pop_back();
    }
    return text;
}

std::string trim(std::string text) {
    text = trimRight(std::move(text));
    // The trailing blanks go first, so the scan for the first non-blank never has to look past the
    // end.
    const auto first = std::find_if_not(text.begin(), text.end(), isBlank);
    return std::string(first, text.end());
}

int toInteger(const std::string& text) {
    const std::string digits = trim(text);
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Only surrounding blanks are allowed: " 0012 " gives 12, while "12a", "+5", an empty text or
    // a value beyond int throw, which the guarded operations turn into -1.
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) {
        throw std::invalid_argument("not a number: '" + text + "'");
    }
    return value;
}

// The text files the client writes: one text per line, CR LF after each.
void saveLines(const std::string& path, const std::vector<std::string>& lines) {
    // An empty list writes an empty file.
    std::string bytes;
    for (const auto& line : lines) {
        bytes += line;
        bytes += "\r\n";
    }
    if (!writeFileReplacing(path, bytes)) {
        throw std::runtime_error("cannot write " + path);
    }
}

// Empty pieces are kept: "a//b" gives "a", "", "b", a trailing separator adds a last empty piece,
// and an empty text gives one empty piece.
std::vector<std::string> splitAll(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const auto at = text.find(separator, start);
        pieces.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) {
            return pieces;
        }
        start = at + 1;
    }
}

// A file that cannot be read throws rather than giving empty data, so a wrong path never goes to
// the ESD as an empty block.
std::vector<std::uint8_t> readWhole(const std::string& path) {
    const auto bytes = readFileBytes(path);
    if (!bytes) {
        throw std::runtime_error("cannot read " + path);
    }
    return {bytes->begin(), bytes->end()};
}

}  // namespace

TEsdCommandSet::TEsdCommandSet(std::string name, Clock& clock, std::shared_ptr<UiHooks> hooks)
    : name_(std::move(name)), clock_(clock), hooks_(std::move(hooks)) {}

UiHooks& TEsdCommandSet::hooks() {
    // The hooks are fetched from GetUiHooks at first use when none were passed in, and kept from
    // then on.
    if (!hooks_) {
        hooks_ = GetUiHooks();
    }
    return *hooks_;
}

void TEsdCommandSet::logFailure(const char* operation, const std::exception& error) const {
    LogLine(name_ + "." + operation + ": " + error.what());
}

// Per thread, so a preparation set up by one thread is never applied to a call made on another.
thread_local const TEsdCommandSet::PendingPreparation* TEsdCommandSet::pendingPreparation_ = nullptr;

bool TEsdCommandSet::TryBeginUse(bool wait) {
    bool expected = false;
    // compare_exchange writes the value it found into expected when it fails, which is why
    // expected is set back to false before every retry.
    if (inUse_.compare_exchange_strong(expected, true)) {
        return true;
    }
    if (!wait) {
        return false;
    }
    // With wait set, the flag is tried again every kInUseStep until kInUseWait has passed by the
    // injected clock; false means the guard was still held.
    const auto deadline = clock_.now() + kInUseWait;
    while (clock_.now() < deadline) {
        clock_.sleepFor(kInUseStep);
        expected = false;
        if (inUse_.compare_exchange_strong(expected, true)) {
            return true;
        }
    }
    return false;
}

void TEsdCommandSet::EndUse() {
    // Clears the flag without checking who set it; it must only follow a successful TryBeginUse.
    inUse_.store(false);
}

void TEsdCommandSet::applyPendingPreparation() {
    // Only a preparation that names this client runs, so one left for another client on the same
    // thread is ignored.
    if (pendingPreparation_ != nullptr && pendingPreparation_->client == this) {
        pendingPreparation_->prepare();
    }
}

// Operations never throw: a file or conversion error inside ends them with -1.
template <class Body>
int TEsdCommandSet::guarded(const char* operation, bool wait, Channel channel, Body&& body) {
    // The channel is chosen inside the try, so a failure while switching is logged and ends in -1
    // like a failure of the body.
    return RunExclusive(wait, [&]() -> int {
        try {
            useChannel(channel);
            return body();
        } catch (const std::exception& error) {
            logFailure(operation, error);
            return -1;
        }
    });
}

// Takes no guard itself: GetESDStatus and zReport call it while already holding the guard.
int TEsdCommandSet::statusQuery(ReplyBuffer& reply) {
    try {
        useChannel(Channel::Status);
        return simpleCommand(requests::Status(protocol_, EsdSerial), reply);
    } catch (const std::exception& error) {
        logFailure("GetESDStatus", error);
        return -1;
    }
}

int TEsdCommandSet::simpleCommand(const Frame& request, ReplyBuffer& reply) {
    if (!Exchange(request, reply)) {
        return -1;
    }
    // Any code other than error or busy, an unexpected one included, counts as success here.
    switch (ReplyCode(reply)) {
    case rcError: return -2;
    case rcBusy: return 1;
    default: return 0;
    }
}

// Stricter than simpleCommand: only rcDone gives 0, so a busy reply ends in -2 as well.
int TEsdCommandSet::doneCommand(const Frame& request) {
    ReplyBuffer reply{};
    if (!Exchange(request, reply)) {
        return -1;
    }
    return ReplyCode(reply) == rcDone ? 0 : -2;
}

int TEsdCommandSet::GetEsdInfo(const std::string& iniPath, bool withTail) {
    return guarded("GetEsdInfo", kWaits, Channel::Commands, [&]() -> int {
        ReplyBuffer reply{};
        // A busy or refused info query returns before anything is decoded or written to the ini
        // file.
        const int result = simpleCommand(requests::Info(protocol_), reply);
        if (result != 0) {
            return result;
        }
        TEsdInformation info(clock_);
        info.DecodeInfoReply(reply, withTail);
        return info.SaveEsdInfoToIni(iniPath, withTail) ? 0 : -1;
    });
}

int TEsdCommandSet::GetESDStatus(ReplyBuffer& reply) {
    return RunExclusive(kWaits, [&] { return statusQuery(reply); });
}

// Signing: command 1 with the E data; on "continue" the document body raw;
// on the signature, command 7 to end the signing.
int TEsdCommandSet::GetSign(bool mode, std::string& signature, const std::string& eFilePath,
                            const std::string& aFilePath) {
    return guarded("GetSign", kWaits, Channel::Commands, [&]() -> int {
        const auto eFile = readWhole(eFilePath);
        const auto aFile = readWhole(aFilePath);
        ReplyBuffer reply{};
        // The start frame carries the document body's size, which follows as the next block.
        if (!Exchange(requests::SignStart(protocol_, static_cast<std::uint32_t>(aFile.size()), EsdSerial, mode, eFile),
                      reply)) {
            return -1;
        }
        const int length = ReplyLength(reply);
        if (ReplyCode(reply) == rcBusy) {
            // Busy text starts at offset 10, error text at 14 and four bytes shorter; both leave
            // the body unsent.
            signature = ReplyText(reply, 10, length - 4);
            return 1;
        }
        if (ReplyCode(reply) == rcError) {
            signature = ReplyText(reply, 14, length - 8);
            return -2;
        }
        // Only a continue reply whose bytes 6 to 8 are all zero lets the body go out; anything
        // else ends in -1.
        const bool mayGoOn = ReplyCode(reply) == rcContinue && reply[6] == 0 && reply[7] == 0 && reply[8] == 0;
        if (!mayGoOn) {
            return -1;
        }

        // The body goes out as it stands, without a command wrapped around it.
        if (!Exchange(aFile, reply)) {
            return -1;
        }
        if (ReplyCode(reply) == rcError) {
            signature = ReplyText(reply, 14, ReplyLength(reply) - 8);
            return -2;
        }
        if (ReplyCode(reply) != rcSignature) {
            return -1;
        }
        signature = ReplyText(reply, 10, ReplyLength(reply) - 4);

        if (!Exchange(requests::SignEnd(protocol_), reply)) {
            return -1;
        }
        // On -3 the signature is already filled in; only the closing command went unacknowledged.
        return ReplyCode(reply) == rcDone ? 0 : -3;
    });
}

int TEsdCommandSet::PrintZReport(const std::string& outFile) {
    return RunExclusive(kWaits, [&] { return zReport(outFile); });
}

// The Z report holds the guard for its whole run; its opening status query
// goes on the status channel without taking the guard again.
int TEsdCommandSet::zReport(const std::string& outFile) {
    try {
        ReplyBuffer reply{};
        // The status query is answered on the status channel; the switch to the command channel
        // follows at once, before the status is judged.
        const int status = statusQuery(reply);
        useChannel(Channel::Commands);
        if (status == -2) {
            // A refused status is shown to the user through the hooks before the report ends with
            // -2.
            hooks().inform(ReplyText(reply, 14, ReplyLength(reply) - 5), kInfoCaption, kEsdMessageAutoClose);
            return -2;
        }
        if (status != 0) {
            return -1;
        }

        // Stays -1 until a busy reply is seen, so a query that goes unanswered after a busy
        // returns 1, one unanswered at once returns -1.
        int result = -1;
        const Frame query = requests::ZReport(protocol_, false, EsdSerial);
        for (;;) {
            if (!Exchange(query, reply)) {
                return result;
            }
            if (ReplyCode(reply) != rcBusy) {
                break;
            }
            // The ESD finishes what it is doing first; it is asked again for as long as it says busy.
            clock_.sleepFor(kZBusyPause);
            result = 1;
        }
        // The four-character count from the final answer to the first query is kept for the output
        // file and for the question below.
        const std::string count = ReplyText(reply, 10, 4);

        // When the count is "0000" and the user declines, the report ends with 2 and the printing
        // command is never sent.
        if (count == "0000" && AskWhenNoSignatures && !hooks().askYesNo(NoSignQuestion, NoSignCaption)) {
            return 2;
        }

        if (!Exchange(requests::ZReport(protocol_, true, EsdSerial), reply)) {
            return result;
        }
        const int length = ReplyLength(reply);
        if (ReplyCode(reply) == rcError) {
            if (!outFile.empty()) {
                // A refused report leaves one trimmed line of the ESD's text; a printed one leaves
                // its text and the count as two lines.
                saveLines(outFile, {trim(ReplyText(reply, 14, length - 11))});
            }
            return -2;
        }
        if (!outFile.empty()) {
            saveLines(outFile, {trim(ReplyText(reply, 10, length - 4)), count});
        }
        return 0;
    } catch (const std::exception& error) {
        // Failures are logged as PrintZReport, the public name, rather than zReport.
        zReportFailed(error);
        return -1;
    }
}

void TEsdCommandSet::zReportFailed(const std::exception& error) {
    logFailure("PrintZReport", error);
}

int TEsdCommandSet::PrintXReport(int fromNo, int toNo) {
    return guarded("PrintXReport", kNoWait, Channel::Commands, [&]() -> int {
        // Takes no wait: a busy client makes the call fail at once instead of queueing behind it.
        return doneCommand(requests::XReport(protocol_, fromNo, toNo));
    });
}

int TEsdCommandSet::GetEsdDateTime(std::string& dateTime) {
    return guarded("GetEsdDateTime", kNoWait, Channel::Commands, [&]() -> int {
        ReplyBuffer reply{};
        const int result = simpleCommand(requests::GetDateTime(protocol_), reply);
        if (result == 0) {
            // The 12-character date and time is taken only on success; otherwise dateTime keeps
            // what the caller passed.
            dateTime = ReplyText(reply, 10, 12);
        }
        return result;
    });
}

int TEsdCommandSet::SetEsdDateTime(const std::string& dateTime) {
    return guarded("SetEsdDateTime", kNoWait, Channel::Commands, [&]() -> int {
        ReplyBuffer reply{};
        return simpleCommand(requests::SetDateTime(protocol_, dateTime), reply);
    });
}

int TEsdCommandSet::SetRefeed() {
    return guarded("SetRefeed", kNoWait, Channel::Commands, [&]() -> int {
        return doneCommand(requests::Refeed(protocol_));
    });
}

int TEsdCommandSet::WriteOptions(const std::string& options) {
    return guarded("WriteOptions", kNoWait, Channel::Commands, [&]() -> int {
        return doneCommand(requests::Options(protocol_, options));
    });
}

int TEsdCommandSet::Set48hZWarn(int value) {
    return guarded("Set48hZWarn", kNoWait, Channel::Commands, [&]() -> int {
        return doneCommand(requests::Warn48h(protocol_, value));
    });
}

int TEsdCommandSet::PrintFiscalReportByDate(const EsdDateTime& fromDate, const EsdDateTime& toDate) {
    return guarded("PrintFiscalReportByDate", kNoWait, Channel::Commands, [&]() -> int {
        ReplyBuffer reply{};
        // Goes through simpleCommand, so a busy ESD gives 1 here, while the reprints, which go
        // through doneCommand, give -2.
        return simpleCommand(requests::PrintFiscalByDate(protocol_, fromDate, toDate), reply);
    });
}

int TEsdCommandSet::PrintFiscalReportByZNo(const std::string& fromNo, const std::string& toNo) {
    return guarded("PrintFiscalReportByZNo", kNoWait, Channel::Commands, [&]() -> int {
        ReplyBuffer reply{};
        return simpleCommand(requests::PrintFiscalByZNo(protocol_, fromNo, toNo), reply);
    });
}

int TEsdCommandSet::ReadFiscalReportByDate(const std::string& reportFile, const std::string& logFile,
                                           const EsdDateTime& fromDate, const EsdDateTime& toDate) {
    return guarded("ReadFiscalReportByDate", kNoWait, Channel::Commands, [&]() -> int {
        // An unanswered first request ends in -1 here but in -100 for the reading by Z numbers, so
        // callers can tell the two apart.
        return readFiscalReport(requests::ReadFiscalByDate(protocol_, fromDate, toDate), -1, reportFile, logFile);
    });
}

int TEsdCommandSet::ReadFiscalReportByZNo(const std::string& fromNo, const std::string& toNo,
                                          const std::string& logFile, const std::string& reportFile) {
    return guarded("ReadFiscalReportByZNo", kNoWait, Channel::Commands, [&]() -> int {
        // The parameters come log file first but are handed on in readFiscalReport's order; Z
        // numbers that are not numbers throw and give -1.
        return readFiscalReport(requests::ReadFiscalByZNo(protocol_, toInteger(fromNo), toInteger(toNo)), -100,
                                reportFile, logFile);
    });
}

// Reading the fiscal report: command 6 gives the range of Z numbers First..Last;
// command 28 then returns the report one line per reply until a reply carries
// no line; command 24 returns the signature lines of up to four Z reports per
// request, separated by "/".
int TEsdCommandSet::readFiscalReport(const Frame& first, int noReplyResult, const std::string& reportFile,
                                     const std::string& logFile) {
    ReplyBuffer reply{};
    if (!Exchange(first, reply)) {
        return noReplyResult;
    }
    if (ReplyCode(reply) == rcError) {
        return -2;
    }
    // The range is parsed before any line is read, so a malformed range reply throws and nothing
    // is written.
    const int firstNo = toInteger(ReplyText(reply, 10, 4));
    const int lastNo = toInteger(ReplyText(reply, 14, 4));

    // Refusals and busy replies get five attempts between two lines, one
    // second apart; a request the ESD leaves unanswered (the device may drop
    // one while it is printing) is asked again, up to five times in a row.
    // True with the reply in hand once it is neither; false with the result
    // the reading ends with.
    int attempts = kReportAttempts;
    // attempts lives outside the lambda and is shared by every request of one reading; the caller
    // restores it after each useful reply, while silent starts again at zero on every call and on
    // every answer.
    const auto ask = [&](const Frame& request, int& outcome) {
        for (int silent = 0;;) {
            if (!Exchange(request, reply)) {
                if (++silent >= kReportSilentLimit) {
                    outcome = -1;
                    return false;
                }
                continue;
            }
            silent = 0;
            const std::uint8_t code = ReplyCode(reply);
            if (code != rcError && code != rcBusy) {
                return true;
            }
            if (--attempts == 0) {
                // Running out on a refusal gives -2, on a busy reply 1.
                outcome = code == rcError ? -2 : 1;
                return false;
            }
            clock_.sleepFor(kReportRetryPause);
        }
    };

    int outcome = 0;
    std::vector<std::string> lines;
    bool continuation = false;
    for (;;) {
        // The first line request goes without the continuation flag, every later one with it.
        if (!ask(requests::ReportLines(protocol_, continuation, firstNo, lastNo), outcome)) {
            return outcome;
        }
        const int length = ReplyLength(reply);
        // A reply of 11 bytes or fewer holds no line and ends the report.
        if (length <= 11) {
            break;
        }
        // Caps the report at kReportLineLimit lines, so an ESD that never sends the empty reply
        // cannot keep the loop running forever.
        if (lines.size() == static_cast<std::size_t>(kReportLineLimit)) {
            LogLine(name_ + ".ReadFiscalReport: more than " + std::to_string(kReportLineLimit) +
                    " report lines; the reading is given up");
            return -1;
        }
        lines.push_back(trimRight(ReplyText(reply, 10, length - 11)));
        continuation = true;
        attempts = kReportAttempts;
    }
    // The report file is written before any signature lines are asked for; a later failure returns
    // non-zero with this file already in place.
    saveLines(reportFile, lines);

    lines.clear();
    attempts = kReportAttempts;
    // Z reports go in groups of four: First 1 and Last 10 ask for 1–4, 5–8 and 9–10. When First
    // exceeds Last no group is asked and the log file comes out empty.
    for (int group = firstNo; group <= lastNo; group += 4) {
        const int groupEnd = std::min(group + 3, lastNo);
        // An unanswered group is asked again rather than skipped, so the
        // file never lacks lines while the call reports success.
        if (!ask(requests::SignatureLines(protocol_, group, groupEnd), outcome)) {
            return outcome;
        }
        const int length = ReplyLength(reply);
        // An empty answer adds no lines and leaves the attempts where they were.
        if (length > 11) {
            for (auto& piece : splitAll(ReplyText(reply, 10, length - 11), '/')) {
                lines.push_back(std::move(piece));
            }
            attempts = kReportAttempts;
        }
        // Stops right after the group that ends at Last, so group is never stepped past it.
        if (groupEnd == lastNo) {
            break;
        }
    }
    saveLines(logFile, lines);
    return 0;
}

int TEsdCommandSet::ReprintZReportByDate(const EsdDateTime& fromDate, const EsdDateTime& toDate) {
    return guarded("ReprintZReportByDate", kNoWait, Channel::Commands, [&]() -> int {
        return doneCommand(requests::ReprintZByDate(protocol_, fromDate, toDate));
    });
}

int TEsdCommandSet::ReprintZReportByZNo(int fromNo, int toNo) {
    return guarded("ReprintZReportByZNo", kNoWait, Channel::Commands, [&]() -> int {
        return doneCommand(requests::ReprintZByZNo(protocol_, fromNo, toNo));
    });
}

int TEsdCommandSet::GetLostZReport(const std::string& zNo, std::string& text) {
    return guarded("GetLostZReport", kNoWait, Channel::Commands, [&]() -> int {
        ReplyBuffer reply{};
        const int result = simpleCommand(requests::LostZReport(protocol_, zNo), reply);
        const int length = ReplyLength(reply);
        // Refused and busy replies both put the ESD's text, from offset 14, into text; success
        // puts the report, from offset 10; with no answer text is left as it was.
        if (result == -2 || result == 1) {
            text = ReplyText(reply, 14, length - 5);
        } else if (result == 0) {
            text = ReplyText(reply, 10, length - 4);
        }
        return result;
    });
}

int TEsdCommandSet::GetLostBFile(std::uint16_t number, std::string& text) {
    return guarded("GetLostBFile", kNoWait, Channel::Commands, [&]() -> int {
        ReplyBuffer reply{};
        const int result = simpleCommand(requests::LostBFile(protocol_, number), reply);
        const int length = ReplyLength(reply);
        // Unlike the lost Z report, a busy reply leaves text unchanged.
        if (result == -2) {
            text = ReplyText(reply, 14, length - 11);
        } else if (result == 0) {
            text = ReplyText(reply, 10, length - 4);
        }
        return result;
    });
}

int TEsdCommandSet::WriteHeadInfo(const std::string& iniPath) {
    return guarded("WriteHeadInfo", kNoWait, Channel::Commands, [&]() -> int {
        // A header change is counted by the ESD (20 in its life): a wrong path
        // must not send six empty lines.
        if (!std::filesystem::is_regular_file(iniPath)) {
            throw std::runtime_error("no header file " + iniPath);
        }
        TEsdInformation info(clock_);
        info.LoadHeaderFromIni(iniPath);
        std::array<std::uint8_t, requests::kHeaderDataSize> header{};
        int count = 0;
        info.BuildHeaderData(header, count, false);

        ReplyBuffer reply{};
        const int result = simpleCommand(requests::WriteHeader(protocol_, header), reply);
        const int length = ReplyLength(reply);
        // The user is shown the refusal only when the reply is long enough to carry a text.
        if (result == -2 && length > 5) {
            hooks().inform(ReplyText(reply, 14, length - 11), kInfoCaption, kEsdMessageAutoClose);
        }
        return result;
    });
}

int TEsdCommandSet::PrintFinancialReport(const TFinRptRec& record) {
    return RunExclusive(kNoWait, [&] {
        useChannel(Channel::Commands);
        // Runs without guarded; financialReport catches its own failures and gives them values of
        // their own.
        return financialReport(record);
    });
}

int TEsdCommandSet::financialReport(const TFinRptRec& record) {
    Frame request;
    try {
        // A record that cannot be made into a request gives -3 before anything is sent.
        request = requests::FinancialReport(protocol_, record);
    } catch (const std::exception& error) {
        logFailure("PrintFinancialReport", error);
        return -3;
    }
    try {
        ReplyBuffer reply{};
        if (!Exchange(request, reply)) {
            // No answer and a failure during the exchange both give -4; an answer other than done
            // gives -2.
            return -4;
        }
        return ReplyCode(reply) == rcDone ? 0 : -2;
    } catch (const std::exception& error) {
        logFailure("PrintFinancialReport", error);
        return -4;
    }
}

}  // namespace seal
