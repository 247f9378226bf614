/*
 * Turns each S-report row into one JSON object under "reports", copying the text fields as they
 * are; ZNo goes through DecimalNumber and becomes null when that gives nothing.
 */
#include "sealdesk/json/srptdocument.h"

namespace seal::station {

Json SrptListDocument(const std::vector<TSRptRec>& rows) {
    Json reports = Json::array();
    for (const auto& row : rows) {
        Json object;
        object["esdNo"] = JsonText(row.EsdNo);
        object["zNo"] = JsonNumberOrNull(DecimalNumber(row.ZNo));
        object["status"] = JsonText(row.Status);
        object["sFile"] = JsonText(row.sFile);
        object["sDt"] = JsonText(row.sDt);
        object["reply"] = JsonText(row.Reply);
        reports.push_back(std::move(object));
    }
    Json document;
    document["reports"] = std::move(reports);
    return document;
}

}  // namespace seal::station
