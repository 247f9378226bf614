/*
 * Builds the status document from reports filled by others. Each ESD becomes one object, and the
 * "station" part is added only when a StationReport is given. The status text and counter fields
 * go through textWhenRead and counterWhenRead, which give null for any reach short of Read,
 * whatever the strings hold.
 */
#include "sealdesk/json/statusdocument.h"

#include <optional>

namespace seal::station {
namespace {

Json textWhenRead(const EsdStatusReport& esd, const std::string& value) {
    return JsonTextOrNull(esd.reach == EsdReach::Read ? std::optional(value) : std::nullopt);
}

Json counterWhenRead(const EsdStatusReport& esd, const std::string& digits) {
    // Even for an ESD that was read, the field is null when DecimalNumber gives nothing for the
    // digits.
    return JsonNumberOrNull(esd.reach == EsdReach::Read ? DecimalNumber(digits) : std::nullopt);
}

Json esdObject(const EsdStatusReport& esd) {
    // Indexed by the EsdReach value, so this list has to keep the enum's order and count: Read,
    // the fourth value, gives "read".
    static constexpr const char* kReachNames[] = {"notReachable", "statusUnread", "infoUnread", "read"};
    Json activeTexts = Json::array();
    for (const auto& text : esd.activeStatusTexts) {
        activeTexts.push_back(JsonText(text));
    }
    Json object;
    object["esdNo"] = JsonText(esd.esdNo);
    object["name"] = JsonText(esd.name);
    object["connection"] = JsonText(esd.connection);
    // True for StatusUnread and InfoUnread as well, so "reachable" alone does not mean the fields
    // below are filled.
    object["reachable"] = esd.reach != EsdReach::NotReachable;
    object["state"] = JsonText(kReachNames[static_cast<int>(esd.reach)]);
    object["statusBytes"] = textWhenRead(esd, esd.statusBytes);
    object["statusText"] = textWhenRead(esd, esd.statusText);
    // Written as given at every reach, unlike the read-only fields around it.
    object["activeStatusTexts"] = std::move(activeTexts);
    object["clock"] = textWhenRead(esd, esd.clock);
    object["dailySignatures"] = counterWhenRead(esd, esd.dailySignatures);
    object["totalSignatures"] = counterWhenRead(esd, esd.totalSignatures);
    object["totalZReports"] = counterWhenRead(esd, esd.totalZReports);
    return object;
}

}  // namespace

std::string EsdConnectionText(const TCommInfoRec& esd) {
    // For example, host H and port 9100 give "tcp H:9100".
    return esd.isUsb() ? "usb " + esd.usbDevName : "tcp " + esd.IpAddr + ":" + std::to_string(esd.IpPort);
}

Json StatusDocument(const std::vector<EsdStatusReport>& esds, const std::optional<StationReport>& station) {
    Json list = Json::array();
    for (const auto& esd : esds) {
        list.push_back(esdObject(esd));
    }
    Json document;
    document["esds"] = std::move(list);
    // Without a station report the document has no "station" key at all, rather than a null one.
    if (station) {
        Json notices = Json::array();
        for (const auto& notice : station->notices) {
            notices.push_back(JsonText(notice));
        }
        document["station"] = Json{{"running", station->running}, {"notices", std::move(notices)}};
    }
    return document;
}

}  // namespace seal::station
