#pragma once

// The data module: the station's one SQLite connection to home +
// "Data/sealdata.db" and every service that reads or writes it. Each service
// holds the module's own lock for its whole run, so the user interface and
// the workers share the connection safely; no service talks to a device, so
// the lock is never held for longer than the database takes. Every value travels
// as a bound parameter; table and column names come from the station's own
// lists, never from outside.
//
// Errors reach the caller as std::runtime_error carrying SQLite's text, except
// AppendSignRecord (logs, returns false) and AppendLogRecord (swallows).

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/signaturerec.h"
#include "common/uploadrecord.h"
#include "platform/clock.h"
#include "sealdesk/device/esdentry.h"
#include "sealdesk/core/signrules.h"

namespace seal::station {

// home + "Data/sealdata.db" and home + "Df/sealdata.db".
std::string LiveDatabasePath(const std::string& home);
std::string TemplateDatabasePath(const std::string& home);

// The tables that travel in backups and through the command line.
inline constexpr const char* kTableEsdSet = "EsdSet";
inline constexpr const char* kTableSignList = "SignList";
inline constexpr const char* kTableUnsignList = "UnsignList";
inline constexpr const char* kTableLogRec = "LogRec";
inline constexpr const char* kTableSRpt = "SRpt";
inline constexpr const char* kTableDocType = "DocType";
inline constexpr const char* kTableDocTypeItem = "DocTypeItem";
inline constexpr const char* kTableTxtDocType = "TxtDocType";
inline constexpr const char* kTableTxtDocTypeItem = "TxtDocTypeItem";
inline constexpr const char* kTableTxtDocCopy = "TxtDocCopy";
inline constexpr const char* kTableTxtDocCopyItem = "TxtDocCopyItem";

// The two document lists the Operation page shows.
enum class DocumentList {
    Signed,    // SignList: signNo, signDate, signTime, signature, docName
    Unsigned,  // UnsignList: unsignedNo, dt, reason, docName, cmdName
};

// One row of a document list: its number and its values in the list's column order.
struct TDocumentRow {
    std::int64_t id = 0;
    std::vector<std::string> values;
    std::string docName;
};

// The columns a document list shows, in order; the first is the row's number.
std::vector<std::string> DocumentListColumns(DocumentList list);

// Column name -> value text of one row (SQLite stores numbers by the column's type).
using TRowValues = std::map<std::string, std::string>;

// One row of the unsigned list.
// One LogRec row.
struct TLogRecRow {
    std::int64_t Id = 0;
    std::string dt;
    std::string sLog;
};

struct TUnsignedRow {
    std::string dt;
    std::string reason;
    std::string docName;
};

// The outcome of an S-file build: error holds the reason when ok is false.
struct TSFileBuild {
    bool ok = false;
    std::string error;
};

class TDataMod {
public:
    // Brings home + "Data/sealdata.db" into line with the template (upgrading
    // it table by table, or copying the template when it does not exist yet;
    // an existing database is never replaced), opens it (mode 0600) and sets
    // the log counter. Throws std::runtime_error when it cannot be opened.
    explicit TDataMod(const std::string& home, Clock& clock = systemClock());
    ~TDataMod();
    TDataMod(const TDataMod&) = delete;
    TDataMod& operator=(const TDataMod&) = delete;

    // max(column) + 1, or 1 for an empty table or a null maximum.
    std::int64_t NextId(const std::string& table, const std::string& column);
    // The same among the rows of one master row (dtid).
    std::int64_t NextItemId(const std::string& table, const std::string& column, std::int64_t dtid);

    // A SignList row: signNo the next id, signDate and signTime the
    // signature's date ("yymmdd") and time ("hhmm"), its signature, docName;
    // nothing when a row of that signature exists (a document filed again
    // after a crash owes one row). Logs "AppendSignFile error:" + the error
    // and returns false.
    bool AppendSignRecord(const TSignatureRec& signature, const std::string& docName);
    // An UnsignList row unless one with this docName exists; dt = now.
    void AppendUnsigned(const std::string& reason, const std::string& docName);
    // The UnsignList rows, oldest first.
    std::vector<TUnsignedRow> ListUnsigned();
    // The rows of a document list by number; its row count and highest
    // number, which change whenever a row comes or goes.
    std::vector<TDocumentRow> ListDocuments(DocumentList list);
    std::pair<std::int64_t, std::int64_t> DocumentListStamp(DocumentList list);
    // Removes the row of that number; every row ("delete from signlist").
    void DeleteDocument(DocumentList list, std::int64_t id);
    void DeleteAllDocuments(DocumentList list);

