/*
 * Builds the four-tab ESD settings page and moves the station configuration between its controls
 * and a TConfigRec. Two kinds of table rows drive both the building of the controls and the load
 * and gather passes: folder fields and flag fields, each holding a member pointer into TConfigRec.
 * A row added to a table therefore gets its control, its loading and its saving with no other
 * change. loadSettings reads the file into loaded_, and typedSettings starts from that copy, so
 * keys without a visible control are written back as they were read. Device calls and Save run
 * through two BackgroundCall objects whose running state disables the three action buttons, while
 * a timer keeps the ESD editor's USB list current.
 */
#include "sealdesk/gui/esdsettingspage.h"

#include <QFileDialog>
#include <QFontDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <span>
#include <utility>

#include "common/locale.h"
#include "common/pubfunc.h"
#include "platform/ini.h"
#include "sealdesk/core/esdsettings.h"
#include "sealdesk/gui/displaytext.h"
#include "sealdesk/gui/formcaptions.h"

namespace seal::gui {
namespace {

// The folder fields of the Folder page in their order: key, label name, caption.
struct FolderField {
    // key is the folders_ index and, with "edt" in front, the edit's object name; label is the
    // caption's object name.
    const char* key;
    const char* label;
    const char* caption;
    // The record member this row loads from in loadSettings and writes to in typedSettings; the
    // browse button also reads it for its starting directory.
    std::string station::TConfigRec::*value;
};
// Table order is grid row order: UnsignedFile lands on row 0 and NonFisFile on row 8.
constexpr FolderField kFolderFields[] = {
    {"UnsignedFile", "lblUnsignedFile", "Pdf File  Unsigned ", &station::TConfigRec::UnsignedFile},
    {"SignedFile", "lblSignedFile", "Pdf File Signed", &station::TConfigRec::SignedFile},
    {"BackupFile", "lblBackupFile", "Backup Output Data File", &station::TConfigRec::BackupFile},
    {"OriginalPdfFile", "lblOriginalPdfFile", "Backup Original Pdf File", &station::TConfigRec::OriginalPdfFile},
    {"ForSignFile", "lblForSignFile", "Pdf File For Sign", &station::TConfigRec::ForSignFile},
    {"RequestFile", "lblRequestFile", "Request File", &station::TConfigRec::RequestFile},
    {"AnswerFile", "lblAnswerFile", "Answer File", &station::TConfigRec::AnswerFile},
    {"abcFile", "lblAbcFile", "ABC File", &station::TConfigRec::abcFile},
    {"NonFisFile", "lblNonFisFile", "NonFis File", &station::TConfigRec::NonFisFile},  // kept hidden
};
// The one folder row whose caption, edit and browse button are hidden; folderPage compares it by
// content, not by pointer.
constexpr const char* kHiddenFolder = "NonFisFile";

// The check boxes: key, name, caption, value, shown or kept hidden.
struct FlagField {
    const char* key;
    const char* name;
    const char* caption;
    // The record member the box is loaded from and saved to; shown false only hides the box, so
    // its value still makes the round trip.
    bool station::TConfigRec::*value;
    bool shown;
};
// Option-tab boxes in page order, below the Select ESD row; the prnZ24h, prnZMf and prnZToFmu
// boxes also feed writeOptions.
constexpr FlagField kOptionFlags[] = {
    {"prnZ24h", "chkPrnZ24h", "Print Z after 24 hours", &station::TConfigRec::prnZ24h, true},
    {"prnZMf", "chkPrnZMf", "Print Z At Memory full", &station::TConfigRec::prnZMf, true},
    {"chkbBZ", "chkChkbBZ", "Check _b files before Z", &station::TConfigRec::chkbBZ, true},
    {"chkcBZ", "chkChkcBZ", "Check _c files before Z", &station::TConfigRec::chkcBZ, false},
    {"prnZToFmu", "chkPrnZToFmu", "Print Z Daily to All FMU", &station::TConfigRec::prnZToFmu, false},
    {"flgManageDocs", "chkManageDocs", "Manage document without signature", &station::TConfigRec::flgManageDocs,
     true},
    {"flgPopDlg", "chkPopDlg", "Allow popup confirm dialog when print Z report", &station::TConfigRec::flgPopDlg,
     true},
    {"appearpopupmenu", "chkAppearPopupMenu", "Appear POP UP menu", &station::TConfigRec::appearpopupmenu, true},
    {"flgAnswer", "chkAnswer", "Create Answer File", &station::TConfigRec::flgAnswer, false},
};
// Other-tab boxes, placed below the font row.
constexpr FlagField kOtherFlags[] = {
    {"flgSyncDT", "chkSyncDT", "Synchronize ESD time with GSIS time", &station::TConfigRec::flgSyncDT, true},
    {"TrayIcon", "chkTrayIcon", "Tray Icon", &station::TConfigRec::TrayIcon, false},
    {"RetrySign", "chkRetrySign", "Retry to sign the unsigned documents", &station::TConfigRec::RetrySign, false},
};

// Always the first printer entry; when it is the one chosen, typedSettings stores this text as the
// printer.
constexpr const char* kNoPrinter = "NONE";

// The label is created without a parent; the layout it is added to hands it to the page widget.
QLabel* label(const char* name, const char* caption) {
    auto* text = new QLabel(caption);
    text->setObjectName(name);
    return text;
}

QPushButton* button(const char* name, const char* caption) {
    auto* pushButton = new QPushButton(caption);
    pushButton->setObjectName(name);
    // Turning auto-default off keeps the button from becoming the default button of an enclosing
    // dialog when it takes focus.
    pushButton->setAutoDefault(false);
    return pushButton;
}

// The trailing stretch keeps the rows at the top of the tab instead of spreading them over its
// height.
QWidget* sheet(const char* name, QLayout* content) {
    auto* page = new QWidget;
    page->setObjectName(name);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(content);
    layout->addStretch(1);
    return page;
}

}  // namespace

// The member initializers create every shared control before the body runs, because the page
// builders only place them. An empty usbDevices falls back to station::ListUsbDevices.
EsdSettingsPage::EsdSettingsPage(station::Station& station, station::StationView& ui, QWidget* parent,
                                 UsbDeviceSource usbDevices)
    : QWidget(parent),
      station_(station),
      ui_(ui),
      usbDevices_(usbDevices ? std::move(usbDevices) : UsbDeviceSource(station::ListUsbDevices)),
      pages_(new QTabWidget),
      esdEditor_(new EsdSetEditor(station.data())),
      gsisUrl_(edit("edtGSISUrl")),
      testConnection_(button("btnTestConnection", "Test Connection")),
      invPrefix_(edit("edtInvFilePrefix")),
      cmdPrefix_(edit("edtCmdFilePrefix")),
      ansPrefix_(edit("edtAnsFilePrefix")),
      problemFolder_(edit("edtExFolder")),
      selectEsd_(new QComboBox),
      writeOptions_(button("btnWriteOptions", "Write Options to ESD")),
      custTinExcept_(edit("edtCheckCustTINExcept")),
      setFont_(button("btnSetFont", "Set Application Font")),
      fontLabel_(label("lblFont", "")),
      printer_(new QComboBox),
      decimalMark_(new QComboBox),
      language_(new QComboBox),
      save_(button("btnSave", "Save")) {
    setWindowTitle("ESD Settings");
    pages_->setObjectName("pcSettings");
    selectEsd_->setObjectName("cbSelectEsd");
    printer_->setObjectName("cbNonFisPrinter");
    decimalMark_->setObjectName("cbDecimalMark");
    // Only a comma and a point are offered; typedSettings stores "." if the text is ever empty.
    decimalMark_->addItems({",", "."});
    language_->setObjectName("cbLanguage");
    // The tab order fixes the indices: 0 General, 1 Folder, 2 Option, 3 Other.
    pages_->addTab(generalPage(), "General");
    pages_->addTab(folderPage(), "Folder");
    pages_->addTab(optionPage(), "Option");
    pages_->addTab(otherPage(), "Other");
    pages_->setCurrentIndex(0);
    // Every tab change refills Select ESD and the language list from the station's current
    // configuration and texts.
    connect(pages_, &QTabWidget::currentChanged, this, &EsdSettingsPage::refreshLists);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    save_->setMinimumWidth(120);
    buttons->addWidget(save_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages_, 1);
    layout->addLayout(buttons);

    connect(testConnection_, &QPushButton::clicked, this, &EsdSettingsPage::testConnection);
    connect(writeOptions_, &QPushButton::clicked, this, &EsdSettingsPage::writeOptions);
    connect(setFont_, &QPushButton::clicked, this, &EsdSettingsPage::chooseFont);
    connect(save_, &QPushButton::clicked, this, &EsdSettingsPage::save);
    // Both calls report through one busy() over the two of them, so the buttons come back only
    // when neither a device call nor a Save is running.
    connect(&device_, &BackgroundCall::runningChanged, this, [this] { setBusy(busy()); });
    connect(&saving_, &BackgroundCall::runningChanged, this, [this] { setBusy(busy()); });

    // The device list is polled every kUsbRefreshMs, 2000 ms, for as long as the page exists.
    usbRefresh_.setInterval(kUsbRefreshMs);
    connect(&usbRefresh_, &QTimer::timeout, this, &EsdSettingsPage::refreshUsbDevices);
    usbRefresh_.start();
    // This comes last because loadSettings indexes folders_ and flags_, which the page builders
    // fill.
    loadSettings();
}

QLineEdit* EsdSettingsPage::edit(const char* name) {
    auto* field = new QLineEdit;
    field->setObjectName(name);
    return field;
}

QCheckBox* EsdSettingsPage::check(const char* name, const char* caption) {
    auto* box = new QCheckBox(caption);
    box->setObjectName(name);
    return box;
}

QWidget* EsdSettingsPage::generalPage() {
    auto* url = new QFormLayout;
    url->addRow(label("lblGSISUrl", "GSIS Url"), gsisUrl_);
    auto* test = new QHBoxLayout;
    test->addWidget(testConnection_);
    test->addStretch(1);
    auto* layout = new QVBoxLayout;
    layout->addWidget(esdEditor_, 1);
    layout->addLayout(url);
    layout->addLayout(test);
    auto* page = new QWidget;
    page->setObjectName("tsGeneral");
    page->setLayout(layout);
    return page;
}

QWidget* EsdSettingsPage::folderPage() {
    auto* grid = new QGridLayout;
    int row = 0;
    for (const FolderField& field : kFolderFields) {
        // The object name is "edt" plus the key, for example "edtUnsignedFile".
        QLineEdit* folder = edit((std::string("edt") + field.key).c_str());
        folders_[field.key] = folder;
        auto* browse = new QToolButton;
        browse->setObjectName(QString("btnBrowse") + field.key);
        browse->setText("...");
        // The lambda captures the member pointer, so each click starts the dialog from the
        // station's configured value, not from the text typed into the edit.
        const auto member = field.value;
        connect(browse, &QToolButton::clicked, this,
                [this, folder, member] { browseFolder(*folder, station_.config().*member); });
        QLabel* caption = label(field.label, field.caption);
        grid->addWidget(caption, row, 0);
        grid->addWidget(folder, row, 1);
        grid->addWidget(browse, row, 2);
        // Wrapping the key in std::string makes this a text comparison; two const char* would
        // compare addresses.
        if (std::string(field.key) == kHiddenFolder) {
            for (QWidget* widget : std::initializer_list<QWidget*>{caption, folder, browse}) {
                widget->hide();
            }
        }
        ++row;
    }
    grid->setColumnStretch(1, 1);

    auto* prefix = new QGroupBox("Prefix");
    prefix->setObjectName("gbPrefix");
    auto* prefixes = new QFormLayout(prefix);
    prefixes->addRow(label("lblInvFilePrefix", "Invoice File"), invPrefix_);
    prefixes->addRow(label("lblCmdFilePrefix", "Command File"), cmdPrefix_);
    prefixes->addRow(label("lblAnsFilePrefix", "Answer File"), ansPrefix_);
    prefix->show();

    auto* problem = new QFormLayout;
    problem->addRow(label("lblExFolder", "Problem Sub-Directory"), problemFolder_);

    auto* layout = new QVBoxLayout;
    layout->addLayout(grid);
    layout->addWidget(prefix);
    layout->addLayout(problem);
    return sheet("tsFolder", layout);
}

QWidget* EsdSettingsPage::optionPage() {
    auto* esd = new QHBoxLayout;
    esd->addWidget(label("lblSelectEsd", "Select ESD"));
    // Wide enough for 14 characters even while the list is empty.
    selectEsd_->setMinimumContentsLength(14);
    esd->addWidget(selectEsd_);
    esd->addWidget(writeOptions_);
    esd->addStretch(1);
    auto* layout = new QVBoxLayout;
    layout->addLayout(esd);
    for (const FlagField& flag : kOptionFlags) {
        QCheckBox* box = check(flag.name, flag.caption);
        flags_[flag.key] = box;
        // A hidden box is still stored in flags_, so loadSettings and typedSettings cover it like
        // any other.
        if (!flag.shown) {
            box->hide();
        }
        layout->addWidget(box);
    }
    layout->addWidget(label("lblCheckCustTINExcept", "Check for customer TIN to all documents except the following:"));
    layout->addWidget(custTinExcept_);
    return sheet("tsOption", layout);
}

QWidget* EsdSettingsPage::otherPage() {
    auto* font = new QHBoxLayout;
    font->addWidget(setFont_);
    font->addWidget(fontLabel_, 1);
    auto* layout = new QVBoxLayout;
    layout->addLayout(font);
    for (const FlagField& flag : kOtherFlags) {
        QCheckBox* box = check(flag.name, flag.caption);
        flags_[flag.key] = box;
        if (!flag.shown) {
            box->hide();
        }
        layout->addWidget(box);
    }
    QLabel* printer = label("lblNonFisPrinter", "Non Fiscal Docs Printer");
    // The printer, decimal mark and language controls are laid out but hidden. The printer and
    // decimal mark still round-trip through typedSettings, while the language is not read back and
    // keeps loaded_'s value.
    for (QWidget* hidden : std::initializer_list<QWidget*>{printer, printer_, decimalMark_, language_}) {
        hidden->hide();
        layout->addWidget(hidden);
    }
    return sheet("tsOther", layout);
}

// Captions come from the "EsdSettings" language section, then the ESD editor relabels its own
// controls.
void EsdSettingsPage::recaption() {
    LocalizeWindow(*this, "EsdSettings", station_.home());
    esdEditor_->recaption();
}

void EsdSettingsPage::loadSettings() {
    recaption();
    // loaded_ is replaced on every load and is the base that typedSettings copies.
    loaded_ = station::ReadConfig(station_.home());
    gsisUrl_->setText(DisplayText(loaded_.GSISUrl));
    for (const FolderField& field : kFolderFields) {
        folders_[field.key]->setText(DisplayText(loaded_.*field.value));
    }
    invPrefix_->setText(DisplayText(loaded_.InvFilePrefix));
    cmdPrefix_->setText(DisplayText(loaded_.CmdFilePrefix));
    ansPrefix_->setText(DisplayText(loaded_.AnsFilePrefix));
    // A missing key shows empty; Save stores "PROBLEM" for it.
    problemFolder_->setText(
        DisplayText(IniFile(station::ConfigFilePath(station_.home())).readString("Folder", "exFolder")));
    // Both flag tables are walked as one list of spans, in the same order typedSettings uses.
    for (const auto& flags : {std::span<const FlagField>(kOptionFlags), std::span<const FlagField>(kOtherFlags)}) {
        for (const FlagField& flag : flags) {
            flags_[flag.key]->setChecked(loaded_.*flag.value);
        }
    }
    custTinExcept_->setText(DisplayText(loaded_.CheckCustTINExcept));
    decimalMark_->setCurrentText(DisplayText(loaded_.DecimalMark));
    showFont(station::ReadFontSettings(station_.home()));
    // The list is rebuilt as NONE plus any other stored name. A stored "HP1" gives NONE, HP1 with
    // HP1 selected; a stored empty value gives only NONE, which stays selected.
    printer_->clear();
    printer_->addItem(kNoPrinter);
    if (!loaded_.NonFisPrinter.empty() && loaded_.NonFisPrinter != kNoPrinter) {
        printer_->addItem(DisplayText(loaded_.NonFisPrinter));
    }
    printer_->setCurrentText(DisplayText(loaded_.NonFisPrinter));
    // This runs last; on the first load the language list is still empty, so refreshLists falls
    // back to loaded_.Language.
    refreshLists();
}

void EsdSettingsPage::showFont(const FormFont& font) {
    // The label reads "name, size, charset name" and is drawn in that font; a size of zero or less
    // is shown at 8 points.
    fontLabel_->setText(QString("%1, %2, %3")
                            .arg(DisplayText(font.name))
                            .arg(font.size)
                            .arg(QString::fromStdString(station::CharsetName(font.charSet))));
    QFont shown(DisplayText(font.name));
    shown.setPointSize(font.size > 0 ? font.size : 8);
    fontLabel_->setFont(shown);
}

void EsdSettingsPage::refreshLists() {
    // The list is rebuilt from the station's ESDs, and the first one is selected, or none when
    // there are no ESDs.
    selectEsd_->clear();
    for (const auto& esd : station_.config().esdList) {
        selectEsd_->addItem(DisplayText(esd.EsdNo));
    }
    selectEsd_->setCurrentIndex(selectEsd_->count() > 0 ? 0 : -1);
    // A choice already made in the list survives the refill; only before the first fill does
    // loaded_.Language decide. A value equal to kLanguageEnglish selects the first entry and any
    // other value the second.
    const int language = language_->currentIndex() >= 0 ? language_->currentIndex() : loaded_.Language;
    language_->clear();
    language_->addItems({DisplayText(Text("sLangEnglish")), DisplayText(Text("sLangGreek"))});
    language_->setCurrentIndex(language == station::kLanguageEnglish ? 0 : 1);
}

void EsdSettingsPage::refreshUsbDevices() {
    // The source is called on every tick; the editor gets a new list only when
    // UsbDeviceListChanged reports a difference, so an unchanged list leaves the editor alone.
    const std::vector<std::string> attached = usbDevices_();
    if (station::UsbDeviceListChanged(esdEditor_->usbDevices(), attached)) {
        esdEditor_->setUsbDevices(attached);
    }
}

void EsdSettingsPage::setBusy(bool running) {
    // Only the three action buttons are toggled; every field stays editable while a call runs.
    for (QWidget* action : std::initializer_list<QWidget*>{testConnection_, writeOptions_, save_}) {
        action->setEnabled(!running);
    }
}

void EsdSettingsPage::testConnection() {
    // The editor's typed row, not the saved one, is tested, so a connection can be tried before
    // Save; the row and folder are copied into the worker.
    const station::TCommInfoRec typed = esdEditor_->typedRow();
    const std::string tempFolder = station_.home() + "Temp/";
    // The worker maps success to 0 and failure to -1, and the result handler picks the OK or Fail
    // text from that.
    device_.start([typed, tempFolder] { return station::TestEsdConnection(tempFolder, typed) ? 0 : -1; },
                  [this](int result) {
                      ui_.showInfo(Text(result == 0 ? "sConnTestOK" : "sConnTestFail"),
                                   station_.config().appearpopupmenu);
                  });
}

void EsdSettingsPage::writeOptions() {
    // The option text is built from the boxes as they stand now; the hidden prnZToFmu box carries
    // its loaded value.
    const std::string options = station::EsdOptionsText(
        flags_["prnZ24h"]->isChecked(), flags_["prnZMf"]->isChecked(), flags_["prnZToFmu"]->isChecked());
    // The serial is the Select ESD text, which is empty when the station has no ESDs.
    const std::string serial = StationText(selectEsd_->currentText());
    device_.start([serial, options] { return station::WriteEsdOptions(serial, options) ? 0 : -1; },
                  [this](int result) {
                      ui_.showInfo(Text(result == 0 ? "sWriteOptionsToEsdOK" : "sWriteOptionsToEsdFail"),
                                   station_.config().appearpopupmenu);
                  });
}

void EsdSettingsPage::chooseFont() {
    // The starting font comes from the stored font settings, not from the label.
    FormFont font = station::ReadFontSettings(station_.home());
    QFont initial(DisplayText(font.name));
    initial.setPointSize(font.size > 0 ? font.size : 8);
    bool chosen = false;
    const QFont picked = QFontDialog::getFont(&chosen, initial, this);
    // Cancelling writes nothing and leaves the label unchanged.
    if (!chosen) {
        return;
    }
    font.name = StationText(picked.family());
    // pointSize() is -1 for a pixel-sized font; in that case the stored size is kept.
    font.size = picked.pointSize() > 0 ? picked.pointSize() : font.size;
    station::WriteFontSettings(station_.home(), font);
    showFont(font);
}

void EsdSettingsPage::browseFolder(QLineEdit& folderEdit, const std::string& configured) {
    // The dialog starts at the configured folder; cancelling returns an empty string, which leaves
    // the edit as it was.
    const QString chosen = QFileDialog::getExistingDirectory(this, QString(), DisplayText(configured));
    if (!chosen.isEmpty()) {
        folderEdit.setText(chosen);
    }
}

station::TConfigRec EsdSettingsPage::typedSettings() const {
    // Starting from loaded_ keeps every key that has no control, such as Language and exFolder's
    // siblings, at its file value.
    station::TConfigRec settings = loaded_;
    settings.GSISUrl = StationText(gsisUrl_->text().trimmed());
    for (const FolderField& field : kFolderFields) {
        // at() is used because this method is const; every table key was inserted by folderPage.
        settings.*field.value = StationText(folders_.at(field.key)->text().trimmed());
    }
    // Unlike the URL, folders and problem folder, the prefixes are stored untrimmed.
    settings.InvFilePrefix = StationText(invPrefix_->text());
    settings.CmdFilePrefix = StationText(cmdPrefix_->text());
    settings.AnsFilePrefix = StationText(ansPrefix_->text());
    settings.exFolder = StationText(problemFolder_->text().trimmed());
    for (const auto& flags : {std::span<const FlagField>(kOptionFlags), std::span<const FlagField>(kOtherFlags)}) {
        for (const FlagField& flag : flags) {
            settings.*flag.value = flags_.at(flag.key)->isChecked();
        }
    }
    settings.CheckCustTINExcept = StationText(custTinExcept_->text());
    settings.DecimalMark = decimalMark_->currentText().isEmpty() ? "." : StationText(decimalMark_->currentText());
    settings.NonFisPrinter = StationText(printer_->currentText());
    return settings;
}

void EsdSettingsPage::save() {
    // This guard covers direct calls as well; the buttons are already disabled while busy.
    if (busy()) {
        return;
    }
    // An empty serial cancels the row's post; the settings are saved all the same.
    esdEditor_->post();
    // A failed write is only logged; the station still reloads and "Save OK" still follows.
    if (!station::SaveSettings(station_.home(), typedSettings())) {
        LogLine("Cannot write " + station::ConfigFilePath(station_.home()));
    }
    // A raw pointer is captured for the worker, which reloads the station away from the GUI
    // thread.
    station::Station* station = &station_;
    saving_.start(
        [station] {
            station->reload();
            return 0;
        },
        [this](int) {
            // Reloading from the file afterwards makes the page show what was actually stored, and
            // the saved signal fires only after that.
            loadSettings();
            ui_.showInfo(Text("sSettingSaveOK"), station_.config().appearpopupmenu);
            emit saved();
        });
}

}  // namespace seal::gui
