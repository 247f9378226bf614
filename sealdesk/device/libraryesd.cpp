/*
 * Implements each device hook of EsdDevice as one call into the device library, passing the ESD's
 * serial as a C string. Calls that fill a buffer get a zero-initialised std::array, and textOf
 * turns it into a string. For the lost-document and lost-Z calls, a nonzero library result becomes
 * an empty optional. The other integer results go back to the caller unchanged. Probing, status
 * and information go through shared helpers, and the probe kind is fetched fresh from probeKind_
 * on each probe.
 */
#include "sealdesk/device/libraryesd.h"

#include <array>
#include <cstring>

#include "sealapi/sealapi.h"
#include "sealdesk/device/deviceops.h"

namespace seal::station {
namespace {

// The whole open day: from its first document to the last one there can be.
constexpr int kXReportFrom = 1;
constexpr int kXReportTo = 9999;

template <std::size_t Size>
std::string textOf(const std::array<char, Size>& buffer) {
    // strnlen stops at the buffer's size, so a reply that fills every byte gives exactly Size
    // characters and is never read past its end.
    return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
}

}  // namespace

LibraryEsd::LibraryEsd(EsdState& state, Clock& clock, std::function<ReachProbe()> probeKind, std::string tempFolder)
    : EsdDevice(state, clock), clock_(clock), probeKind_(std::move(probeKind)), tempFolder_(std::move(tempFolder)) {}

// probeKind_ is called on every probe, so a change of the probe settings takes effect at the next
// probe.
bool LibraryEsd::doProbe(const TCommInfoRec& esd) { return ProbeEsd(probeKind_(), esd, clock_); }

std::optional<std::string> LibraryEsd::doStatus(const TCommInfoRec& esd) { return ReadEsdStatusReply(esd.EsdNo); }

TSignReply LibraryEsd::doSign(const TCommInfoRec& esd, const std::string& aFile, const std::string& eFile) {
    std::array<char, SEALAPI_SIGN_BUFFER> buffer{};
    // The buffer starts zeroed, so a call that writes nothing yields an empty reply text next to
    // its result code.
    const int result = GetSign(esd.EsdNo.c_str(), aFile.c_str(), eFile.c_str(), 0, buffer.data());
    return {result, textOf(buffer)};
}

std::optional<std::string> LibraryEsd::doSignedDocument(const TCommInfoRec& esd, int dailyNumber) {
    std::array<char, SEALAPI_LOST_BUFFER> buffer{};
    // Any nonzero result, not one code only, means no document, and the buffer is then ignored.
    if (GetLostBFile(esd.EsdNo.c_str(), dailyNumber, buffer.data()) != 0) {
        return std::nullopt;
    }
    return textOf(buffer);
}

bool LibraryEsd::doInformation(const TCommInfoRec& esd, TEsdInformation& info) {
    return ReadEsdInformation(tempFolder_, esd.EsdNo, info);
}

int LibraryEsd::doPrintXReport(const TCommInfoRec& esd) { return PrintXReport(esd.EsdNo.c_str(), kXReportFrom, kXReportTo); }

int LibraryEsd::doPrintZReport(const TCommInfoRec& esd, const std::string& file) {
    return PrintZReport(esd.EsdNo.c_str(), file.c_str());
}

std::optional<std::string> LibraryEsd::doLostZReport(const TCommInfoRec& esd, int zNo) {
    std::array<char, SEALAPI_LOST_BUFFER> buffer{};
    if (GetLostZReport(esd.EsdNo.c_str(), zNo, buffer.data()) != 0) {
        return std::nullopt;
    }
    return textOf(buffer);
}

int LibraryEsd::doSetRefeed(const TCommInfoRec& esd) { return SetRefeed(esd.EsdNo.c_str()); }

}  // namespace seal::station
