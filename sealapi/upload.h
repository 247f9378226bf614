#pragma once

// One S file to the tax server: encrypted with the ESD's key and the record's
// vector, posted, the reply stored in the record. After an accepted upload
// the ESD's clock may be set from the server's date (flgSyncDt).

#include "sealapi/lostdata.h"
#include "sealapi/registry.h"
#include "sealapi/settings.h"

namespace seal {

// True when the server accepted the file.
bool UploadSFile(TSRptRec& record, const TCommInfoRec& entry, const LibrarySettings& settings);

}  // namespace seal
