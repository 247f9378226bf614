#include "sealapi/signing.h"

#include <charconv>
#include <cstdio>

#include "common/erulefiles.h"
#include "common/locale.h"
#include "common/pubfunc.h"
#include "common/recordfiles.h"
#include "common/signaturerec.h"
#include "common/tempfile.h"
#include "platform/datetime.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "sealapi/devicecall.h"

namespace seal {
namespace {

constexpr int kCutNoSeparator = 7;
constexpr int kCutTooFewFields = 6;
constexpr std::size_t kMinEDataFields = 17;
constexpr int kSignAttempts = 5;
constexpr std::chrono::milliseconds kBusyPause{3000};

// Bytes the ESD must not receive in a document body (printer control codes and
// the like); everything else stays as it is.
bool isRemovedByte(unsigned char byte) {
    return (byte >= 1 && byte <= 8) || byte == 11 || (byte >= 14 && byte <= 31) || byte == 127 ||
           (byte >= 129 && byte <= 160) || byte == 173 || byte == 255;
}

std::string withoutControlBytes(std::string_view body) {
    std::string kept;
    kept.reserve(body.size());
    for (const char c : body) {
        if (!isRemovedByte(static_cast<unsigned char>(c))) {
            kept.push_back(c);
        }
    }
    return kept;
}

// The part files the ESD is given: the body and the E data, under fresh
// names in the temporary folder. Nothing is made or removed beside the
// caller's document, and two calls at once never share a part.
struct PartFiles {
    TempFile a{"SignA"};
    TempFile e{"SignE"};
};

// The number after the last blank of a check result ("000 000 004" -> 4).
int checkCode(std::string_view code) {
    const auto blank = code.rfind(' ');
    const std::string_view digits = blank == std::string_view::npos ? code : code.substr(blank + 1);
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return error == std::errc() && end == digits.data() + digits.size() ? value : 0;
}

std::string formatted(std::string text, const EsdSerial& serial) {
    const auto at = text.find("%s");
    if (at != std::string::npos) {
        text.replace(at, 2, serial.text());
    }
    return text;
}

// Test mode: the document is recorded in the problem folder with a signature
// line that says why it carries no signature. Nothing goes to the ESD or to
// the backup tree.
int recordWithoutEsd(const EsdSerial& serial, const PartFiles& parts, const LibrarySettings& settings) {
    TeFileRec rec;
    if (!ReadEFile(parts.e.path(), false, rec)) {
        LogLine(Text("sErrGeteFileContent"));
        return kResultNoReply;
    }
    const auto serialFolder = SerialFolder(settings.abcFolder, serial);
    if (!serialFolder) {
        return kResultNoReply;
    }
    const std::string zFolder = NextZFolder(*serialFolder);
    const int sequence = NextDailyNo(*serialFolder + settings.problemFolder + "/", serial.text(), zFolder);
    const std::string now = formatDateTime(DateTimeFormat::Minutes10, LibraryClock().wallNow());
    const std::string text = formatted(Text("sDisconnectSign"), serial);
    char total[16];
    std::snprintf(total, sizeof total, "%09d", sequence);

    // The record carries what a signature would have filled in, so that the
    // next test document of the day finds its sequence number.
    rec.esdNo = serial.text();
    rec.dt = now;
    rec.dailyRegNo = std::to_string(sequence);
    rec.totalRegNo = total;
    rec.zno = zFolder;
    rec.sha1 = text;
    for (int i = kFirstAmountField; i <= kLastAmountField; ++i) {
        rec.field(i) = CommaToPoint(rec.field(i));
    }
    SignedDocument doc;
    doc.serial = serial;
    doc.date = now.substr(0, 6);
    doc.zno = zFolder;
    doc.dailyNo = std::to_string(sequence);
    doc.body = readFileBytes(parts.a.path()).value_or(std::string());
    doc.signatureLine = text + " " + std::to_string(sequence) + " " + total + " " + now + " " + serial.text();
    doc.eLine = FullELine(rec);
    const auto folder = ProblemZFolder(settings.abcFolder, serial, settings.problemFolder, zFolder);
    return folder && WriteDocumentRecords(*folder, doc) ? 0 : kResultNoReply;
}

// Files A, B and E of a signed document in the record tree and its backup.
bool fileSignedDocument(const EsdSerial& serial, const TSignatureRec& signature, const std::string& body,
                        const LibrarySettings& settings) {
    SignedDocument doc;
    doc.serial = serial;
    doc.date = signature.date;
    doc.zno = signature.zNo;
    doc.dailyNo = signature.dailyNo;
    doc.body = body;
    doc.signatureLine = signature.signatureLine;
    doc.eLine = signature.eLine;
    bool filed = true;
    for (const auto* root : {&settings.abcFolder, &settings.abcBackupFolder}) {
        const auto folder = ZFolder(*root, serial, signature.zNo);
        filed = folder && WriteDocumentRecords(*folder, doc) && filed;
    }
    return filed;
}

}  // namespace

int SignDocument(const EsdSerial& serial, const std::string& aFile, const std::string& eFile, bool mode,
                 std::string& output) {
    return CallDevice(serial, [&](auto& client) { return client.GetSign(mode, output, eFile, aFile); });
}

std::optional<std::string> DecodeSeparator(const std::string& hexText) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hexText.size(); i += 2) {
        unsigned value = 0;
        const char* first = hexText.data() + i;
        const auto [end, error] = std::from_chars(first, first + 2, value, 16);
        if (error != std::errc() || end != first + 2) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<char>(value));
    }
    return bytes;
}

