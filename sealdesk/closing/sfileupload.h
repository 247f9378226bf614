#pragma once

// The upload walk of one ESD: every S file after the last Z the tax server
// accepted, oldest first, up to a given Z. Each answer of the server decides
// the SRpt row's Status and how far "last Z sent" ([<serial>] lastZSend)
// moves; a stopped walk leaves it at the last Z accepted, so the next walk
// starts after it.

#include <string>

#include "common/uploadrecord.h"
#include "sealdesk/core/station.h"

namespace seal::station {

// The Status of an upload the server did not accept: its answer followed by
// the server message in parentheses, cut to 240 characters and "..." when
// longer than 250.
std::string UploadFailureStatus(const std::string& reply);

// SendSFiles: for record.EsdNo, the Zs from last Z sent + 1 to record.ZNo.
// When last Z sent is not set the view is asked for it ("NEED TO SET THE Z
// NUMBER, SET NOW?", then askLastZSend); no answer sends nothing. The ESD
// must be configured with an AES key, and GSISUrl set. True when the walk
// passed its last Z without stopping.
bool SendSFiles(Station& station, const TSRptRec& record);

}  // namespace seal::station
