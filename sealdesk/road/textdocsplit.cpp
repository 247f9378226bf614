#include "sealdesk/road/textdocsplit.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>

#include "codepager/codepager.h"
#include "common/erule.h"
#include "common/locale.h"
#include "common/pubfunc.h"
#include "platform/files.h"
#include "sealdesk/core/stationmessages.h"
#include "sealdesk/road/commandfile.h"
#include "sealdesk/road/textrules.h"
#include "sealdesk/road/textsplit.h"

namespace seal::station {

namespace {

// The working files live for one signing attempt and are made afresh for
// the next; what must survive a crash (body and E data) is in the journal
// before the ESD is asked. So they are written without forcing them to disk.
bool writeWorkingFile(const std::string& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail();
}

// The invoice as CP1253 bytes, read from a converted copy that does not
// outlive the call. The copy's name does not take the invoice's, which would
// pass the file-name limit before the invoice's own name does.
std::optional<std::string> convertedInvoice(const std::string& invoicePath, const std::string& sourceCodePage,
                                            const std::string& tempFolder) {
    const auto invoice = ReadInvoice(invoicePath);
    if (!invoice) {
        return std::nullopt;
    }
    const std::string copy = MakeTempName(tempFolder, "invoice_");
    std::optional<std::string> bytes;
    if (writeWorkingFile(copy, *invoice) &&
        CPConvertFile(sourceCodePage.c_str(), kDocumentCodePage, copy.c_str(), copy.c_str()) == CODEPAGER_OK) {
        bytes = readFileBytes(copy);
    }
    std::error_code ignored;
    std::filesystem::remove(copy, ignored);
    return bytes;
}

void writeBody(std::string_view body, const std::string& aFile) {
    const std::string kept = FilterDocumentBody(body);
    if (!kept.empty()) {
        writeWorkingFile(aFile, kept);
    }
}

TSplitResult failure(std::string_view code, std::string message) {
    return TSplitResult{false, std::string(code), std::move(message), {}};
}

TSplitResult balloonFailure(std::string_view code, std::string_view messageName) {
    std::string message = Text(messageName);
    PostText(message, kMsgBalloon);
    return failure(code, std::move(message));
}

// The E data checked and written to the E working file as its short line.
TSplitResult splitEData(std::string_view eData, std::string_view separator, const std::string& eFile,
                        const TSplitEnvironment& environment) {
    TeFileRec record;
    if (!ReadEData(eData, separator, record)) {
        return balloonFailure(kSplitTooFewItems, "sEFileNotIncludeAllParts");
    }
    std::string code;
    if (!CheckeRule(record, code, environment.custTinExceptions)) {
        const auto messageName = CheckeRuleMessageName(code);
        return messageName.empty() ? failure(code, {}) : balloonFailure(code, messageName);
    }
    if (!writeWorkingFile(eFile, ShortELine(record))) {
        std::string message = Text("sInvalidInvoiceTxtFile");
        environment.view.showInfo(message, false);
        return failure(code, std::move(message));
    }
    return TSplitResult{true, code, {}, std::move(record)};
}

}  // namespace

TSplitResult SplitTextDocument(const std::string& invoicePath, const std::string& aFile, const std::string& eFile,
                               const TTextRule& rule, const TSplitEnvironment& environment) {
    const auto text = convertedInvoice(invoicePath, rule.cpSrc, environment.tempFolder);
    if (!text) {
        return failure(kERuleValid, {});
    }
    const TTextCut cut = CutTextDocument(*text, rule);
    switch (cut.status) {
        case TCutStatus::BadHexSignal: {
            std::string message = Text("sErreFileSplitStr");
            LogLine(message);
            return failure(kERuleValid, std::move(message));
        }
        case TCutStatus::OneDelimiter:
            return failure(kERuleValid, {});
        case TCutStatus::NoSignal:
            writeBody(cut.body, aFile);
            return balloonFailure(kSplitNoSignal, "sNotHaveEFileSignal");
        case TCutStatus::Found:
            break;
    }
    writeBody(cut.body, aFile);
    return splitEData(cut.eData, cut.separator, eFile, environment);
}

TSplitResult SplitApiDocument(const std::string& invoicePath, std::string_view eData, const std::string& aFile,
                              const std::string& eFile, const TSplitEnvironment& environment) {
    const auto text = ReadInvoice(invoicePath);
    if (!text) {
        return failure(kERuleValid, {});
    }
    writeBody(*text, aFile);
    return splitEData(eData, kApiEDataSeparator, eFile, environment);
}

}  // namespace seal::station
