#include "devicelink/tcpclient.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <utility>

#include "common/esdinfo.h"
#include "common/pubfunc.h"
#include "devicelink/esdrequests.h"
#include "platform/files.h"

namespace seal {
namespace {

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
    const auto first = std::find_if_not(text.begin(), text.end(), isBlank);
    return std::string(first, text.end());
}

int toInteger(const std::string& text) {
    const std::string digits = trim(text);
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) {
        throw std::invalid_argument("not a number: '" + text + "'");
    }
    return value;
}

// The text files the client writes: one text per line, CR LF after each.
void saveLines(const std::string& path, const std::vector<std::string>& lines) {
    std::string bytes;
    for (const auto& line : lines) {
        bytes += line;
        bytes += "\r\n";
    }
    if (!writeFileReplacing(path, bytes)) {
        throw std::runtime_error("cannot write " + path);
    }
}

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

std::vector<std::uint8_t> readWhole(const std::string& path) {
    const auto bytes = readFileBytes(path);
    if (!bytes) {
        throw std::runtime_error("cannot read " + path);
    }
    return {bytes->begin(), bytes->end()};
}

}  // namespace

TTcpClientClass::TTcpClientClass(std::string host, int port, Clock& clock, std::shared_ptr<UiHooks> hooks)
    : host_(std::move(host)), port_(port), clock_(clock), hooks_(std::move(hooks)), socket_(clock) {}

void TTcpClientClass::SetConnected(bool value) {
    if (value) {
        socket_.connect(host_, port_, kConnectTimeout);
    } else {
        socket_.close();
    }
}

std::chrono::milliseconds TTcpClientClass::ReplyTimeout(std::size_t requestLength) {
    const std::chrono::milliseconds perKiB = kReplyTimeoutPerKiB * static_cast<long>(requestLength / 1024);
    return std::max(kMinReplyTimeout, perKiB);
}

// Reading a reply: the first 6 bytes give L; the rest of the frame is L bytes,
// of which at most 1018 fit the buffer behind them. Bytes of a longer frame
// are read and dropped so the next reply on this connection starts clean.
bool TTcpClientClass::Exchange(std::span<const std::uint8_t> request, ReplyBuffer& reply, bool wantReply) {
    reply.fill(0);
    if (!socket_.isOpen()) {
        return false;
    }
    // The protocol is strictly one reply per request: anything already waiting
    // is the late answer to an exchange that was given up.
    socket_.discardPending();
    // The deadline starts before the request leaves, so the wait can never
    // outlast the time-out however the send and the reply interleave.
    const auto deadline = socket_.deadlineAfter(ReplyTimeout(request.size()));
    if (!socket_.sendAll(request, deadline)) {
        return false;
    }
    if (!wantReply) {
        return true;
    }
    constexpr std::size_t kLengthEnd = 6;
    if (socket_.receive(reply.data(), kLengthEnd, deadline) != static_cast<long>(kLengthEnd)) {
        return false;
    }
    const auto rest = static_cast<std::size_t>(ReplyLength(reply));
    const std::size_t kept = std::min(rest, reply.size() - kLengthEnd);
    const long received = socket_.receive(reply.data() + kLengthEnd, kept, deadline);
    // Without the reply code (byte 9) there is no answer to act on.
    if (received < static_cast<long>(kFrameHeadSize - kLengthEnd)) {
        reply.fill(0);
        return false;
    }
    if (rest > kept && static_cast<std::size_t>(received) == kept) {
        std::vector<std::uint8_t> excess(rest - kept);
        socket_.receive(excess.data(), excess.size(), deadline);
    }
    return true;
}

UiHooks& TTcpClientClass::hooks() {
    if (!hooks_) {
        hooks_ = GetUiHooks();
    }
    return *hooks_;
}

void TTcpClientClass::logFailure(const char* operation, const std::exception& error) const {
    LogLine(std::string("TTcpClientClass.") + operation + ": " + error.what());
}

int TTcpClientClass::simpleCommand(const Frame& request, ReplyBuffer& reply) {
    if (!Exchange(request, reply, true)) {
        return -1;
    }
    switch (ReplyCode(reply)) {
    case rcError: return -2;
    case rcBusy: return 1;
    default: return 0;
    }
}

int TTcpClientClass::doneCommand(const Frame& request) {
    ReplyBuffer reply{};
    if (!Exchange(request, reply, true)) {
        return -1;
    }
    return ReplyCode(reply) == rcDone ? 0 : -2;
}

