/*
 * A dialog that lists the registered ESD serials in a combo box and sets out one button per
 * service in a three-column grid under it. Each action looks up the serial through serial() when
 * it is clicked, not when it is built, so changing the combo retargets every button. An action
 * either opens another dialog with this window and the serial, runs a range report, or calls the
 * library directly and shows the outcome in an information box.
 */
#include "sealapi/console/commandcontrol.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <functional>
#include <string>

#include "sealapi/console/formkit.h"
#include "sealapi/console/pluginhost.h"
#include "sealapi/console/servicedialogs.h"
#include "sealapi/sealapi.h"

namespace seal::console {

CommandControl::CommandControl(const QString& selected, QWidget* parent)
    : QDialog(parent), serials_(new QComboBox(this)) {
    setObjectName(QStringLiteral("DllCmdPop"));
    PrepareToolDialog(this, QStringLiteral("Command Control"));
    auto* layout = new QGridLayout(this);
    auto* label = new QLabel(QStringLiteral("Select ESD"), this);
    label->setObjectName(QStringLiteral("lblSelectEsd"));
    serials_->setObjectName(QStringLiteral("cmbEsd"));
    layout->addWidget(label, 0, 0);
    layout->addWidget(serials_, 0, 1, 1, 2);

    // run turns a function taking (parent, serial) into a no-argument action; range does the same
    // for one kind of range report.
    const auto run = [this](auto dialog) { return [this, dialog] { dialog(this, this->serial()); }; };
    const auto range = [this](RangeReport report) {
        return [this, report] { RunRangeReport(this, this->serial(), report); };
    };
    struct Button {
        const char* name;
        const char* caption;
        std::function<void()> action;
    };
    // The array order is the grid order: entry k goes to row 1 + k / 3, column k % 3. For example,
    // the seventh entry (index 6) lands in row 3, column 0, under the combo in row 0.
    const Button buttons[] = {
        {"btnHeader", "Header", run(RunSetHeader)},
        {"btnWriteOption", "Write Option", run(RunWriteOptions)},
        {"btnEReport", "e Report", [] { PrintEReport(); }},
        {"btnRefeed", "Refeed", [this] { refeed(); }},
        {"btnPrintXReport", "Print X Report", run(RunPrintXReport)},
        {"btnPrintZReport", "Print Z Report", [this] { printZReport(); }},
        {"btnReprintZByDate", "ReprintZReportByDate",
         range(RangeReport::ReprintZByDate)},
        {"btnReprintZByNo", "ReprintZReportByZNo", range(RangeReport::ReprintZByNo)},
        {"btnPrintFisByDate", "PrintFiscalReportByDate",
         range(RangeReport::PrintFiscalByDate)},
        {"btnPrintFisByNo", "PrintFiscalReportByZNo",
         range(RangeReport::PrintFiscalByNo)},
        {"btnReadFisByDate", "ReadFiscalReportByDate",
         range(RangeReport::ReadFiscalByDate)},
        {"btnReadFisByNo", "ReadFiscalReportByZNo",
         range(RangeReport::ReadFiscalByNo)},
        {"btnFinancialReport", "Financial Report", [] { FinancialReport(); }},
        {"btnSendSFile", "Send S File To Server", [this] { sendSFile(); }},
        {"btnSetCommParam", "Set Comm Param",
         [this] {
             RunSetCommParam(this, this->serial());
             // The list is refilled after this dialog returns, and the serial that was chosen
             // before stays selected if it is still registered.
             fillSerials(this->serial());
         }},
        {"btnSetABCPath", "Set ABC Path", [this] { RunSetAbcDirectory(this); }},
        {"btnSetUncheckTIN", "Set Unckeck Customer TIN", [this] { RunSetUncheckCustomerTin(this); }},
        {"btnSetPopDlgFlag", "Set Popup Dialogs Flag", run(RunSetPopupFlag)},
        {"btnSetLastSendZNo", "Set Last Send ZNo", run(RunSetLastSendZNo)},
        {"btnGetAllLostZ", "Get All Lost Z Report", [this] { getAllLostZ(); }},
        {"btnSetSyncDtFlag", "Set Sync Datetime Flag", run(RunSetSyncFlag)},
        {"btnClose", "Close", [this] { accept(); }},
    };
    int index = 0;
    for (const Button& entry : buttons) {
        auto* button = new QPushButton(QString::fromLatin1(entry.caption), this);
        button->setObjectName(QString::fromLatin1(entry.name));
        // With auto-default off, no button becomes the default that Enter would press.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, entry.action);
        layout->addWidget(button, 1 + index / 3, index % 3);
        ++index;
    }
    // Localize runs after the buttons and combo have their object names, because it finds their
    // captions by those names.
    fillSerials(selected);
    Localize(this, "DllCmdPop");
}

QString CommandControl::serial() const { return serials_->currentText(); }

void CommandControl::fillSerials(const QString& selected) {
    serials_->clear();
    serials_->addItems(RegisteredSerials());
    // If the serial is not in the list, findText gives -1, nothing is selected, and serial()
    // returns an empty string.
    serials_->setCurrentIndex(serials_->findText(selected));
}

void CommandControl::refeed() {
    ShowInfo(this, Refeed(ToLibraryText(serial()).c_str()) == 0 ? QStringLiteral("Refeed OK")
                                                               : QStringLiteral("Refeed Fail"));
}

void CommandControl::printZReport() {
    const std::string esd = ToLibraryText(serial());
    // The result is 0 when the report was issued and sent, and 1 when it was issued but not sent;
    // the 1 case shows a message only when a tax server URL is configured, and otherwise nothing
    // is shown.
    const int result = PrintZReportEx(esd.c_str(), "");
    if (result == 0) {
        ShowInfo(this, QStringLiteral("Issue Z Report OK, Send to server OK"));
    } else if (result == 1) {
        if (HasGsisUrl()) {
            ShowInfo(this, HasAesKey(serial())
                               ? QStringLiteral("Issue Z Report OK, Send to server fail.")
                               : QStringLiteral("ISSUE Z REPORT OK,THE S.TXT DON'T SENT TO SERVER DUE THAT THERE IS "
                                                "NOT AES KEY."));
        }
    } else {
        // Any other code is shown with its number.
        ShowInfo(this, QStringLiteral("Issue Z Report Fail:") + QString::number(result));
    }
}

void CommandControl::sendSFile() {
    const QString esd = serial();
    // A remembered 0 means no day was sent yet: the walk starts at day 1.
    const int first = std::max(1, NumberOrOne(ConfigRead(esd, "iLastZSend", QStringLiteral("1"))));
    const std::string from = std::to_string(first);
    if (SendSFileToServer(ToLibraryText(esd).c_str(), "", from.c_str(), from.c_str()) == 0) {
        // The library's last-sent number is written back only on success, and a negative value is
        // stored as 0.
        ConfigWrite(esd, "iLastZSend", QString::number(std::max<qint64>(LastZSend(esd), 0)));
        ShowInfo(this, QStringLiteral("Send S File To Server OK"));
    } else {
        ShowInfo(this, QStringLiteral("Send S File To Server Fail"));
    }
}

void CommandControl::getAllLostZ() {
    // The warning must be dismissed before the long call begins, because both boxes are modal and
    // shown in sequence.
    ShowInfo(this, QStringLiteral("Get All Lost Z Report may be cost much time,please donnot operation until finish"));
    ShowInfo(this, CheckLostZReport(ToLibraryText(serial()).c_str()) == 0
                       ? QStringLiteral("Get All Lost Z Report OK")
                       : QStringLiteral("Get All Lost Z Report Fail"));
}

}  // namespace seal::console
