/*
 * Files one document with no ESD. Under a static mutex it finds the serial's folder, takes the
 * next Z folder and daily number, and fills the E record with them and the disconnect-sign text.
 * It then writes the document's records under the problem Z folder and returns the answer lines.
 * It returns none when the serial folder is missing, when writing fails, or on any exception; the
 * last two are logged.
 */
#include "sealdesk/road/testmodefiling.h"

#include <cstdio>
#include <exception>
#include <mutex>

#include "common/erulefiles.h"
#include "common/locale.h"
#include "common/pubfunc.h"
#include "common/recordfiles.h"
#include "platform/files.h"

namespace seal::station {

std::optional<std::vector<std::string>> FileTestModeDocument(const TConfigRec& config, const std::string& esdNo,
                                                             TeFileRec record, const std::string& aFile,
                                                             const std::string& now) {
    // The next daily number and its files in one step: two workers never
    // take the same number.
    static std::mutex numbering;
    // The lock is held until return, so it covers the writing of the records as well as the
    // numbering.
    const std::lock_guard lock(numbering);
    const auto serial = EsdSerial::AsGiven(esdNo);
    const auto serialFolder = SerialFolder(config.abcFile, serial);
    if (!serialFolder) {
        // No log line is written here, unlike the other failures.
        return std::nullopt;
    }
    try {
        const std::string zNo = NextZFolder(*serialFolder);
        const int number = NextDailyNo(*serialFolder + config.exFolder + "/", esdNo, zNo);
        char daily[16];
        char total[16];
        // For number 7, daily is "0007" and total is "000000007"; 16 bytes hold any int.
        std::snprintf(daily, sizeof daily, "%04d", number);
        std::snprintf(total, sizeof total, "%09d", number);
        const std::string text = TextWith("sDisconnectSign", esdNo);

        record.esdNo = esdNo;
        record.dt = now;
        // The record keeps the number unpadded ("7"), while the file names and answer use the
        // padded forms.
        record.dailyRegNo = std::to_string(number);
        record.totalRegNo = std::to_string(number);
        record.zno = zNo;
        record.sha1 = text;
        for (int i = kFirstAmountField; i <= kLastAmountField; ++i) {
            record.field(i) = CommaToPoint(record.field(i));
        }
        SignedDocument doc{serial,
                           now.substr(0, 6),
                           zNo,
                           daily,  // the file names carry it in four digits, as a signed document's do
                           readFileBytes(aFile).value_or(std::string()),
                           text + " " + daily + " " + total + " " + now + " " + esdNo,
                           FullELine(record)};
        const auto folder = ProblemZFolder(config.abcFile, serial, config.exFolder, zNo);
        if (!folder || !WriteDocumentRecords(*folder, doc)) {
            LogLine("Cannot write the test-mode records of " + esdNo + " under " + config.exFolder);
            return std::nullopt;
        }
        // The fixed "0" and "000 000 000" come first, followed by the same values the signature
        // line carries, plus zNo.
        return std::vector<std::string>{"0", "000 000 000", text, daily, total, now, esdNo, zNo};
    } catch (const std::exception& error) {
        LogLine(Text("sErrGeteFileContent") + " " + error.what());
        return std::nullopt;
    }
}

}  // namespace seal::station
