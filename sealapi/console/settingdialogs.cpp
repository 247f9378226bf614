// The setting dialogs of the console: connection, record folders, uncheck
// list, device options, X report and last Z sent.

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <string>

#include "sealapi/console/formkit.h"
#include "sealapi/console/pluginhost.h"
#include "sealapi/console/servicedialogs.h"
#include "sealapi/sealapi.h"

namespace seal::console {
namespace {

// The example address of the local network a new connection starts with.
constexpr auto kDefaultAddress = "127.0.0.1";
// The only port this dialog sends; its field shows it read-only.
constexpr auto kDefaultPort = 5001;
// Shown when General has no UncheckCustTIN yet, and sent to the library as this same
// comma-separated text.
constexpr auto kDefaultUncheckList = "137,138,139,145,147,173,178,188,217,218,231,232,233,234,239";
const QString kGeneral = QStringLiteral("General");
const QString kOptions = QStringLiteral("Options");
const QString kXReport = QStringLiteral("PrintXReport");

// Appends one slash unless the text is empty or already ends with one, so home/ABC becomes
// home/ABC/ and an empty field stays empty.
QString withSeparator(QString folder) {
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) {
        folder += QLatin1Char('/');
    }
    return folder;
}

// Reads a flag stored as the text 1 or 0, with the fallback passed in that form. A stored value
// whose number is 0 reads as false, and any other number as true.
bool remembered(const QString& section, const char* key, bool fallback) {
    return NumberOrOne(ConfigRead(section, key, fallback ? QStringLiteral("1") : QStringLiteral("0"))) != 0;
}

}  // namespace

