#pragma once

// Closed days whose record files are missing, got back from the ESD, which
// keeps every Z record: one day (GetLostZ) and every missing day before a
// given one.

#include <string>
#include <vector>

#include "common/uploadrecord.h"
#include "sealdesk/core/station.h"

namespace seal::station {

// GetLostZ: the Z record of day zNo from the ESD (GetLostZReport); its C and
// D files in both trees and, with buildS, its S file built and registered in
// SRpt (record receives the row). On a failed call the ESD is registered with
// the library again. Logs "Get Lost Z Report OK." or the failure.
bool GetLostZ(Station& station, const TCommInfoRec& esd, int zNo, bool buildS, TSRptRec& record);

struct TLostDay {
    int zNo = 0;
    bool retrieved = false;
};

// Every day 1..lastZ whose C, D and S files are not all in the record tree,
// got back with GetLostZ in order; progress is shown per day.
std::vector<TLostDay> RetrieveMissingDays(Station& station, const TCommInfoRec& esd, int lastZ, bool buildS);


}  // namespace seal::station
