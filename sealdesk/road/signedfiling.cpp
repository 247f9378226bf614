/*
 * Turns one parsed signature from the ESD into what the station keeps and answers: record files in
 * the ESD's Z folder with backup copies, a signed copy named from the signature's numbers, the
 * answer's lines, and a check that a reply belongs to the E data that was sent. The functions keep
 * no state between calls and take everything they need as arguments.
 */
#include "sealdesk/road/signedfiling.h"

#include <algorithm>
#include <exception>
#include <filesystem>

#include "common/erule.h"
#include "common/pubfunc.h"
#include "common/recordfiles.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace seal::station {
namespace {

// The fields a document brings; the ESD fills the others when it signs.
constexpr int kDocumentFields[] = {0, 1, 3, 8, 9, 10, 21};

// The same cents written differently still match; when either side cannot be read as an amount,
// only the exact same text matches.
bool sameAmount(const std::string& a, const std::string& b) {
    try {
        return AmountToCents(a) == AmountToCents(b);
    } catch (const std::exception&) {
        return a == b;
    }
}

}  // namespace

bool FileSignedDocument(const TConfigRec& config, const std::string& esdNo, const TSignatureRec& signature,
                        std::string_view body) {
    // The serial comes from esdNo, which is the station's own, not from signature.serial, so the
    // folders and file names follow the station's spelling.
    const auto serial = EsdSerial::AsGiven(esdNo);
    const auto zFolder = ZFolder(config.abcFile, serial, signature.zNo);
    // When ZFolder gives no folder, nothing is written and the document counts as not filed.
    if (!zFolder) {
        LogLine("Cannot file the records of ESD " + esdNo + " with Z " + signature.zNo);
        return false;
    }
    SignedDocument doc{serial, signature.date, signature.zNo, signature.dailyNo, std::string(body),
                       signature.signatureLine, signature.eLine};
    if (!WriteDocumentRecords(*zFolder, doc)) {
        LogLine("Cannot write the records of " + esdNo + " Z " + signature.zNo + " document " + signature.dailyNo +
                " into " + *zFolder);
        return false;
    }
    // The flag sits last in the && chain, so every kind is still copied after one fails; a kind
    // with no file name counts as a failed copy.
    bool copied = true;
    for (const auto kind : {RecordKind::A, RecordKind::B, RecordKind::E}) {
        const auto name = DocumentFileName(kind, serial, signature.date, signature.zNo, signature.dailyNo);
        copied = name && CopyToBackup(*zFolder + *name, config.abcFile, config.BackupFile) && copied;
    }
    // A failed backup is only logged, and the function still returns true.
    if (!copied) {
        LogLine("Cannot copy the records of " + esdNo + " document " + signature.dailyNo + " into the backup folder " +
                config.BackupFile);
    }
    return true;
}

std::optional<std::string> FileSignedCopy(const TConfigRec& config, const std::string& esdNo,
                                          const TSignatureRec& signature, std::string_view body,
                                          const std::string& invoicePath) {
    // The serial and the date become folder names, so if either fails the check, no copy is
    // written at all.
    if (!isSafePathComponent(esdNo) || !isSafePathComponent(signature.date)) {
        return std::nullopt;
    }
    const std::string folder = config.SignedFile + esdNo + "/" + signature.date + "/";
    std::string invoiceName = std::filesystem::path(invoicePath).filename().string();
    // Only the part before the first dot is kept: "inv.a.txt" gives "inv".
    invoiceName = invoiceName.substr(0, invoiceName.find('.'));
    const std::string stamp =
        esdNo + "-" + signature.date + "-" + signature.time + "-" + signature.dailyNo + "-" + signature.zNo + "-";
    // The stamp and numbers name the document; the invoice's part gives way
    // when the whole would pass the file-name limit.
    const std::string kExtension = ".txt";
    // Room is what the limit leaves after the stamp and ".txt", held at zero when they alone
    // exceed it. For a limit of 100 and a 40-character stamp, 56 characters remain for the
    // invoice's part.
    const std::size_t room = kMaxFileName - std::min(kMaxFileName, stamp.size() + kExtension.size());
    const std::string fitted = fitNamePart(invoiceName, room);
    if (fitted != invoiceName) {
        LogLine("The signed copy of " + invoicePath + " is named " + stamp + fitted + kExtension +
                ": the invoice's name is too long");
    }
    const std::string name = folder + stamp + fitted + kExtension;
    // The folder is made only once the name is settled; if it cannot be made, there is no copy.
    if (!ForceFolder(folder)) {
        return std::nullopt;
    }
    const std::string copy = std::string(body) + "\r\n" + signature.signatureLine + "\r\n";
    // A copy that already exists is kept untouched and its name returned, so filing the same
    // document again succeeds. Otherwise the file is created exclusively with kOwnerOnlyMode.
    if (!std::filesystem::exists(name) && !writeFileExclusive(name, copy, kOwnerOnlyMode)) {
        return std::nullopt;
    }
    return name;
}

std::vector<std::string> SignedAnswerLines(const TSignatureRec& signature) {
    return {"0",
            signature.status,
            signature.signature,
            signature.dailyNo,
            signature.totalNo,
            signature.dateTime,
            signature.serial,
            signature.zNo};
}

// E data that does not parse never matches.
bool IsSameDocument(std::string_view eDataSent, const TSignatureRec& signature) {
    TeFileRec sent;
    if (!ParseELine(eDataSent, false, sent)) {
        return false;
    }
    // The fields in kDocumentFields must be equal as text; fields the ESD fills in itself are not
    // compared.
    for (const int index : kDocumentFields) {
        if (sent.field(index) != signature.eFields[static_cast<std::size_t>(index)]) {
            return false;
        }
    }
    // Each field from kFirstAmountField through kLastAmountField, both ends included, is compared
    // in cents.
    for (int index = kFirstAmountField; index <= kLastAmountField; ++index) {
        if (!sameAmount(sent.field(index), signature.eFields[static_cast<std::size_t>(index)])) {
            return false;
        }
    }
    return true;
}

}  // namespace seal::station
