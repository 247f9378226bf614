#pragma once

// The library's host table as the windows use it: texts as QString, the
// configuration file and the registry view.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "sealapi/consoleabi.h"

namespace seal::console {

void SetHost(const SealConsoleHost* host);

// The library's 8-bit texts shown as Unicode: UTF-8 when valid, else CP1253
// (the code page of the Greek language file).
QString FromLibraryText(const std::string& bytes);
// What a person typed, as the library's bytes (UTF-8).
std::string ToLibraryText(const QString& text);

QString HostText(const char* name);
QString FormText(const char* form, const QString& key, const QString& fallback);
QString ConfigRead(const QString& section, const char* key, const QString& fallback = {});
bool ConfigWrite(const QString& section, const char* key, const QString& value);
bool ConfigWriteRegistry();
QStringList RegisteredSerials();
// -1 when the serial is not registered.
qint64 LastZSend(const QString& serial);
bool HasAesKey(const QString& serial);
bool HasGsisUrl();
void HostLog(const QString& line);

// A report's grids: rows of cells, the first row of each grid its captions.
using TextGrid = QList<QStringList>;
struct ReportGrids {
    TextGrid first;   // the record list, or the financial report's lines
    TextGrid second;  // the totals per Z, or the message of a print
};

// One list of the e-report: its rows (the first its captions) and the kind
// of each column (SEAL_CELL_TEXT, _COUNT, _MONEY).
struct ReportList {
    TextGrid rows;
    QStringList kinds;
};
struct EReportLists {
    ReportList records;
    ReportList totals;
};
EReportLists EReport(const SealReportQuery& query);
// The financial report; with print also on the ESD, its result in result.
ReportGrids FinReport(const SealReportQuery& query, bool print, int* result);

// The bytes written as the file a person chose, by the library's rule for
// outputs (never over a device node, FIFO or folder); false when refused or failed.
bool SaveFile(const QString& path, const QByteArray& bytes);

}  // namespace seal::console
