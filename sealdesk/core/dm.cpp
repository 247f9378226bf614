/*
 * Owns the station's single SQLite connection and every query run against it. Impl holds the
 * clock, the connection and an in-memory LogRec counter. Its constructor prepares the live file
 * from the template, opens it read-write with a busy timeout, recreates the lookup indexes and
 * seeds the counter. Each TDataMod service takes the recursive mutex_ before it touches impl_.
 * Where a service only needs a table description or the clock, that work happens before the lock
 * is taken. Rule rows, table text and S-file building are handed to helpers that receive the
 * connection under the same lock.
 */
#include "sealdesk/core/dm.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/VariadicBind.h>

#include <array>
#include <mutex>
#include <stdexcept>

#include "common/locale.h"
#include "common/pubfunc.h"
#include "common/recordfiles.h"
#include "platform/datetime.h"
#include "platform/files.h"
#include "sealdesk/core/dbaccess.h"
#include "sealdesk/core/dbupgrade.h"
#include "sealdesk/core/ruleload.h"
#include "sealdesk/core/rulerows.h"
#include "sealdesk/core/sfilebuild.h"
#include "sealdesk/core/tabletext.h"
#include "sealdesk/core/texthelpers.h"

namespace seal::station {
namespace {

// SQLite keeps retrying a locked database for up to this many milliseconds before it reports busy.
constexpr int kBusyTimeoutMs = 5000;

// Lookups the services run on every call; the upgrade rebuilds tables without
// their indexes, so they are made again at each start.
constexpr std::array<const char*, 6> kIndexes{
    "create index if not exists \"SignList_signNo\" on \"SignList\"(\"signNo\")",
    "create index if not exists \"SignList_signature\" on \"SignList\"(\"signature\")",
    "create index if not exists \"UnsignList_unsignedNo\" on \"UnsignList\"(\"unsignedNo\")",
    "create index if not exists \"UnsignList_docName\" on \"UnsignList\"(\"docName\")",
    "create index if not exists \"LogRec_Id\" on \"LogRec\"(\"Id\")",
    "create index if not exists \"SRpt_EsdNo_ZNo\" on \"SRpt\"(\"EsdNo\", \"ZNo\")",
};

// Calls PrepareLiveDatabase first, so the existence check below sees the file as that call left
// it.
SQLite::Database openLive(const std::string& home, Clock& clock) {
    const auto live = LiveDatabasePath(home);
    PrepareLiveDatabase(live, TemplateDatabasePath(home), clock);
    std::error_code error;
    // The error_code overload treats a filesystem failure as a missing file instead of throwing
    // filesystem_error. OPEN_READWRITE without OPEN_CREATE would not create the file, so the error
    // message names both paths.
    if (!std::filesystem::exists(live, error)) {
        throw std::runtime_error("no station database at " + live + " and no template at " +
                                 TemplateDatabasePath(home));
    }
    SQLite::Database db(live, SQLite::OPEN_READWRITE);
    db.setBusyTimeout(kBusyTimeoutMs);
    return db;
}

// "yyyy-mm-dd hh:mm:ss", the date-time columns' text.
std::string dateTimeText(Clock& clock) {
    const auto stamp = formatDateTime(DateTimeFormat::LogStamp, clock.wallNow());
    // Keeps the stamp up to, but not including, its last colon. If the stamp has no colon, rfind
    // gives npos and substr keeps the whole text.
    return stamp.substr(0, stamp.rfind(':'));
}

// Reads each column by name, so select * works whatever the column order.
TSRptRec sRptRow(SQLite::Statement& row) {
    TSRptRec record;
    record.EsdNo = ColumnText(row, "EsdNo");
    record.ZNo = ColumnText(row, "ZNo");
    record.Status = ColumnText(row, "Status");
    record.sFile = ColumnText(row, "sFile");
    record.iv = ColumnText(row, "iv");
    record.kFile = ColumnText(row, "kFile");
    record.sDt = ColumnText(row, "sDt");
    return record;
}

// Describes one document list: the table, the column that numbers, orders and deletes rows, and
// the displayed columns in order.
struct DocumentListTable {
    const char* table;
    const char* idColumn;
    std::vector<std::string> columns;
};

const DocumentListTable& documentListTable(DocumentList list) {
    // These are function-local statics, built once on first use, so the references this function
    // returns stay valid.
    static const DocumentListTable kSigned{kTableSignList, "signNo",
                                           {"signNo", "signDate", "signTime", "signature", "docName"}};
    static const DocumentListTable kUnsigned{kTableUnsignList, "unsignedNo",
                                             {"unsignedNo", "dt", "reason", "docName", "cmdName"}};
    // Any value other than Signed selects the unsigned list.
    return list == DocumentList::Signed ? kSigned : kUnsigned;
}

TCommInfoRec esdRow(SQLite::Statement& row) {
    TCommInfoRec esd;
    esd.EsdNo = ColumnText(row, "EsdNo");
    esd.EsdName = ColumnText(row, "EsdName");
    esd.IpAddr = ColumnText(row, "IpAddr");
    esd.IpPort = static_cast<std::int32_t>(ColumnInt(row, "IpPort", kDefaultEsdPort));
    esd.aesKey = ColumnText(row, "aesKey");
    esd.kind = static_cast<std::int32_t>(ColumnInt(row, "kind", kEsdKindTcp));
    esd.usbDevName = ColumnText(row, "usbDevName");
    // The flag is true only for a stored 1.
    esd.flgSDManager = ColumnInt(row, "flgSDManager") == 1;
    return esd;
}

}  // namespace

// home is joined without a separator, so it must end with one.
std::string LiveDatabasePath(const std::string& home) { return home + "Data/sealdata.db"; }
std::string TemplateDatabasePath(const std::string& home) { return home + "Df/sealdata.db"; }

struct TDataMod::Impl {
    Impl(const std::string& home, Clock& clockUsed) : clock(clockUsed), db(openLive(home, clockUsed)) {
        for (const char* index : kIndexes) {
            // Recreated on every open; "if not exists" makes an index that is already there a
            // no-op.
            db.exec(index);
        }
        // Seeds the counter with the next free Id. For example, a highest Id of 41 gives 42.
        logCounter = NextColumnId(db, kTableLogRec, "Id");
    }