TeFileRec EDataRecord(const std::vector<std::string>& pieces, char decimalSeparator) {
    TeFileRec rec;
    rec.vatRegNoIssuer = pieces[0];
    rec.vatRegNoRecp = pieces[1];
    rec.custCardNo = pieces[2];
    rec.recordType = pieces[3];
    rec.ratfSeries = pieces[4];
    rec.recordNo = pieces[5];
    for (int i = 0; i <= kLastAmountField - kFirstAmountField; ++i) {
        rec.field(kFirstAmountField + i) = ToLocalDecimal(pieces[6 + static_cast<std::size_t>(i)], decimalSeparator);
    }
    rec.currencyCode = pieces[16];
    return rec;
}

int SignWithRetries(const EsdSerial& serial, const std::string& aFile, const std::string& eFile, bool mode,
                    std::string& output) {
    int result = kResultNoReply;
    for (int attempt = 1; attempt <= kSignAttempts; ++attempt) {
        output.clear();
        result = SignDocument(serial, aFile, eFile, mode, output);
        if (result != 1 || attempt == kSignAttempts) {
            break;
        }
        LibraryClock().sleepFor(kBusyPause);
    }
    return result;
}

DocumentCut CutDocument(const std::string& document, const std::string& separator, char decimalSeparator) {
    DocumentCut cut;
    const auto at = separator.empty() ? std::string::npos : document.rfind(separator);
    cut.body = withoutControlBytes(at == std::string::npos ? std::string_view(document)
                                                           : std::string_view(document).substr(0, at));
    // Without a separator, or with nothing before it, there is no document.
    if (at == std::string::npos || at == 0) {
        cut.code = kCutNoSeparator;
        return cut;
    }
    std::vector<std::string> pieces;
    SplitText(std::string_view(document).substr(at + separator.size()), ";", pieces);
    if (pieces.size() < kMinEDataFields) {
        cut.code = kCutTooFewFields;
        return cut;
    }
    cut.eRecord = EDataRecord(pieces, decimalSeparator);
    return cut;
}

int SignAndFile(const EsdSerial& serial, const std::string& documentPath, const std::string& separatorHex, bool mode,
                std::string& output) {
    const LibrarySettings settings = CurrentSettings();
    if (!settings.RecordFoldersUsable()) {
        return kResultNoRecordFolders;
    }
    // The serial names the record folders; it must not lead out of them.
    if (!isSafePathComponent(serial.text()) ||
        (settings.testMode == 1 && !isSafePathComponent(settings.problemFolder))) {
        LogLine("GetSignEx: serial or problem folder refused as a folder name");
        return kResultNoReply;
    }
    const auto document = readFileBytes(documentPath);
    const auto separator = DecodeSeparator(separatorHex);
    if (!document || !separator) {
        LogLine("GetSignEx: the document cannot be read or the separator is not hexadecimal");
        return kResultNoReply;
    }
    const PartFiles parts;
    DocumentCut cut = CutDocument(*document, *separator, settings.decimalSeparator);
    if (!cut.body.empty()) {
        writeFileReplacing(parts.a.path(), cut.body);
    }
    if (cut.code != 0) {
        return cut.code;
    }
    std::string code;
    if (!CheckeRule(cut.eRecord, code, settings.uncheckList)) {
        // A check that could not run (an amount that is no number) fails
        // with the code of a valid record; 0 would tell the caller "signed".
        const int failed = checkCode(code);
        return failed != 0 ? failed : kResultNoReply;
    }
    if (!WriteEFile(cut.eRecord, parts.e.path(), false)) {
        return kResultNoReply;
    }
    if (settings.testMode == 1) {
        return recordWithoutEsd(serial, parts, settings);
    }

    const int result = SignWithRetries(serial, parts.a.path(), parts.e.path(), mode, output);
    if (result == 1) {
        return kResultRefused;  // still busy after every attempt
    }
    if (result != 0) {
        return result;
    }
    const auto signature = ParseSignature(output, settings.decimalSeparator);
    // A signed document that cannot be filed must not read as done: the ESD
    // counted it, so the caller has to know its records are missing.
    if (!signature || !fileSignedDocument(serial, *signature, cut.body, settings)) {
        LogLine("GetSignEx: signed, but the records could not be filed: " + output);
        return kResultNoReply;
    }
    return 0;
}

}  // namespace seal