void RunSetCommParam(QWidget* parent, const QString& serial) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("DllSetCommParam"));
    PrepareToolDialog(&dialog, QStringLiteral("Set Comm Param"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    // With no serial selected, the fields start from an example serial, and that serial's section
    // supplies the remembered address and key.
    const QString esd = serial.isEmpty() ? QStringLiteral("ER012345678") : serial;
    QLineEdit* serialEdit = AddField(&dialog, form, "edtEsdNo", "ESD No.", esd);
    QLineEdit* address = AddField(&dialog, form, "edtIpAddr", "IP Address",
                                  ConfigRead(esd, "IpAddr", QString::fromLatin1(kDefaultAddress)));
    // The field only displays kDefaultPort; the call below sends the constant, not the field's
    // text.
    QLineEdit* port = AddField(&dialog, form, "edtPort", "Port", QString::number(kDefaultPort));
    port->setReadOnly(true);
    // The key is a secret: typed and kept hidden, never shown back.
    QLineEdit* key = AddField(&dialog, form, "edtAesKey", "AES Key", ConfigRead(esd, "AESKey"));
    key->setEchoMode(QLineEdit::Password);
    layout->addLayout(form);
    AddOkCancel(&dialog, layout, [&] {
        // The library gets the serial field's text, trimmed, which may differ from the section the
        // address and key were read from.
        const int result = SetCommParam(ToLibraryText(serialEdit->text().trimmed()).c_str(),
                                        ToLibraryText(address->text()).c_str(), kDefaultPort,
                                        ToLibraryText(key->text()).c_str(), 0);
        // ConfigWriteRegistry runs only when SetCommParam returned 0, and both must succeed for
        // the OK message.
        const bool saved = result == 0 && ConfigWriteRegistry();
        ShowInfo(&dialog, saved ? QStringLiteral("Set Comm Param OK") : QStringLiteral("Set Comm Param Fail"));
        dialog.accept();
    });
    Localize(&dialog, "DllSetCommParam");
    dialog.exec();
}

void RunSetAbcDirectory(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("DllSetABCPath"));
    PrepareToolDialog(&dialog, QStringLiteral("Set ABC Directory"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    QLineEdit* abc = AddField(&dialog, form, "edtABCPath", "ABC Path",
                              ConfigRead(kGeneral, "ABC", QDir::homePath() + QStringLiteral("/ABCPath/")));
    QLineEdit* backup = AddField(&dialog, form, "edtABCBackup", "ABC Backup",
                                 ConfigRead(kGeneral, "ABCBackup", QDir::homePath() + QStringLiteral("/ABCBackup/")));
    QLineEdit* url = AddField(&dialog, form, "edtGsisUrl", "GSIS Url", ConfigRead(kGeneral, "Url"));
    QLineEdit* problem = AddField(&dialog, form, "edtProblemDir", "Problem SubDirectory",
                                  ConfigRead(kGeneral, "ProblemSubDir"));
    layout->addLayout(form);
    QPushButton* set = AddButtonRow(&dialog, layout, {{"btnSet", "Set"}}).front();
    QObject::connect(set, &QPushButton::clicked, &dialog, [&] {
        // The decimal separator is set to a dot before each SetSignParamEx call.
        SetDecimalSeperator(".");
        // The normalized texts are written back into the fields first, so what the library
        // receives and what is stored after success are the same texts.
        abc->setText(withSeparator(abc->text().trimmed()));
        backup->setText(withSeparator(backup->text().trimmed()));
        // An empty problem subdirectory becomes PROBLEM before the call and is stored that way.
        if (problem->text().trimmed().isEmpty()) {
            problem->setText(QStringLiteral("PROBLEM"));
        }
        const int result = SetSignParamEx(ToLibraryText(abc->text()).c_str(), ToLibraryText(backup->text()).c_str(),
                                          ToLibraryText(url->text()).c_str(), ToLibraryText(problem->text()).c_str());
        // All four values are stored only when the library accepted them; on failure the
        // configuration keeps its old values.
        if (result == 0) {
            ConfigWrite(kGeneral, "ABC", abc->text());
            ConfigWrite(kGeneral, "ABCBackup", backup->text());
            ConfigWrite(kGeneral, "Url", url->text());
            ConfigWrite(kGeneral, "ProblemSubDir", problem->text());
        }
        ShowInfo(&dialog,
                 result == 0 ? QStringLiteral("Set ABC Directory OK") : QStringLiteral("Set ABC Directory Fail"));
        dialog.accept();
    });
    Localize(&dialog, "DllSetABCPath");
    dialog.exec();
}

void RunSetUncheckCustomerTin(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("DllSetUnckeckCustTIN"));
    PrepareToolDialog(&dialog, QStringLiteral("Set Uncheck Customer TIN"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    // The list is passed as one text, untouched, and stored the same way after success.
    QLineEdit* codes = AddField(&dialog, form, "edtUncheckTIN", "Unckeck Customer TIN",
                                ConfigRead(kGeneral, "UncheckCustTIN", QString::fromLatin1(kDefaultUncheckList)));
    layout->addLayout(form);
    AddOkCancel(&dialog, layout, [&] {
        const bool done = SetUncheckCustomerTIN(ToLibraryText(codes->text()).c_str()) == 0;
        if (done) {
            ConfigWrite(kGeneral, "UncheckCustTIN", codes->text());
        }
        ShowInfo(&dialog, done ? QStringLiteral("Set Uncheck Customer TIN OK")
                               : QStringLiteral("Set Uncheck Customer TIN Fail"));
        dialog.accept();
    });
    Localize(&dialog, "DllSetUnckeckCustTIN");
    dialog.exec();
}

void RunWriteOptions(QWidget* parent, const QString& serial) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("DllWriteOptions"));
    PrepareToolDialog(&dialog, QStringLiteral("Write Options"));
    auto* layout = new QVBoxLayout(&dialog);
    // Each box starts from its flag in the Options section, unchecked when there is none.
    QCheckBox* after24h = AddCheck(&dialog, layout, "chkPrnZ24h", "Print Z after 24 hours",
                                   remembered(kOptions, "prnZ24h", false));
    QCheckBox* memoryFull = AddCheck(&dialog, layout, "chkPrnZMf", "Print Z At Memory full",
                                     remembered(kOptions, "prnZMf", false));
    QCheckBox* checkB = AddCheck(&dialog, layout, "chkChkbBZ", "Check _b files before Z",
                                 remembered(kOptions, "chkbBZ", false));
    // Kept, not offered: the device's own defaults stand for these two.
    QCheckBox* toFmu = AddCheck(&dialog, layout, "chkPrnZToFmu", "Print Z Daily to All FMU",
                                remembered(kOptions, "prnZToFmu", false));
    QCheckBox* checkC = AddCheck(&dialog, layout, "chkChkcBZ", "Check _c files before Z",
                                 remembered(kOptions, "chkcBZ", false));
    // Hidden boxes keep their remembered states: toFmu still adds its bit to the options, and both
    // are written back after a successful write.
    toFmu->setVisible(false);
    checkC->setVisible(false);
    QPushButton* write = AddButtonRow(&dialog, layout, {{"btnWrite", "Write"}}).front();
    QObject::connect(write, &QPushButton::clicked, &dialog, [&] {
        // Option bits: 1 after 24 hours, 2 at memory full, 4 daily to all FMU, 8 check _b files;
        // checkC adds no bit. With the first and fourth checked the value is 9.
        const unsigned option = (after24h->isChecked() ? 1u : 0u) | (memoryFull->isChecked() ? 2u : 0u) |
                                (toFmu->isChecked() ? 4u : 0u) | (checkB->isChecked() ? 8u : 0u);
        // Sent as two lowercase hex digits, so 9 becomes 09 and all four bits become 0f.
        const std::string text = QString::asprintf("%2.2x", option).toStdString();
        const bool done = WriteOptions(ToLibraryText(serial).c_str(), text.c_str()) == 0;
        if (done) {
            const auto flag = [](const QCheckBox* box) {
                return box->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
            };
            ConfigWrite(kOptions, "prnZ24h", flag(after24h));
            ConfigWrite(kOptions, "prnZMf", flag(memoryFull));
            ConfigWrite(kOptions, "prnZToFmu", flag(toFmu));
            ConfigWrite(kOptions, "chkbBZ", flag(checkB));
            ConfigWrite(kOptions, "chkcBZ", flag(checkC));
        }
        // Unlike the other dialogs this one stays open after a write, so the options can be
        // written again.
        ShowInfoText(&dialog, done ? "sWriteOptionsToEsdOK" : "sWriteOptionsToEsdFail");
    });
    Localize(&dialog, "DllWriteOptions");
    dialog.exec();
}

void RunPrintXReport(QWidget* parent, const QString& serial) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("DllPrintXRpt"));
    PrepareToolDialog(&dialog, QStringLiteral("Print X Report"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* all = new QRadioButton(QStringLiteral("All"), &dialog);
    all->setObjectName(QStringLiteral("rbAll"));
    auto* range = new QRadioButton(QStringLiteral("No To No"), &dialog);
    range->setObjectName(QStringLiteral("rbNoToNo"));
    // An XType of 1 means the number range was chosen last; any other stored text selects All.
    const bool rangeRemembered = ConfigRead(kXReport, "XType", QStringLiteral("0")).trimmed() == QStringLiteral("1");
    (rangeRemembered ? range : all)->setChecked(true);
    layout->addWidget(all);
    layout->addWidget(range);
    auto* form = new QFormLayout;
    QLineEdit* from =
        AddField(&dialog, form, "edtNoFrom", "NO From", ConfigRead(kXReport, "NoFrom", QStringLiteral("1")));
    QLineEdit* to = AddField(&dialog, form, "edtNoTo", "To", ConfigRead(kXReport, "NoTo", QStringLiteral("2")));
    layout->addLayout(form);
    QPushButton* print = AddButtonRow(&dialog, layout, {{"btnPrint", "Print"}}).front();
    QObject::connect(print, &QPushButton::clicked, &dialog, [&] {
        const bool everything = all->isChecked();
        // All sends the fixed range 1 to 9999 and ignores the fields, whose texts are still stored
        // after success.
        const int first = everything ? 1 : NumberOrOne(from->text());
        const int last = everything ? 9999 : NumberOrOne(to->text());
        const bool done = PrintXReport(ToLibraryText(serial).c_str(), first, last) == 0;
        if (done) {
            ConfigWrite(kXReport, "XType", everything ? QStringLiteral("0") : QStringLiteral("1"));
            ConfigWrite(kXReport, "NoFrom", from->text());
            ConfigWrite(kXReport, "NoTo", to->text());
        }
        ShowInfo(&dialog, done ? QStringLiteral("Print X Report OK") : QStringLiteral("Print X Report Fail"));
        dialog.accept();
    });
    Localize(&dialog, "DllPrintXRpt");
    dialog.exec();
}

void RunSetLastSendZNo(QWidget* parent, const QString& serial) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("DllSendLastZNo"));
    PrepareToolDialog(&dialog, QStringLiteral("Set Last Send ZNo"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    QLineEdit* number = AddField(&dialog, form, "edtLastZSend", "Last Send ZNo",
                                 ConfigRead(serial, "lastZSend", QStringLiteral("1")));
    layout->addLayout(form);
    AddOkCancel(&dialog, layout, [&] {
        // What is stored is the number sent, formatted back, not the text as typed.
        const int value = NumberOrOne(number->text());
        const bool done = SetLastSendZNo(ToLibraryText(serial).c_str(), value) == 0;
        if (done) {
            ConfigWrite(serial, "lastZSend", QString::number(value));
        }
        ShowInfoText(&dialog, done ? "sSetLastZSendOK" : "sSetLastZSendFail");
        dialog.accept();
    });
    Localize(&dialog, "DllSendLastZNo");
    dialog.exec();
}

}  // namespace seal::console