    Clock& clock;
    SQLite::Database db;
    std::int64_t logCounter = 1;
};

TDataMod::TDataMod(const std::string& home, Clock& clock) {
    std::lock_guard lock(mutex_);
    impl_ = std::make_unique<Impl>(home, clock);
}

TDataMod::~TDataMod() {
    std::lock_guard lock(mutex_);
    impl_.reset();
}

std::int64_t TDataMod::NextId(const std::string& table, const std::string& column) {
    std::lock_guard lock(mutex_);
    // Table names go through StationTable before they reach the shared helper.
    return NextColumnId(impl_->db, StationTable(table), column);
}

std::int64_t TDataMod::NextItemId(const std::string& table, const std::string& column, std::int64_t dtid) {
    std::lock_guard lock(mutex_);
    return NextColumnId(impl_->db, StationTable(table), column, dtid);
}

bool TDataMod::AppendSignRecord(const TSignatureRec& signature, const std::string& docName) {
    std::lock_guard lock(mutex_);
    try {
        // Duplicates are detected by signature alone; a duplicate still returns true.
        SQLite::Statement existing(impl_->db, "select 1 from SignList where signature=?");
        existing.bind(1, signature.signature);
        if (existing.executeStep()) {
            return true;
        }
        SQLite::Statement insert(impl_->db,
                                 "insert into SignList(signNo, signDate, signTime, signature, docName) "
                                 "values(?, ?, ?, ?, ?)");
        // The number is taken under the same lock as the insert, so two appends in this process
        // cannot take the same signNo.
        SQLite::bind(insert, NextColumnId(impl_->db, kTableSignList, "signNo"), signature.date, signature.time,
                     signature.signature, docName);
        insert.exec();
        return true;
    } catch (const std::exception& error) {
        LogLine(std::string("AppendSignFile error:") + error.what());
        return false;
    }
}

// There is no try block, so SQLite errors propagate to the caller.
void TDataMod::AppendUnsigned(const std::string& reason, const std::string& docName) {
    std::lock_guard lock(mutex_);
    // Duplicates are detected by docName alone, so a later reason for the same document is
    // dropped.
    SQLite::Statement existing(impl_->db, "select 1 from UnsignList where docName=?");
    existing.bind(1, docName);
    if (existing.executeStep()) {
        return;
    }
    // cmdName is not written here.
    SQLite::Statement insert(impl_->db,
                             "insert into UnsignList(unsignedNo, dt, reason, docName) values(?, ?, ?, ?)");
    SQLite::bind(insert, NextColumnId(impl_->db, kTableUnsignList, "unsignedNo"), dateTimeText(impl_->clock), reason,
                 docName);
    insert.exec();
}

std::vector<TUnsignedRow> TDataMod::ListUnsigned() {
    std::lock_guard lock(mutex_);
    SQLite::Statement query(impl_->db, "select dt, reason, docName from UnsignList order by unsignedNo");
    std::vector<TUnsignedRow> rows;
    while (query.executeStep()) {
        rows.push_back({ColumnText(query, "dt"), ColumnText(query, "reason"), ColumnText(query, "docName")});
    }
    return rows;
}

std::vector<std::string> DocumentListColumns(DocumentList list) { return documentListTable(list).columns; }

std::vector<TDocumentRow> TDataMod::ListDocuments(DocumentList list) {
    const auto& table = documentListTable(list);
    // The column list is built before the lock because the table description is static; every name
    // is quoted.
    std::string columns;
    for (const auto& column : table.columns) {
        columns += (columns.empty() ? "" : ", ") + QuoteName(column);
    }
    std::lock_guard lock(mutex_);
    SQLite::Statement query(impl_->db, "select " + columns + " from " + QuoteName(table.table) + " order by " +
                                           QuoteName(table.idColumn));
    std::vector<TDocumentRow> rows;
    while (query.executeStep()) {
        TDocumentRow row;
        row.id = ColumnInt(query, table.idColumn);
        for (const auto& column : table.columns) {
            row.values.push_back(ColumnText(query, column.c_str()));
        }
        // Both lists include docName, so it can also be read here by name.
        row.docName = ColumnText(query, "docName");
        rows.push_back(std::move(row));
    }
    return rows;
}

std::pair<std::int64_t, std::int64_t> TDataMod::DocumentListStamp(DocumentList list) {
    const auto& table = documentListTable(list);
    std::lock_guard lock(mutex_);
    // coalesce turns an empty table's null maximum into 0, so an empty list stamps {0, 0}.
    SQLite::Statement query(impl_->db, "select count(*), coalesce(max(" + QuoteName(table.idColumn) + "), 0) from " +
                                           QuoteName(table.table));
    // An aggregate query always returns exactly one row.
    query.executeStep();
    return {query.getColumn(0).getInt64(), query.getColumn(1).getInt64()};
}

void TDataMod::DeleteDocument(DocumentList list, std::int64_t id) {
    const auto& table = documentListTable(list);
    std::lock_guard lock(mutex_);
    SQLite::Statement remove(impl_->db,
                             "delete from " + QuoteName(table.table) + " where " + QuoteName(table.idColumn) + "=?");
    remove.bind(1, id);
    remove.exec();
}

void TDataMod::DeleteAllDocuments(DocumentList list) {
    std::lock_guard lock(mutex_);
    impl_->db.exec("delete from " + QuoteName(documentListTable(list).table));
}

bool TDataMod::AppendLogRecord(const std::string& text) {
    std::lock_guard lock(mutex_);
    try {
        SQLite::Statement insert(impl_->db, "insert into LogRec(Id, dt, sLog) values(?, ?, ?)");
        // The counter lives only in memory and is not reread from the table after construction.
        SQLite::bind(insert, impl_->logCounter, dateTimeText(impl_->clock), text);
        insert.exec();
        // The counter advances only after a successful insert, so a failed write leaves that
        // number for the next call.
        ++impl_->logCounter;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::vector<TLogRecRow> TDataMod::SearchLogRecords(const std::string& text) {
    std::lock_guard lock(mutex_);
    SQLite::Statement query(impl_->db, "select Id, dt, sLog from LogRec where sLog like ? order by Id");
    // An empty text binds "%%", which matches every non-null sLog.
    query.bind(1, "%" + text + "%");
    std::vector<TLogRecRow> rows;
    while (query.executeStep()) {
        rows.push_back({ColumnInt(query, "Id"), ColumnText(query, "dt"), ColumnText(query, "sLog")});
    }
    return rows;
}

// The record is filled before the lock is taken, so the clock is read outside it.
TSRptRec TDataMod::AddSRpt(const std::string& serial, const std::string& zNo, const std::string& sFile) {
    TSRptRec record;
    record.EsdNo = serial;
    record.ZNo = zNo;
    record.Status = Text("sNotSend");
    record.sFile = sFile;
    record.iv = RandomHex(16);
    record.sDt = formatDateTime(DateTimeFormat::Seconds12, impl_->clock.wallNow());

    std::lock_guard lock(mutex_);
    // An existing row is matched on serial and Z only; sFile plays no part.
    SQLite::Statement existing(impl_->db, "select 1 from SRpt where (EsdNo=?)and(ZNo=?)");
    SQLite::bind(existing, serial, zNo);
    if (!existing.executeStep()) {
        SQLite::Statement insert(impl_->db,
                                 "insert into SRpt(EsdNo, ZNo, Status, sFile, iv, kFile, sDt) "
                                 "values(?, ?, ?, ?, ?, '', ?)");
        SQLite::bind(insert, record.EsdNo, record.ZNo, record.Status, record.sFile, record.iv, record.sDt);
        insert.exec();
    }
    // The freshly built record is returned even when a stored row already existed, so its iv and
    // sDt may differ from the stored ones.
    return record;
}

std::optional<TSRptRec> TDataMod::GetSRpt(const std::string& serial, int zNo) {
    std::lock_guard lock(mutex_);
    SQLite::Statement query(impl_->db, "select * from SRpt where (EsdNo=?)and(ZNo=?)");
    // ZNo is stored as text, so the number goes through FourDigits before the comparison.
    SQLite::bind(query, serial, FourDigits(zNo));
    if (!query.executeStep()) {
        return std::nullopt;
    }
    return sRptRow(query);
}

void TDataMod::SetSRptStatus(const TSRptRec& record) {
    std::lock_guard lock(mutex_);
    SQLite::Statement update(impl_->db, "update SRpt set Status=? where (EsdNo=?)and(ZNo=?)and(sFile=?)");
    SQLite::bind(update, record.Status, record.EsdNo, record.ZNo, record.sFile);
    update.exec();
}

void TDataMod::MarkSRptRangeSent(const std::string& serial, int firstZ, int lastZ) {
    std::lock_guard lock(mutex_);
    // The range compares text with text. This matches numeric order only while every ZNo has the
    // same width, as with "0009" < "0010".
    SQLite::Statement update(impl_->db, "update SRpt set Status=? where (EsdNo=?)and(ZNo>=?)and(ZNo<=?)");
    SQLite::bind(update, Text("sSendOK"), serial, FourDigits(firstZ), FourDigits(lastZ));
    update.exec();
}

std::vector<TSRptRec> TDataMod::ListSRpt(const std::string& serial) {
    std::lock_guard lock(mutex_);
    // For an empty serial, ''='' is true and every row matches; the serial is bound twice, once
    // for each placeholder.
    SQLite::Statement query(impl_->db, "select * from SRpt where (?='' or EsdNo=?) order by EsdNo, ZNo");
    SQLite::bind(query, serial, serial);
    std::vector<TSRptRec> records;
    while (query.executeStep()) {
        records.push_back(sRptRow(query));
    }
    return records;
}

TSFileBuild TDataMod::BuildSFile(const std::string& abcFolder, const std::string& serial, const std::string& zNo,
                                 const std::string& dLine, const std::string& sFile) {
    std::lock_guard lock(mutex_);
    // Runs under the module lock, though it reads files rather than the connection.
    return BuildSFileFromEFiles(abcFolder, serial, zNo, dLine, sFile, readFileBytes);
}

void TDataMod::ExportTable(const std::string& table, const std::string& file) {
    std::lock_guard lock(mutex_);
    ExportTableText(impl_->db, StationTable(table), file);
}

void TDataMod::ImportTable(const std::string& table, const std::string& file) {
    std::lock_guard lock(mutex_);
    ImportTableText(impl_->db, StationTable(table), file);
}

EsdList TDataMod::ListEsd() {
    std::lock_guard lock(mutex_);
    SQLite::Statement query(impl_->db, "select * from EsdSet order by rowid");
    EsdList list;
    while (query.executeStep()) {
        list.push_back(esdRow(query));
    }
    return list;
}

bool TDataMod::SaveEsd(const TCommInfoRec& esd) {
    // A serial of only spaces is refused, but a serial that passes is stored untrimmed.
    if (Trimmed(esd.EsdNo).empty()) {
        return false;  // an ESD without a serial cannot be addressed
    }
    const auto key = Trimmed(esd.aesKey);
    std::lock_guard lock(mutex_);
    SQLite::Statement update(impl_->db,
                             "update EsdSet set EsdName=?, IpAddr=?, IpPort=?, aesKey=?, kind=?, usbDevName=?, "
                             "flgSDManager=? where EsdNo=?");
    SQLite::bind(update, esd.EsdName, esd.IpAddr, esd.IpPort, key, esd.kind, esd.usbDevName,
                 esd.flgSDManager ? 1 : 0, esd.EsdNo);
    // exec returns the number of changed rows; 0 means no row had this serial, so an insert
    // follows.
    if (update.exec() > 0) {
        return true;
    }
    SQLite::Statement insert(impl_->db,
                             "insert into EsdSet(EsdNo, EsdName, IpAddr, IpPort, aesKey, kind, usbDevName, "
                             "flgSDManager) values(?, ?, ?, ?, ?, ?, ?, ?)");
    SQLite::bind(insert, esd.EsdNo, esd.EsdName, esd.IpAddr, esd.IpPort, key, esd.kind, esd.usbDevName,
                 esd.flgSDManager ? 1 : 0);
    insert.exec();
    return true;
}

bool TDataMod::RemoveEsd(const std::string& serial) {
    std::lock_guard lock(mutex_);
    SQLite::Statement remove(impl_->db, "delete from EsdSet where EsdNo=?");
    remove.bind(1, serial);
    // exec returns the number of deleted rows.
    return remove.exec() > 0;
}

std::int64_t TDataMod::InsertRuleRow(const std::string& table, const TRowValues& values) {
    std::lock_guard lock(mutex_);
    // The station:: qualification calls the free helper rather than this member of the same name.
    return station::InsertRuleRow(impl_->db, table, values);
}

bool TDataMod::UpdateRuleRow(const std::string& table, std::int64_t dtid, std::int64_t itemid,
                             const TRowValues& values) {
    std::lock_guard lock(mutex_);
    return station::UpdateRuleRow(impl_->db, table, dtid, itemid, values);
}

void TDataMod::DeleteRuleRow(const std::string& table, std::int64_t dtid, std::int64_t itemid) {
    std::lock_guard lock(mutex_);
    station::DeleteRuleRow(impl_->db, table, dtid, itemid);
}

void TDataMod::RecaptionTextRules() {
    std::lock_guard lock(mutex_);
    station::RecaptionTextRules(impl_->db);
}

std::vector<TPdfRule> TDataMod::LoadPdfRules() {
    std::lock_guard lock(mutex_);
    return ReadPdfRules(impl_->db);
}

TTextRules TDataMod::LoadTextRules() {
    std::lock_guard lock(mutex_);
    return ReadTextRules(impl_->db);
}

}  // namespace seal::station
