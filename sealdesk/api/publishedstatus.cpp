#include "sealdesk/api/publishedstatus.h"

#include <chrono>

#include "common/esdinfo.h"
#include "common/signaturerec.h"
#include "sealdesk/json/statusdocument.h"

namespace seal::api {
namespace {

using station::EsdReach;
using station::EsdStatusReport;

// Any word since the station started counts: the report says what was last heard.
constexpr std::chrono::hours kSinceStart{24 * 365 * 10};

EsdStatusReport reportOf(station::Station& station, const station::TCommInfoRec& esd) {
    EsdStatusReport report;
    report.esdNo = esd.EsdNo;
    report.name = esd.EsdName;
    report.connection = station::EsdConnectionText(esd);
    if (!station.state().IsEsdReachable(esd.EsdNo)) {
        return report;
    }
    const auto word = station.device().lastWord(esd.EsdNo, kSinceStart);
    if (!word || !word->status.bytes) {
        report.reach = EsdReach::StatusUnread;
        return report;
    }
    report.reach = EsdReach::Read;
    report.statusBytes = word->status.hex();
    report.statusText = StatusText(report.statusBytes).value_or(report.statusBytes);
    TEsdInformation bits;
    bits.Sta1 = (*word->status.bytes)[0];
    bits.Sta2 = (*word->status.bytes)[1];
    bits.Sta3 = (*word->status.bytes)[2];
    for (const auto text : bits.ActiveStatusTexts()) {
        report.activeStatusTexts.emplace_back(text);
    }
    // The ESD's clock and its totals are read only by an information call,
    // which the station makes for a person, not for every document.
    if (word->status.counters) {
        report.dailySignatures = std::to_string(word->status.counters->signatures);
    }
    return report;
}

}  // namespace

station::Json PublishedStatus(station::Station& station) {
    std::vector<EsdStatusReport> reports;
    for (const auto& esd : station.deviceContext().esds) {
        reports.push_back(reportOf(station, esd));
    }
    return station::StatusDocument(reports, station::StationReport{true, station.notices()});
}

}  // namespace seal::api
