#pragma once

// The console's service dialogs. Each acts on one serial through the
// library's exports, shows the outcome in the "Information" box and
// remembers its inputs in sealapidll.cfg only after the export succeeded.

#include <QString>

class QWidget;

namespace seal::console {

// settingdialogs.cpp
void RunSetCommParam(QWidget* parent, const QString& serial);
void RunSetAbcDirectory(QWidget* parent);
void RunSetUncheckCustomerTin(QWidget* parent);
void RunWriteOptions(QWidget* parent, const QString& serial);
void RunPrintXReport(QWidget* parent, const QString& serial);
void RunSetLastSendZNo(QWidget* parent, const QString& serial);

// flagdialogs.cpp
void RunSetPopupFlag(QWidget* parent, const QString& serial);
void RunSetSyncFlag(QWidget* parent, const QString& serial);

// headerdialog.cpp
void RunSetHeader(QWidget* parent, const QString& serial);

// rangedialogs.cpp: the reprint, print and read dialogs over a date or Z-number range.
enum class RangeReport {
    ReprintZByDate,
    ReprintZByNo,
    PrintFiscalByDate,
    PrintFiscalByNo,
    ReadFiscalByDate,
    ReadFiscalByNo,
};
void RunRangeReport(QWidget* parent, const QString& serial, RangeReport report);

}  // namespace seal::console
