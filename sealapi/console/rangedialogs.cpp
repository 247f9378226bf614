// The six dialogs over a range of dates or Z numbers: reprint the Z reports,
// print the fiscal-memory report, read it into two files.

#include <QDateEdit>
#include <QDialog>
#include <QFileDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>
#include <string>

#include "sealapi/console/formkit.h"
#include "sealapi/console/pluginhost.h"
#include "sealapi/console/servicedialogs.h"
#include "sealapi/sealapi.h"

namespace seal::console {
namespace {

// The export over the serial, the two bounds (dates "yyyymmdd" or number
// texts) and, for the read dialogs, the report file and the second file.
using RangeCall = std::function<int32_t(const char*, const std::string&, const std::string&, const char*, const char*)>;

// One row of the table that describe builds. It holds the object name that Localize is given, the
// fallback caption, and the configuration section that both dialogs of one report share. It also
// says whether the bounds are dates or Z numbers, whether a save dialog supplies file names, and
// which export to call.
struct RangeDialog {
    const char* form;
    const char* caption;
    const char* section;
    bool byDate;
    bool toFile;
    RangeCall call;
};

// Z-number bounds pass through NumberOrOne from their text; the date variants receive their bound
// texts unchanged.
int32_t number(const std::string& text) { return NumberOrOne(QString::fromStdString(text)); }

// Pairs each RangeReport with its description. The four print and reprint calls ignore both file
// arguments; only the two read calls pass them on.
RangeDialog describe(RangeReport report) {
    switch (report) {
    case RangeReport::ReprintZByDate:
        return {"DllReprintZRptByDate", "Reprint Z Report By Date", "ReprintZReport", true, false,
                [](const char* esd, const std::string& from, const std::string& to, const char*, const char*) {
                    return ReprintZReportByDate(esd, from.c_str(), to.c_str());
                }};
    case RangeReport::ReprintZByNo:
        return {"DllReprintZRptByNo", "Reprint Z Report By No", "ReprintZReport", false, false,
                [](const char* esd, const std::string& from, const std::string& to, const char*, const char*) {
                    return ReprintZReportByZNo(esd, number(from), number(to));
                }};
    case RangeReport::PrintFiscalByDate:
        return {"DllPrintFisRptByDate", "Print Fiscal Report By Date", "PrintFiscalReport", true, false,
                [](const char* esd, const std::string& from, const std::string& to, const char*, const char*) {
                    return PrintFiscalReportByDate(esd, from.c_str(), to.c_str());
                }};
    case RangeReport::PrintFiscalByNo:
        return {"DllPrintFisRptByNo", "Print Fiscal Report By No", "PrintFiscalReport", false, false,
                [](const char* esd, const std::string& from, const std::string& to, const char*, const char*) {
                    return PrintFiscalReportByZNo(esd, number(from), number(to));
                }};
    case RangeReport::ReadFiscalByDate:
        return {"DllReadFisRptByDate", "Read Fiscal Report By Date", "ReadFiscalReport", true, true,
                [](const char* esd, const std::string& from, const std::string& to, const char* file,
                   const char* second) { return ReadFiscalReportByDate(esd, from.c_str(), to.c_str(), file, second); }};
    // ReadFiscalByNo breaks out, and so would any value outside the enum, so both reach the
    // description after the switch.
    case RangeReport::ReadFiscalByNo:
        break;
    }
    return {"DllReadFisRptByNo", "Read Fiscal Report By No", "ReadFiscalReport", false, true,
            [](const char* esd, const std::string& from, const std::string& to, const char* file, const char* second) {
                return ReadFiscalReportByZNo(esd, number(from), number(to), file, second);
            }};
}

// Stored bounds carry a time part. addDate reads them back with this same format, and a text that
// does not match makes the edit start at today.
const QString kStoredDateTime = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Adds a captioned date edit with a calendar popup. The label's object name is "lbl" plus the
// edit's name without its first three letters, so dtpDateFrom gives lblDateFrom.
QDateEdit* addDate(QDialog* dialog, QFormLayout* form, const char* name, const char* label, const QString& stored) {
    auto* edit = new QDateEdit(dialog);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    edit->setCalendarPopup(true);
    const QDateTime remembered = QDateTime::fromString(stored, kStoredDateTime);
    edit->setDate(remembered.isValid() ? remembered.date() : QDate::currentDate());
    auto* caption = new QLabel(QString::fromLatin1(label), dialog);
    caption->setObjectName(QStringLiteral("lbl") + QString::fromLatin1(name).mid(3));
    form->addRow(caption, edit);
    return edit;
}

}  // namespace

// The by-date and by-number dialogs of one report share a section but use different keys, so each
// remembers its own bounds.
void RunRangeReport(QWidget* parent, const QString& serial, RangeReport report) {
    const RangeDialog kind = describe(report);
    const QString section = QString::fromLatin1(kind.section);
    QDialog dialog(parent);
    dialog.setObjectName(QString::fromLatin1(kind.form));
    PrepareToolDialog(&dialog, QString::fromLatin1(kind.caption));
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    QDateEdit* dateFrom = nullptr;
    QDateEdit* dateTo = nullptr;
    QLineEdit* noFrom = nullptr;
    QLineEdit* noTo = nullptr;
    // Only one pair of inputs is built. The other pair's pointers stay null, and the click handler
    // chooses by the same byDate flag, so it never touches them.
    if (kind.byDate) {
        dateFrom = addDate(&dialog, form, "dtpDateFrom", "Date From", ConfigRead(section, "DateFrom"));
        dateTo = addDate(&dialog, form, "dtpDateTo", "To", ConfigRead(section, "DateTo"));
    } else {
        noFrom = AddField(&dialog, form, "edtNoFrom", "NO From", ConfigRead(section, "NoFrom", QStringLiteral("1")));
        noTo = AddField(&dialog, form, "edtNoTo", "To", ConfigRead(section, "NoTo", QStringLiteral("1")));
    }
    layout->addLayout(form);
    // The row is given a single button, so front() is the OK button.
    QPushButton* run = AddButtonRow(&dialog, layout, {{"btnOk", "OK"}}).front();
    // Captures by reference are valid because exec below blocks until the dialog closes, and kind,
    // the edits and the dialog all outlive it.
    QObject::connect(run, &QPushButton::clicked, &dialog, [&] {
        std::string reportFile;
        std::string secondFile;
        if (kind.toFile) {
            // No filter or suffix is imposed, so the chosen name is used as typed. The second file
            // is that name with _log.txt appended, so report.bin gives report.bin_log.txt.
            const QString chosen = QFileDialog::getSaveFileName(&dialog, QString::fromLatin1(kind.caption));
            if (chosen.isEmpty()) {
                return;  // the save dialog was cancelled: nothing happens
            }
            reportFile = ToLibraryText(chosen);
            secondFile = reportFile + "_log.txt";
        }
        // Dates go out as eight digits, year first, with no separators; number bounds go out as
        // the typed text in UTF-8.
        const std::string from = kind.byDate ? dateFrom->date().toString(QStringLiteral("yyyyMMdd")).toStdString()
                                             : ToLibraryText(noFrom->text());
        const std::string to = kind.byDate ? dateTo->date().toString(QStringLiteral("yyyyMMdd")).toStdString()
                                           : ToLibraryText(noTo->text());
        const bool done =
            kind.call(ToLibraryText(serial).c_str(), from, to, reportFile.c_str(), secondFile.c_str()) == 0;
        // Inputs are remembered only after the export returns 0. Dates are stored with a midnight
        // time in the kStoredDateTime form that addDate parses.
        if (done && kind.byDate) {
            ConfigWrite(section, "DateFrom", QDateTime(dateFrom->date(), QTime()).toString(kStoredDateTime));
            ConfigWrite(section, "DateTo", QDateTime(dateTo->date(), QTime()).toString(kStoredDateTime));
        } else if (done) {
            ConfigWrite(section, "NoFrom", noFrom->text());
            ConfigWrite(section, "NoTo", noTo->text());
        }
        const QString caption = QString::fromLatin1(kind.caption);
        // The dialog closes after every attempt, success or failure, once the outcome has been
        // shown in the information box.
        ShowInfo(&dialog, caption + (done ? QStringLiteral(" OK") : QStringLiteral(" Fail")));
        dialog.accept();
    });
    Localize(&dialog, kind.form);
    dialog.exec();
}

}  // namespace seal::console
