/*
 * Reaches each ESD through the device library's calls and records what it learns in context.state:
 * the activity flag, the exception status bytes and reachability. CheckEsdActivity holds the
 * station lock and FetchEsdStatus the status-fetch lock, so these steps are serialized across
 * threads. RefreshEsdInfo runs CheckEsdReachable before it asks the library for anything. For a
 * TCP ESD, the reachability check uses the probe loop in the anonymous namespace. Status replies
 * are read as hexadecimal character pairs; a pair that cannot be read falls back, byte by byte, to
 * kUnreadableStatus.
 */
#include "sealdesk/core/deviceops.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "common/hexdigit.h"
#include "common/locale.h"
#include "common/pubfunc.h"
#include "platform/datetime.h"
#include "platform/paths.h"
#include "platform/ping.h"
#include "sealapi/sealapi.h"
#include "sealdesk/core/fileremover.h"

namespace seal::station {
namespace {

// A TCP ESD gets up to three probes, 50 ms apart, before it counts as gone.
constexpr int kProbeAttempts = 3;
constexpr std::chrono::milliseconds kProbePause{50};
// Each probe waits this long for an echo reply or an accepted connection.
constexpr std::chrono::milliseconds kProbeTimeout{1000};
// The ESD's clock is left alone within this many whole seconds of the server's.
constexpr std::chrono::seconds kClockTolerance{60};

// The status bytes a reply stands for when a pair is not hexadecimal: an
// unreadable first byte blocks the ESD, so a failed query never lets it sign.
constexpr std::array<std::uint8_t, 3> kUnreadableStatus = {8, 0, 0};

using StatusReplyBuffer = std::array<char, SEALAPI_STATUS_BUFFER>;

// strnlen stops at the buffer's size, so a reply that fills the whole buffer without a terminating
// NUL is cut at the buffer's end.
std::string replyText(const StatusReplyBuffer& buffer) {
    return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
}

std::uint8_t statusByte(const std::string& reply, std::size_t index) {
    // Byte index n takes characters 2n and 2n+1. For example, reply "0A1F" gives byte 0 = 10 and
    // byte 1 = 31, and byte 2 falls back because 4 < 6. index must stay below 3, the size of
    // kUnreadableStatus.
    const std::size_t at = index * 2;
    if (reply.size() < at + 2) {
        return kUnreadableStatus[index];
    }
    const int high = HexDigitValue(reply[at]);
    const int low = HexDigitValue(reply[at + 1]);
    if (high < 0 || low < 0) {
        return kUnreadableStatus[index];
    }
    // The first digit fills the upper nibble: "7F" gives 7 << 4 | 15 = 127.
    return static_cast<std::uint8_t>(high << 4 | low);
}

bool probeOnce(const DeviceContext& context, const TCommInfoRec& esd) {
    // Only a NotPermitted echo result falls through to the TCP connect. Any other result that is
    // not Replied counts as a failed probe, and no connection is tried.
    if (context.reachProbe == ReachProbe::Icmp) {
        const EchoResult echo = SendIcmpEcho(esd.IpAddr, kProbeTimeout, context.clock);
        if (echo != EchoResult::NotPermitted) {
            return echo == EchoResult::Replied;
        }
    }
    return ProbeTcpConnect(esd.IpAddr, esd.IpPort, kProbeTimeout, context.clock);
}

bool probeTcpEsd(const DeviceContext& context, const TCommInfoRec& esd) {
    // The pause comes only between attempts, never before the first or after the last, so a
    // missing ESD costs three probes and two pauses.
    for (int attempt = 0; attempt < kProbeAttempts; ++attempt) {
        if (attempt > 0) {
            context.clock.sleepFor(kProbePause);
        }
        if (probeOnce(context, esd)) {
            return true;
        }
    }
    return false;
}

// The ESD's clock reply "ssnnhhddmmyy" as a time; nothing when it is not one.
std::optional<std::chrono::system_clock::time_point> esdClock(const std::string& reply) {
    // Only the first 12 characters are parsed; a shorter reply is passed whole.
    const auto local = parseDateTime(DateTimeFormat::EsdClock, reply.substr(0, 12));
    if (!local) {
        return std::nullopt;
    }
    return fromLocal(*local);
}

}  // namespace

bool CheckEsdActivity(const DeviceContext& context, const std::string& EsdNo, const StatusCheckStarter& startCheck) {
    // The lock stays held through startCheck, so the starter runs under the station lock.
    const std::lock_guard lock(StationLock());
    // Any state other than Idle returns false before the list is searched.
    if (context.state.CheckActivity(EsdNo) != ActivityCheck::Idle) {
        return false;
    }
    // The first entry with a matching serial is used.
    const auto esd = std::find_if(context.esds.begin(), context.esds.end(),
                                  [&](const TCommInfoRec& rec) { return rec.EsdNo == EsdNo; });
    if (esd == context.esds.end()) {
        return false;
    }
    // The starter takes its entry by value, so the started check owns a copy that does not depend
    // on the list.
    startCheck(*esd);
    return true;
}

int FetchEsdStatus(const DeviceContext& context, const std::string& EsdNo, std::string& reply) {
    const std::lock_guard fetch(StatusFetchLock());
    // The buffer is zero-filled, so if the library writes nothing the reply is empty and the
    // recorded bytes are 8, 0, 0.
    StatusReplyBuffer buffer{};
    const int result = GetESDStatus(EsdNo.c_str(), buffer.data());
    reply = replyText(buffer);
    // The bytes are recorded whatever result the library returned.
    context.state.SetEsdException(EsdNo, statusByte(reply, 0), statusByte(reply, 1), statusByte(reply, 2));
    return result;
}

int RefreshEsdInfo(const DeviceContext& context, TEsdInformation* info, const TCommInfoRec& esd) {
    if (info == nullptr || context.testMode) {
        return -1;
    }
    // The serial becomes part of a file name.
    if (!isSafePathComponent(esd.EsdNo) || !CheckEsdReachable(context, esd)) {
        return -1;
    }
    const std::string file = MakeTempName(context.tempFolder, esd.EsdNo + "esdinfo_");
    // It is declared before GetEsdInfo, so its destruction at each return below deletes the file,
    // including the one after LoadFromIni.
    const FileRemover removeFile(file);
    if (GetEsdInfo(esd.EsdNo.c_str(), file.c_str()) != 0) {
        return -1;
    }
    info->LoadFromIni(file);
    return 0;
}

bool CheckEsdReachable(const DeviceContext& context, const TCommInfoRec& esd) {
    const bool reachable = esd.isUsb() ? ChkUsbDev(esd.EsdNo.c_str()) == 0 : probeTcpEsd(context, esd);
    // The outcome is stored on every call, so a false replaces an earlier true.
    context.state.SetEsdReachable(esd.EsdNo, reachable);
    return reachable;
}

bool SyncEsdClock(const TCommInfoRec& esd, std::chrono::system_clock::time_point serverTime) {
    StatusReplyBuffer buffer{};
    // The reply is parsed only when GetEsdDateTime returns 0; a failed call and an unparsable
    // reply log the same message.
    const auto esdTime = GetEsdDateTime(esd.EsdNo.c_str(), buffer.data()) == 0 ? esdClock(replyText(buffer))
                                                                                : std::nullopt;
    if (!esdTime) {
        LogLine(Text("sGetEsdDateTimeFail"));
        return false;
    }
    // The difference is positive when the server is ahead. duration_cast truncates toward zero, so
    // 60.9 s becomes 60 and stays within tolerance, while 61 s sets the clock.
    const auto difference = std::chrono::duration_cast<std::chrono::seconds>(serverTime - *esdTime);
    if (std::chrono::abs(difference) <= kClockTolerance) {
        return true;
    }
    // The time is written in the same EsdClock format that esdClock reads.
    const std::string wanted = formatDateTime(DateTimeFormat::EsdClock, serverTime);
    const bool set = SetEsdDateTime(esd.EsdNo.c_str(), wanted.c_str()) == 0;
    LogLine(Text(set ? "sSetEsdDateTimeOK" : "sSetEsdDateTimeFail"));
    return set;
}

}  // namespace seal::station
