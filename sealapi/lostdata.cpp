#include "sealapi/lostdata.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <unordered_map>
#include <vector>

#include "common/pubfunc.h"
#include "common/signaturerec.h"
#include "platform/datetime.h"
#include "platform/files.h"
#include "platform/filesearch.h"
#include "platform/paths.h"
#include "sealapi/devicecall.h"
#include "sealapi/deviceservices.h"

namespace seal {
namespace {

// The roots of both trees, the record tree first.
std::array<const std::string*, 2> roots(const LibrarySettings& settings) {
    return {&settings.abcFolder, &settings.abcBackupFolder};
}

std::optional<std::string> sFileOf(const std::string& zFolder, const EsdSerial& serial, const ZRecord& z) {
    const auto name = DayFileName(RecordKind::S, serial, z.zDateTime, z.zno);
    if (!name) {
        return std::nullopt;
    }
    return zFolder + *name;
}

// The open day's filed B (or E) files from one listing of its folder. A
// search per document lists the folder twice for every document; on a day of
// a thousand documents (three thousand files) that kept the closure half a
// minute from its Z report. Files are grouped by the literal end of the
// document's pattern, Z and daily number and suffix, and the first match in
// name order is the one checked, as the per-document search would find it.
class OpenDayFiles {
public:
    OpenDayFiles(const std::string& zFolder, RecordKind kind, std::string_view zno)
        : endingLength_(zno.size() + 4 + RecordSuffix(kind).size()) {
        for (const auto& file : findFiles(zFolder, "*" + std::string(RecordSuffix(kind)))) {
            std::string name = file.filename().string();
            if (name.size() >= endingLength_) {
                byEnding_[name.substr(name.size() - endingLength_)].push_back(files_.size());
            }
            files_.push_back({file.string(), std::move(name)});
        }
    }

    // The first file whose name matches the pattern, a document's B or E
    // search pattern ending in its Z and daily number without wildcards.
    std::optional<std::string> first(const std::optional<std::string>& pattern) const {
        if (!pattern) {
            return std::nullopt;
        }
        const std::string ending = pattern->substr(pattern->find_last_of("*?") + 1);
        const auto matches = [&](std::size_t index) { return wildcardMatch(*pattern, files_[index].name); };
        if (ending.size() != endingLength_) {
            for (std::size_t index = 0; index < files_.size(); ++index) {
                if (matches(index)) {
                    return files_[index].path;
                }
            }
            return std::nullopt;
        }
        const auto bucket = byEnding_.find(ending);
        if (bucket != byEnding_.end()) {
            for (const std::size_t index : bucket->second) {
                if (matches(index)) {
                    return files_[index].path;
                }
            }
        }
        return std::nullopt;
    }

private:
    struct File {
        std::string path;
        std::string name;
    };
    std::size_t endingLength_;
    std::vector<File> files_;  // name order
    std::unordered_map<std::string, std::vector<std::size_t>> byEnding_;
};

}  // namespace

TSRptRec PrepareUpload(const EsdSerial& serial, const std::string& zNo, const std::string& sFile) {
    TSRptRec record;
    record.EsdNo = serial.text();
    record.ZNo = zNo;
    record.Status = "Unsend";
    record.sFile = sFile;
    record.iv = RandomHex(16);
    record.sDt = formatDateTime(DateTimeFormat::Seconds12, LibraryClock().wallNow());
    return record;
}

bool RebuildDocument(const EsdSerial& serial, int documentNo, const LibrarySettings& settings) {
    std::string text;
    if (LostBFileText(serial, documentNo, text) != 0) {
        return false;
    }
    const auto signature = ParseSignature(text, settings.decimalSeparator);
    if (!signature) {
        return false;
    }
    for (const auto* root : roots(settings)) {
        const auto folder = ZFolder(*root, serial, signature->zNo);
        const auto b = DocumentFileName(RecordKind::B, serial, signature->date, signature->zNo, signature->dailyNo);
        const auto e = DocumentFileName(RecordKind::E, serial, signature->date, signature->zNo, signature->dailyNo);
        if (!folder || !b || !e || !ForceFolder(*folder) ||
            !writeFileReplacing(*folder + *b, BFileContent(signature->signatureLine)) ||
            !writeFileReplacing(*folder + *e, RecordLine(signature->eLine))) {
            return false;
        }
    }
    return true;
}

std::optional<TSRptRec> RebuildDay(const EsdSerial& serial, int zNo, const LibrarySettings& settings) {
    // Without both roots the day's files would land relative to wherever the
    // host runs; and a record the library cannot file is not worth a device call.
    if (!settings.RecordFoldersUsable()) {
        LogLine("Rebuilding Z " + std::to_string(zNo) + ": the record folders are not usable");
        return std::nullopt;
    }
    std::string text;
    if (LostZReportText(serial, zNo, text) != 0) {
        return std::nullopt;
    }
    const auto z = ParseZRecord(text);
    if (!z) {
        LogLine("Rebuilding Z " + std::to_string(zNo) + ": the ESD's Z record is not usable: " + text);
        return std::nullopt;
    }
    // C and D in both trees before the S file: a failed S build leaves the
    // day's C and D behind in both, as a closure does.
    for (const auto* root : roots(settings)) {
        const auto folder = ZFolder(*root, serial, z->zno);
        if (!folder || !WriteDayRecords(*folder, serial, *z)) {
            LogLine("Rebuilding Z " + std::to_string(zNo) + ": C and D files could not be written");
            return std::nullopt;
        }
    }
    const auto folder = ZFolder(settings.abcFolder, serial, z->zno);
    const auto sFile = folder ? sFileOf(*folder, serial, *z) : std::nullopt;
    if (!sFile || !BuildSFile(*folder, serial, z->zno, z->dLine, *sFile)) {
        LogLine("Rebuilding Z " + std::to_string(zNo) + ": the S file could not be built");
        return std::nullopt;
    }
    CopyToBackup(*sFile, settings.abcFolder, settings.abcBackupFolder);
    return PrepareUpload(serial, z->zno, *sFile);
}

bool DayComplete(const EsdSerial& serial, int zNo, const LibrarySettings& settings) {
    const std::string zno = FourDigits(zNo);
    const auto folder = ZFolder(settings.abcFolder, serial, zno);
    return folder && DayZFilesComplete(*folder, serial, zno);
}

int CompleteOpenDay(const EsdSerial& serial, const LibrarySettings& settings, int* failedDocument) {
    const auto info = ReadEsdInformation(serial);
    if (!info) {
        return kResultNoReply;
    }
    const int count = std::atoi(info->DailySignatures.c_str());
    const std::string zno = FourDigits(std::atoi(info->TotalZReports.c_str()) + 1);
    const auto folder = ZFolder(settings.abcFolder, serial, zno);
    if (!folder || !ForceFolder(*folder)) {
        return kResultNoReply;
    }
    const OpenDayFiles bFiles(*folder, RecordKind::B, zno);
    const OpenDayFiles eFiles(*folder, RecordKind::E, zno);
    for (int n = 1; n <= count; ++n) {
        const std::string daily = FourDigits(n);
        const auto b = bFiles.first(SearchPattern(RecordSearch::BOfDocument, serial, zno, daily));
        const auto e = eFiles.first(SearchPattern(RecordSearch::EOfDocument, serial, zno, daily));
        if (b && IsValidBFile(*b) && e && IsValidEFile(*e)) {
            continue;
        }
        if (!RebuildDocument(serial, n, settings)) {
            if (failedDocument != nullptr) {
                *failedDocument = n;
            }
            return kResultNoReply;
        }
    }
    return 0;
}

}  // namespace seal
