/*
 * Moves header lines between the ESD and a THeaderLines through a working information file.
 * Reading loads the header fields from the file GetEsdInfo wrote. Writing saves the fields to the
 * file and hands it to WriteHeadInfo. A FileRemover deletes the file on every return.
 */
#include "sealdesk/core/headerlines.h"

#include "common/pubfunc.h"
#include "sealapi/sealapi.h"
#include "common/fileremover.h"

namespace seal::station {
namespace {

constexpr const char* kWorkingFilePrefix = "htInfo";

}  // namespace

int ReadHeaderLines(const std::string& tempFolder, const std::string& serial, THeaderLines& lines) {
    const std::string file = MakeTempName(tempFolder, kWorkingFilePrefix);
    const FileRemover removeFile(file);
    const int result = GetEsdInfo(serial.c_str(), file.c_str());
    if (result != 0) {
        // Returning before loading leaves lines untouched when the library call fails.
        return result;
    }
    TEsdInformation info;
    info.LoadHeaderFromIni(file);
    lines.head = info.head;
    lines.alignment = info.alignment;
    lines.size = info.size;
    return 0;
}

int WriteHeaderLines(const std::string& tempFolder, const std::string& serial, const THeaderLines& lines) {
    const std::string file = MakeTempName(tempFolder, kWorkingFilePrefix);
    const FileRemover removeFile(file);
    TEsdInformation info;
    info.head = lines.head;
    info.alignment = lines.alignment;
    info.size = lines.size;
    if (!info.SaveEsdInfoToIni(file, false)) {
        return -1;
    }
    return WriteHeadInfo(serial.c_str(), file.c_str());
}

}  // namespace seal::station
