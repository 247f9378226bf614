#pragma once

// The document of `sealdesk srpt list --json`: the station's S reports with
// their upload status, for monitoring.

#include <vector>

#include "common/uploadrecord.h"
#include "sealdesk/json/jsontext.h"

namespace seal::station {

// {"reports": [...]}, one object per row in the order given; the upload's iv
// and key file stay out, as in the table.
Json SrptListDocument(const std::vector<TSRptRec>& rows);

}  // namespace seal::station
