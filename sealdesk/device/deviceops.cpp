/*
 * Runs the device operations the station shares over the device library's exports, recording each
 * outcome in the EsdState that the DeviceContext refers to. The activity check asks that state
 * whether a serial has gone idle, then looks the serial up in the context's own copy of the ESD
 * list and hands a copy of its entry to the starter. The information refresh first checks test
 * mode, the serial's safety as a file name part and reachability, and only then calls GetEsdInfo.
 * A TCP ESD gets up to three probes and a USB ESD gets one, and the clock sync reads the ESD's
 * clock before it decides whether to set it.
 */
#include "sealdesk/device/deviceops.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "common/esdstatusreply.h"
#include "common/locale.h"
#include "common/pubfunc.h"
#include "platform/datetime.h"
#include "platform/paths.h"
#include "platform/ping.h"
#include "sealapi/sealapi.h"
#include "common/fileremover.h"

namespace seal::station {
namespace {

// A TCP ESD gets up to three probes, 50 ms apart, before it counts as gone.
constexpr int kProbeAttempts = 3;
constexpr std::chrono::milliseconds kProbePause{50};
// Each probe waits this long for an echo reply or an accepted connection.
constexpr std::chrono::milliseconds kProbeTimeout{1000};
// The ESD's clock is left alone within this many whole seconds of the server's.
constexpr std::chrono::seconds kClockTolerance{60};

using StatusReplyBuffer = std::array<char, SEALAPI_STATUS_BUFFER>;

// strnlen stops at the buffer's end, so a reply that fills every byte without a terminating NUL
// still yields at most SEALAPI_STATUS_BUFFER characters.
std::string replyText(const StatusReplyBuffer& buffer) {
    return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
}

bool probeOnce(ReachProbe probe, const TCommInfoRec& esd, Clock& clock) {
    // In ICMP mode a reply means reachable and a timeout means not, with no TCP try; only
    // NotPermitted falls through to the connect below.
    if (probe == ReachProbe::Icmp) {
        const EchoResult echo = SendIcmpEcho(esd.IpAddr, kProbeTimeout, clock);
        if (echo != EchoResult::NotPermitted) {
            return echo == EchoResult::Replied;
        }
    }
    return ProbeTcpConnect(esd.IpAddr, esd.IpPort, kProbeTimeout, clock);
}

// The pause comes only between attempts, so an absent ESD whose probes each wait the full timeout
// costs 3 × 1000 + 2 × 50 = 3100 ms. The first success returns at once.
bool probeTcpEsd(ReachProbe probe, const TCommInfoRec& esd, Clock& clock) {
    for (int attempt = 0; attempt < kProbeAttempts; ++attempt) {
        if (attempt > 0) {
            clock.sleepFor(kProbePause);
        }
        if (probeOnce(probe, esd, clock)) {
            return true;
        }
    }
    return false;
}

// The ESD's clock reply "ssnnhhddmmyy" as a time; nothing when it is not one.
std::optional<std::chrono::system_clock::time_point> esdClock(const std::string& reply) {
    const auto local = parseDateTime(DateTimeFormat::EsdClock, reply.substr(0, 12));
    if (!local) {
        return std::nullopt;
    }
    return fromLocal(*local);
}

}  // namespace

bool CheckEsdActivity(const DeviceContext& context, const std::string& EsdNo, const StatusCheckStarter& startCheck) {
    // FirstSeen, which CheckActivity has just stamped, and Recent both return false without
    // looking at the list.
    if (context.state.CheckActivity(EsdNo) != ActivityCheck::Idle) {
        return false;
    }
    const auto esd = std::find_if(context.esds.begin(), context.esds.end(),
                                  [&](const TCommInfoRec& rec) { return rec.EsdNo == EsdNo; });
    if (esd == context.esds.end()) {
        return false;
    }
    startCheck(*esd);
    return true;
}

std::optional<std::string> ReadEsdStatusReply(const std::string& EsdNo) {
    StatusReplyBuffer buffer{};
    if (GetESDStatus(EsdNo.c_str(), buffer.data()) != 0) {
        return std::nullopt;
    }
    return replyText(buffer);
}

int FetchEsdStatus(const DeviceContext& context, const std::string& EsdNo, std::string& reply) {
    const auto read = ReadEsdStatusReply(EsdNo);
    reply = read.value_or(std::string());
    // This is parsed even when the read failed. The reply is then empty, and its bytes still
    // overwrite the serial's exception entry.
    const auto bytes = ParseEsdStatusReply(reply).routingBytes;
    context.state.SetEsdException(EsdNo, bytes[0], bytes[1], bytes[2]);
    return read ? 0 : -1;
}

bool ReadEsdInformation(const std::string& tempFolder, const std::string& EsdNo, TEsdInformation& info) {
    // The serial becomes part of a file name.
    if (!isSafePathComponent(EsdNo)) {
        return false;
    }
    const std::string file = MakeTempName(tempFolder, EsdNo + "esdinfo_");
    // The remover is made before the library call, so the file is removed on the failure return as
    // well as after LoadFromIni.
    const FileRemover removeFile(file);
    if (GetEsdInfo(EsdNo.c_str(), file.c_str()) != 0) {
        return false;
    }
    info.LoadFromIni(file);
    return true;
}

int RefreshEsdInfo(const DeviceContext& context, TEsdInformation* info, const TCommInfoRec& esd) {
    if (info == nullptr || context.testMode) {
        return -1;
    }
    // The serial is checked here as well, so an unsafe serial skips the probe too. The probe
    // stores reachability in the state even when the read that follows fails.
    if (!isSafePathComponent(esd.EsdNo) || !CheckEsdReachable(context, esd)) {
        return -1;
    }
    return ReadEsdInformation(context.tempFolder, esd.EsdNo, *info) ? 0 : -1;
}

bool ProbeEsd(ReachProbe probe, const TCommInfoRec& esd, Clock& clock) {
    return esd.isUsb() ? ChkUsbDev(esd.EsdNo.c_str()) == 0 : probeTcpEsd(probe, esd, clock);
}

bool CheckEsdReachable(const DeviceContext& context, const TCommInfoRec& esd) {
    const bool reachable = ProbeEsd(context.reachProbe, esd, context.clock);
    context.state.SetEsdReachable(esd.EsdNo, reachable);
    return reachable;
}

bool SyncEsdClock(const TCommInfoRec& esd, std::chrono::system_clock::time_point serverTime) {
    StatusReplyBuffer buffer{};
    // A failed library call and an unparseable clock reply end the same way: one log line and
    // false.
    const auto esdTime = GetEsdDateTime(esd.EsdNo.c_str(), buffer.data()) == 0 ? esdClock(replyText(buffer))
                                                                                : std::nullopt;
    if (!esdTime) {
        LogLine(Text("sGetEsdDateTimeFail"));
        return false;
    }
    // The difference is positive when the server is ahead. duration_cast truncates toward zero, so
    // a 60.9 s gap becomes 60 s and the clock is left alone, while a 61.2 s gap becomes 61 s and
    // the clock is set.
    const auto difference = std::chrono::duration_cast<std::chrono::seconds>(serverTime - *esdTime);
    if (std::chrono::abs(difference) <= kClockTolerance) {
        return true;
    }
    const std::string wanted = formatDateTime(DateTimeFormat::EsdClock, serverTime);
    const bool set = SetEsdDateTime(esd.EsdNo.c_str(), wanted.c_str()) == 0;
    LogLine(Text(set ? "sSetEsdDateTimeOK" : "sSetEsdDateTimeFail"));
    return set;
}

}  // namespace seal::station