    // A LogRec row with the next log number; false when it could not be
    // written (a busy database), which most callers may ignore.
    bool AppendLogRecord(const std::string& text);
    // The LogRec rows by Id whose sLog contains text as a LIKE pattern does
    // ("%" and "_" keep their meaning); every row for an empty text. The text
    // is a bound value: a quote in it is only a quote.
    std::vector<TLogRecRow> SearchLogRecords(const std::string& text);

    // Fills the upload record of a new S file (status sNotSend, a fresh iv of
    // 32 upper-case hexadecimal digits, sDt now) and stores it unless the
    // serial and Z already have a row. zNo is the four-digit text.
    TSRptRec AddSRpt(const std::string& serial, const std::string& zNo, const std::string& sFile);
    std::optional<TSRptRec> GetSRpt(const std::string& serial, int zNo);
    // Sets Status of the row with the record's serial, Z and sFile.
    void SetSRptStatus(const TSRptRec& record);
    // Status sSendOK for every row of the serial with firstZ <= ZNo <= lastZ.
    void MarkSRptRangeSent(const std::string& serial, int firstZ, int lastZ);
    // Rows of one serial (every serial when empty), by serial and Z number.
    std::vector<TSRptRec> ListSRpt(const std::string& serial = {});

    // The day's S file: the first line of each E file abcFolder + serial/Z/
    // serial*Z*_e.txt once per daily number, in name order, then the D line.
    // An existing S file is kept (ok). An E file that cannot be read fails the
    // build, naming the file, and writes nothing; an E file whose first line is
    // not a 23-field record is left out and logged.
    TSFileBuild BuildSFile(const std::string& abcFolder, const std::string& serial, const std::string& zNo,
                           const std::string& dLine, const std::string& sFile);

    // The table as text: first line the column names, a row per line, fields
    // separated by TAB. Import replaces every row; a missing file changes nothing.
    void ExportTable(const std::string& table, const std::string& file);
    void ImportTable(const std::string& table, const std::string& file);

    // Table EsdSet in table order.
    EsdList ListEsd();
    // Stores a row by serial (insert, or update of the row with this serial)
    // with aesKey trimmed; false, storing nothing, when EsdNo is empty.
    bool SaveEsd(const TCommInfoRec& esd);
    // False when no row had the serial.
    bool RemoveEsd(const std::string& serial);

    // A new row of a sign-rule table with the table's new-row defaults and
    // checks (DocType, DocTypeItem, TxtDocType, TxtDocTypeItem, TxtDocCopy,
    // TxtDocCopyItem). Item rows need values["dtid"] naming a master row and
    // are refused without one. Key columns given in values are ignored: the
    // data module numbers the rows. Returns the new dtid or itemid, 0
    // when refused. Throws std::invalid_argument for an unknown table or column.
    std::int64_t InsertRuleRow(const std::string& table, const TRowValues& values);
    // Changes the given columns of one rule row (itemid 0 for master tables),
    // with the same checks. False when no row matched.
    bool UpdateRuleRow(const std::string& table, std::int64_t dtid, std::int64_t itemid, const TRowValues& values);
    // Removes one rule row; a master row takes its items along.
    void DeleteRuleRow(const std::string& table, std::int64_t dtid, std::int64_t itemid);
    // The text rules' captions (eTypeCap, eFlagPosCap, RuleKind) rewritten
    // from their codes in the current language, as the rules dialog shows them.
    void RecaptionTextRules();

    std::vector<TPdfRule> LoadPdfRules();
    TTextRules LoadTextRules();

private:
    struct Impl;
    // Recursive: a service may call another.
    mutable std::recursive_mutex mutex_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace seal::station
