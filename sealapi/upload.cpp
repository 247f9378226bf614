#include "sealapi/upload.h"

namespace seal {

bool UploadSFile(TSRptRec& record, const TCommInfoRec& /*entry*/, const LibrarySettings& /*settings*/) {
    record.Reply.clear();
    return false;
}

}  // namespace seal