int TTcpClientClass::GetEsdInfo(const std::string& iniPath, bool withTail) {
    try {
        ReplyBuffer reply{};
        const int result = simpleCommand(requests::Info(protocol_), reply);
        if (result != 0) {
            return result;
        }
        TEsdInformation info(clock_);
        info.DecodeInfoReply(reply, withTail);
        return info.SaveEsdInfoToIni(iniPath, withTail) ? 0 : -1;
    } catch (const std::exception& error) {
        logFailure("GetEsdInfo", error);
        return -1;
    }
}

int TTcpClientClass::GetESDStatus(ReplyBuffer& reply) {
    try {
        return simpleCommand(requests::Status(protocol_, EsdSerial), reply);
    } catch (const std::exception& error) {
        logFailure("GetESDStatus", error);
        return -1;
    }
}

// Signing: command 1 with the E data; on "continue" the document body raw;
// on the signature, command 7 to end the signing.
int TTcpClientClass::GetSign(bool mode, std::string& signature, const std::string& eFilePath,
                             const std::string& aFilePath) {
    try {
        const auto eFile = readWhole(eFilePath);
        const auto aFile = readWhole(aFilePath);
        ReplyBuffer reply{};
        if (!Exchange(requests::SignStart(protocol_, static_cast<std::uint32_t>(aFile.size()), EsdSerial, mode, eFile),
                      reply, true)) {
            return -1;
        }
        const int length = ReplyLength(reply);
        if (ReplyCode(reply) == rcBusy) {
            signature = ReplyText(reply, 10, length - 4);
            return 1;
        }
        if (ReplyCode(reply) == rcError) {
            signature = ReplyText(reply, 14, length - 8);
            return -2;
        }
        const bool mayGoOn = ReplyCode(reply) == rcContinue && reply[6] == 0 && reply[7] == 0 && reply[8] == 0;
        if (!mayGoOn) {
            return -1;
        }

        if (!Exchange(aFile, reply, true)) {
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

        if (!Exchange(requests::SignEnd(protocol_), reply, true)) {
            return -1;
        }
        return ReplyCode(reply) == rcDone ? 0 : -3;
    } catch (const std::exception& error) {
        logFailure("GetSign", error);
        return -1;
    }
}

int TTcpClientClass::PrintZReport(const std::string& outFile) {
    try {
        ReplyBuffer reply{};
        const int status = GetESDStatus(reply);
        if (status == -2) {
            hooks().inform(ReplyText(reply, 14, ReplyLength(reply) - 5), kInfoCaption, kEsdMessageAutoClose);
            return -2;
        }
        if (status != 0) {
            return -1;
        }

        int result = -1;
        const Frame query = requests::ZReport(protocol_, false, EsdSerial);
        for (;;) {
            if (!Exchange(query, reply, true)) {
                return result;
            }
            if (ReplyCode(reply) != rcBusy) {
                break;
            }
            // The ESD finishes what it is doing first; it is asked again for as long as it says busy.
            clock_.sleepFor(kZBusyPause);
            result = 1;
        }
        const std::string count = ReplyText(reply, 10, 4);

        if (count == "0000" && AskWhenNoSignatures && !hooks().askYesNo(NoSignQuestion, NoSignCaption)) {
            return 2;
        }

        if (!Exchange(requests::ZReport(protocol_, true, EsdSerial), reply, true)) {
            return result;
        }
        const int length = ReplyLength(reply);
        if (ReplyCode(reply) == rcError) {
            if (!outFile.empty()) {
                saveLines(outFile, {trim(ReplyText(reply, 14, length - 11))});
            }
            return -2;
        }
        if (!outFile.empty()) {
            saveLines(outFile, {trim(ReplyText(reply, 10, length - 4)), count});
        }
        return 0;
    } catch (const std::exception& error) {
        logFailure("PrintZReport", error);
        return -1;
    }
}

int TTcpClientClass::PrintXReport(int fromNo, int toNo) {
    try {
        return doneCommand(requests::XReport(protocol_, fromNo, toNo));
    } catch (const std::exception& error) {
        logFailure("PrintXReport", error);
        return -1;
    }
}

int TTcpClientClass::GetEsdDateTime(std::string& dateTime) {
    try {
        ReplyBuffer reply{};
        const int result = simpleCommand(requests::GetDateTime(protocol_), reply);
        if (result == 0) {
            dateTime = ReplyText(reply, 10, 12);
        }
        return result;
    } catch (const std::exception& error) {
        logFailure("GetEsdDateTime", error);
        return -1;
    }
}

int TTcpClientClass::SetEsdDateTime(const std::string& dateTime) {
    try {
        ReplyBuffer reply{};
        return simpleCommand(requests::SetDateTime(protocol_, dateTime), reply);
    } catch (const std::exception& error) {
        logFailure("SetEsdDateTime", error);
        return -1;
    }
}

int TTcpClientClass::SetRefeed() {
    try {
        return doneCommand(requests::Refeed(protocol_));
    } catch (const std::exception& error) {
        logFailure("SetRefeed", error);
        return -1;
    }
}

int TTcpClientClass::WriteOptions(const std::string& options) {
    try {
        return doneCommand(requests::Options(protocol_, options));
    } catch (const std::exception& error) {
        logFailure("WriteOptions", error);
        return -1;
    }
}

int TTcpClientClass::Set48hZWarn(int value) {
    try {
        return doneCommand(requests::Warn48h(protocol_, value));
    } catch (const std::exception& error) {
        logFailure("Set48hZWarn", error);
        return -1;
    }
}

int TTcpClientClass::PrintFiscalReportByDate(const EsdDateTime& fromDate, const EsdDateTime& toDate) {
    try {
        ReplyBuffer reply{};
        return simpleCommand(requests::PrintFiscalByDate(protocol_, fromDate, toDate), reply);
    } catch (const std::exception& error) {
        logFailure("PrintFiscalReportByDate", error);
        return -1;
    }
}

int TTcpClientClass::PrintFiscalReportByZNo(const std::string& fromNo, const std::string& toNo) {
    try {
        ReplyBuffer reply{};
        return simpleCommand(requests::PrintFiscalByZNo(protocol_, fromNo, toNo), reply);
    } catch (const std::exception& error) {
        logFailure("PrintFiscalReportByZNo", error);
        return -1;
    }
}

int TTcpClientClass::ReadFiscalReportByDate(const std::string& reportFile, const std::string& logFile,
                                            const EsdDateTime& fromDate, const EsdDateTime& toDate) {
    try {
        return readFiscalReport(requests::ReadFiscalByDate(protocol_, fromDate, toDate), -1, reportFile, logFile);
    } catch (const std::exception& error) {
        logFailure("ReadFiscalReportByDate", error);
        return -1;
    }
}

int TTcpClientClass::ReadFiscalReportByZNo(const std::string& fromNo, const std::string& toNo,
                                           const std::string& logFile, const std::string& reportFile) {
    try {
        return readFiscalReport(requests::ReadFiscalByZNo(protocol_, toInteger(fromNo), toInteger(toNo)), -100,
                                reportFile, logFile);
    } catch (const std::exception& error) {
        logFailure("ReadFiscalReportByZNo", error);
        return -1;
    }
}

// Reading the fiscal report: command 6 gives the range of Z numbers First..Last;
// command 28 then returns the report one line per reply until a reply carries
// no line; command 24 returns the signature lines of up to four Z reports per
// request, separated by "/".
int TTcpClientClass::readFiscalReport(const Frame& first, int noReplyResult, const std::string& reportFile,
                                      const std::string& logFile) {
    ReplyBuffer reply{};
    if (!Exchange(first, reply, true)) {
        return noReplyResult;
    }
    if (ReplyCode(reply) == rcError) {
        return -2;
    }
    const int firstNo = toInteger(ReplyText(reply, 10, 4));
    const int lastNo = toInteger(ReplyText(reply, 14, 4));

    // Refusals and busy replies get five attempts; so do requests the ESD
    // leaves unanswered, which the device may drop while it is printing.
    int attempts = kReportAttempts;
    int silent = 0;
    const auto retryLater = [&](std::uint8_t code, int& result) {
        if (--attempts == 0) {
            result = code == rcError ? -2 : 1;
            return false;
        }
        clock_.sleepFor(kReportRetryPause);
        return true;
    };

    std::vector<std::string> lines;
    bool continuation = false;
    for (;;) {
        if (!Exchange(requests::ReportLines(protocol_, continuation, firstNo, lastNo), reply, true)) {
            if (++silent >= kReportSilentLimit) {
                return -1;
            }
            continue;
        }
        silent = 0;
        const std::uint8_t code = ReplyCode(reply);
        const int length = ReplyLength(reply);
        if (code == rcError || code == rcBusy) {
            int result = 0;
            if (!retryLater(code, result)) {
                return result;
            }
            continue;
        }
        if (length <= 11) {
            break;
        }
        lines.push_back(trimRight(ReplyText(reply, 10, length - 11)));
        continuation = true;
        attempts = kReportAttempts;
    }
    saveLines(reportFile, lines);

    lines.clear();
    attempts = kReportAttempts;
    int group = firstNo;
    while (group <= lastNo) {
        const int groupEnd = std::min(group + 3, lastNo);
        if (!Exchange(requests::SignatureLines(protocol_, group, groupEnd), reply, true)) {
            // An unanswered group is asked again rather than skipped, so the
            // file never lacks lines while the call reports success.
            if (++silent >= kReportSilentLimit) {
                return -1;
            }
            continue;
        }
        silent = 0;
        const std::uint8_t code = ReplyCode(reply);
        const int length = ReplyLength(reply);
        if (code == rcError || code == rcBusy) {
            int result = 0;
            if (!retryLater(code, result)) {
                return result;
            }
            continue;
        }
        if (length > 11) {
            for (auto& piece : splitAll(ReplyText(reply, 10, length - 11), '/')) {
                lines.push_back(std::move(piece));
            }
            attempts = kReportAttempts;
        }
        if (groupEnd == lastNo) {
            break;
        }
        group += 4;
    }
    saveLines(logFile, lines);
    return 0;
}

int TTcpClientClass::ReprintZReportByDate(const EsdDateTime& fromDate, const EsdDateTime& toDate) {
    try {
        return doneCommand(requests::ReprintZByDate(protocol_, fromDate, toDate));
    } catch (const std::exception& error) {
        logFailure("ReprintZReportByDate", error);
        return -1;
    }
}

int TTcpClientClass::ReprintZReportByZNo(int fromNo, int toNo) {
    try {
        return doneCommand(requests::ReprintZByZNo(protocol_, fromNo, toNo));
    } catch (const std::exception& error) {
        logFailure("ReprintZReportByZNo", error);
        return -1;
    }
}

int TTcpClientClass::GetLostZReport(const std::string& zNo, std::string& text) {
    try {
        ReplyBuffer reply{};
        const int result = simpleCommand(requests::LostZReport(protocol_, zNo), reply);
        const int length = ReplyLength(reply);
        if (result == -2 || result == 1) {
            text = ReplyText(reply, 14, length - 5);
        } else if (result == 0) {
            text = ReplyText(reply, 10, length - 4);
        }
        return result;
    } catch (const std::exception& error) {
        logFailure("GetLostZReport", error);
        return -1;
    }
}

int TTcpClientClass::GetLostBFile(std::uint16_t number, std::string& text) {
    try {
        ReplyBuffer reply{};
        const int result = simpleCommand(requests::LostBFile(protocol_, number), reply);
        const int length = ReplyLength(reply);
        if (result == -2) {
            text = ReplyText(reply, 14, length - 11);
        } else if (result == 0) {
            text = ReplyText(reply, 10, length - 4);
        }
        return result;
    } catch (const std::exception& error) {
        logFailure("GetLostBFile", error);
        return -1;
    }
}

int TTcpClientClass::WriteHeadInfo(const std::string& iniPath) {
    try {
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
        if (result == -2 && length > 5) {
            hooks().inform(ReplyText(reply, 14, length - 11), kInfoCaption, kEsdMessageAutoClose);
        }
        return result;
    } catch (const std::exception& error) {
        logFailure("WriteHeadInfo", error);
        return -1;
    }
}

int TTcpClientClass::PrintFinancialReport(const TFinRptRec& record) {
    Frame request;
    try {
        request = requests::FinancialReport(protocol_, record);
    } catch (const std::exception& error) {
        logFailure("PrintFinancialReport", error);
        return -3;
    }
    try {
        ReplyBuffer reply{};
        if (!Exchange(request, reply, true)) {
            return -4;
        }
        return ReplyCode(reply) == rcDone ? 0 : -2;
    } catch (const std::exception& error) {
        logFailure("PrintFinancialReport", error);
        return -4;
    }
}

}  // namespace seal
