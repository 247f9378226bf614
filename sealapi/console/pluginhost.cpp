/*
 * Wraps the host's C function table, kept in one file-wide pointer set by SetHost, in Qt-typed
 * calls for the windows. Each wrapper turns its QString arguments into UTF-8 C strings and calls
 * the matching table entry. Where the host answers with text, the wrapper passes a callback that
 * copies the bytes into a local std::string, which FromLibraryText then decodes. Report searches
 * instead hand the host a row callback that splits each tab-separated row into cells and files it
 * by the grid number the host gives. SetHost must run before any wrapper that calls the host,
 * since those calls go straight through the stored pointer.
 */
#include "sealapi/console/pluginhost.h"

#include <QStringDecoder>

#include <string>

namespace seal::console {
namespace {

// The table every host wrapper below calls through; only SetHost changes it.
const SealConsoleHost* gHost = nullptr;

// Text callback: it replaces the std::string behind ctx with the given bytes, so a host that
// answers twice leaves only its last answer.
void collect(void* ctx, const char* text, size_t length) { static_cast<std::string*>(ctx)->assign(text, length); }

// One row as cells: decoded as library text, then split at each tab, keeping empty parts, so an
// empty row gives one empty cell.
QStringList cellsOf(const char* row, size_t length) {
    return FromLibraryText(std::string(row, length)).split(QLatin1Char('\t'));
}

// Grid 0 goes to first; any other grid number, 1 or higher, goes to second.
void collectRow(void* ctx, int32_t grid, const char* row, size_t length) {
    auto* grids = static_cast<ReportGrids*>(ctx);
    (grid == 0 ? grids->first : grids->second).append(cellsOf(row, length));
}

// Grids 0 and 1 the two lists' rows, 2 and 3 their columns' kinds.
void collectListRow(void* ctx, int32_t grid, const char* row, size_t length) {
    auto* lists = static_cast<EReportLists*>(ctx);
    // Even grids belong to records and odd ones to totals, so grid 3 sets totals.kinds. Grids 0
    // and 1 append rows; every higher grid replaces the kinds of the list its parity picks.
    ReportList& list = grid % 2 == 0 ? lists->records : lists->totals;
    if (grid < 2) {
        list.rows.append(cellsOf(row, length));
    } else {
        list.kinds = cellsOf(row, length);
    }
}

std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace

void SetHost(const SealConsoleHost* host) { gHost = host; }

QString FromLibraryText(const std::string& bytes) {
    // Strict UTF-8 first: any invalid sequence sets hasError, and this result is then dropped.
    QStringDecoder utf8Decoder(QStringDecoder::Utf8);
    QString text = utf8Decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (!utf8Decoder.hasError()) {
        return text;
    }
    // The fallback codec is looked up by name; when this Qt build lacks it, Latin-1 maps each byte
    // to the code point of the same value.
    QStringDecoder greek("windows-1253");
    if (greek.isValid()) {
        return greek(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    }
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string ToLibraryText(const QString& text) { return utf8(text); }

QString HostText(const char* name) {
    std::string value;
    gHost->text(name, collect, &value);
    return FromLibraryText(value);
}

QString FormText(const char* form, const QString& key, const QString& fallback) {
    std::string value;
    gHost->formText(form, utf8(key).c_str(), utf8(fallback).c_str(), collect, &value);
    return FromLibraryText(value);
}

QString ConfigRead(const QString& section, const char* key, const QString& fallback) {
    std::string value;
    gHost->configRead(utf8(section).c_str(), key, utf8(fallback).c_str(), collect, &value);
    return FromLibraryText(value);
}

// The host's 0 means success; any other return is reported as false.
bool ConfigWrite(const QString& section, const char* key, const QString& value) {
    return gHost->configWrite(utf8(section).c_str(), key, utf8(value).c_str()) == 0;
}

bool ConfigWriteRegistry() { return gHost->configWriteRegistry() == 0; }

QStringList RegisteredSerials() {
    std::string list;
    gHost->serials(collect, &list);
    // SkipEmptyParts drops empty fields, so an empty answer gives an empty list rather than one
    // empty serial.
    return FromLibraryText(list).split(QLatin1Char('\t'), Qt::SkipEmptyParts);
}

qint64 LastZSend(const QString& serial) { return gHost->lastZSend(utf8(serial).c_str()); }

bool HasAesKey(const QString& serial) { return gHost->hasAesKey(utf8(serial).c_str()) != 0; }

bool HasGsisUrl() { return gHost->hasGsisUrl() != 0; }

void HostLog(const QString& line) { gHost->log(utf8(line).c_str()); }

EReportLists EReport(const SealReportQuery& query) {
    EReportLists lists;
    gHost->eReport(&query, collectListRow, &lists);
    return lists;
}

// result must point to writable storage; it receives the host's return code, while the grids
// collect the rows.
ReportGrids FinReport(const SealReportQuery& query, bool print, int* result) {
    ReportGrids grids;
    *result = gHost->finReport(&query, print ? 1 : 0, collectRow, &grids);
    return grids;
}

bool SaveFile(const QString& path, const QByteArray& bytes) {
    return gHost->saveFile(utf8(path).c_str(), bytes.constData(), static_cast<size_t>(bytes.size())) == 0;
}

}  // namespace seal::console
