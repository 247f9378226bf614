/*
 * Implements the station's main window and its StationView callbacks: questions, messages,
 * balloons, log and status lines, and progress. The pages (Operations, Parameter, Report, ESD
 * settings, Sign rules) are each built once, on first open, inside their own tab sheet. Later
 * opens recaption and raise the page already built. showPage keeps the tabs in a fixed order
 * whichever page opens first. recaption() relabels the window, the tray menu and every page built
 * so far, and a language switch runs it. Closing the window hides it instead; leaving the program
 * needs the confirmed Exit, which emits exitConfirmed.
 */
#include "sealdesk/gui/mainwindow.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <tuple>

#include "common/locale.h"
#include "sealdesk/core/config.h"
#include "common/pubfunc.h"
#include "sealdesk/gui/aboutdialog.h"
#include "sealdesk/gui/displaytext.h"
#include "sealdesk/gui/ereportwindow.h"
#include "sealdesk/gui/esdstatusdialog.h"
#include "sealdesk/gui/exitcodedialog.h"
#include "sealdesk/gui/finreportwindow.h"
#include "sealdesk/gui/formcaptions.h"
#include "sealdesk/gui/inputlastzsenddialog.h"
#include "sealdesk/gui/logrecdialog.h"
#include "sealdesk/gui/readfiscalrptdialog.h"
#include "sealdesk/gui/refeeddialog.h"
#include "sealdesk/gui/signaturelookupdialog.h"

namespace seal::gui {
namespace {

QString shown(std::string_view text) { return DisplayText(text); }

// Zero margins so the page fills its tab. Each opener adds its page to the sheet's layout.
QWidget* tabSheet(const char* name) {
    auto* sheet = new QWidget;
    sheet->setObjectName(name);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    return sheet;
}

}  // namespace

MainWindow::MainWindow(station::Station& station, QWidget* parent)
    : QMainWindow(parent),
      station_(station),
      pages_(new QTabWidget),
      logSheet_(tabSheet("tsLog")),
      logPage_(new LogPageWidget(station.logPage())),
      extraStatus_(new ExtraStatusWindow(this)),
      confirm_(new ConfirmWindow(this)),
      tray_(new StationTray(station.state(), this)),
      marquee_(new MarqueeLabel),
      statusPane_(new QLabel),
      askFolder_([this](DataCopy direction) { return AskDataFolder(this, direction); }) {
    setObjectName("frmMain");
    setWindowTitle(kMainCaption);
    setWindowIcon(FleetIcon(station::FleetState::AllWell));
    pages_->setObjectName("pcMain");
    logSheet_->layout()->addWidget(logPage_);
    pages_->addTab(logSheet_, "Log");
    setCentralWidget(pages_);
    buildMenusAndToolBar();
    buildStatusBar();
    connect(tray_, &StationTray::restoreRequested, this, &MainWindow::restore);
    connect(tray_, &StationTray::exitRequested, this, &MainWindow::askExit);
    // A status-bar message belongs to the page it was shown on, so it is cleared when the tab
    // changes.
    connect(pages_, &QTabWidget::currentChanged, this, [this](int) { statusBar()->clearMessage(); });
    // Checks the language menu item that matches the configured language before the first
    // recaption.
    markLanguage(station_.config().Language);
    resize(980, 620);
    recaption();
}

QAction* MainWindow::addCommand(QMenu* menu, const char* name, const QString& text, const QString& hint) {
    QAction* action = menu->addAction(text);
    action->setObjectName(name);
    if (!hint.isEmpty()) {
        action->setStatusTip(hint);
        action->setToolTip(hint);
    }
    return action;
}

void MainWindow::buildMenusAndToolBar() {
    QMenu* file = menuBar()->addMenu("File");
    file->setObjectName("mnuFile");
    // The hint becomes both the status tip and the tooltip. Commands added without a hint get
    // neither.
    QAction* operations = addCommand(file, "actOperations", "Operations", "Operations");
    operations->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    QAction* parameter = addCommand(file, "actParameter", "Parameter", "Head and tail information settings");
    parameter->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    connect(parameter, &QAction::triggered, this, [this] { openParameter(); });
    file->addSeparator();
    QAction* exit = addCommand(file, "actExit", "Exit", "Exit");
    exit->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    connect(operations, &QAction::triggered, this, [this] { openOperations(); });
    connect(exit, &QAction::triggered, this, &MainWindow::askExit);

    QMenu* mode = menuBar()->addMenu("Mode");
    mode->setObjectName("mnuMode");
    QAction* test = addCommand(mode, "actTest", "TEST");
    test->setCheckable(true);
    // toggleTestMode resets the check mark from the station afterwards, so a cancelled change does
    // not leave the item checked.
    connect(test, &QAction::triggered, this, &MainWindow::toggleTestMode);

    buildServiceMenus();

    QMenu* system = menuBar()->addMenu("System");
    system->setObjectName("mnuSystem");
    QAction* esdSettings = addCommand(system, "actEsdSettings", "ESD settings", "ESD settings");
    esdSettings->setIcon(style()->standardIcon(QStyle::SP_ComputerIcon));
    connect(esdSettings, &QAction::triggered, this, [this] { openEsdSettings(); });
    QAction* signRules = addCommand(system, "actSignRules", "Sign rules", "Sign rule settings");
    signRules->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    connect(signRules, &QAction::triggered, this, [this] { openSignRules(); });
    system->addSeparator();
    connect(addCommand(system, "actBackupData", "Backup Data"), &QAction::triggered, this, &MainWindow::backupData);
    connect(addCommand(system, "actRestoreData", "Restore Data"), &QAction::triggered, this, &MainWindow::restoreData);

    QMenu* language = menuBar()->addMenu("Lanuage");
    language->setObjectName("mnuLanguage");
    auto* languages = new QActionGroup(this);
    QAction* english = addCommand(language, "actEnglish", "English");
    QAction* greek = addCommand(language, "actGreek", "Greek");
    // Both items go into one exclusive QActionGroup, so at most one is checked at a time.
    for (QAction* choice : {english, greek}) {
        choice->setCheckable(true);
        languages->addAction(choice);
    }
    connect(english, &QAction::triggered, this, [this] { switchLanguage(station::kLanguageEnglish); });
    connect(greek, &QAction::triggered, this, [this] { switchLanguage(station::kLanguageGreek); });

    QMenu* help = menuBar()->addMenu("Help");
    help->setObjectName("mnuHelp");
    QAction* about = addCommand(help, "actAbout", "About...");
    connect(about, &QAction::triggered, this, &MainWindow::openAbout);

    QToolBar* tools = addToolBar("Commands");
    tools->setObjectName("tbMain");
    tools->setMovable(false);
    tools->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    tools->addAction(operations);
    tools->addAction(parameter);
    tools->addAction(esdSettings);
    tools->addAction(signRules);
    tools->addSeparator();
    tools->addAction(exit);
    // Runs after the toolbar is filled, because it inserts the report commands relative to
    // Operations in both the menu and the toolbar.
    addReportCommands(*file, *tools, *operations);

    // The code-page key, from the main keyboard or the numeric keypad.
    for (const QKeySequence& key : {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_5),
                                   QKeySequence(Qt::CTRL | Qt::ALT | Qt::KeypadModifier | Qt::Key_5)}) {
        // Both sequences are needed because a keypad 5 arrives with KeypadModifier set and would
        // not match the first.
        connect(new QShortcut(key, this), &QShortcut::activated, this, &MainWindow::toggleCodePage);
    }
}

void MainWindow::addReportCommands(QMenu& file, QToolBar& tools, QAction& after) {
    QAction* report = addCommand(&file, "actReport", "Report", "Reports");
    report->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    // Beside the command before it rather than after Exit.
    QAction* next = file.actions().value(file.actions().indexOf(&after) + 1);
    file.insertAction(next, report);
    // X and Z are toolbar commands alone: the report type chosen and issued at once.
    auto* x = new QAction("X", this);
    x->setObjectName("actX");
    x->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
    auto* z = new QAction("Z", this);
    z->setObjectName("actZ");
    z->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    tools.insertActions(tools.actions().value(tools.actions().indexOf(&after) + 1), {report, x, z});
    connect(report, &QAction::triggered, this, [this] { openReport(); });
    // X and Z open, or reuse, the Report page and issue the report at once, without waiting for a
    // choice on the page.
    connect(x, &QAction::triggered, this, [this] { openReport().issue(station::ReportType::XDaily); });
    connect(z, &QAction::triggered, this, [this] { openReport().issue(station::ReportType::ZDaily); });
}

void MainWindow::buildServiceMenus() {
    QMenu* services = menuBar()->addMenu("Services");
    services->setObjectName("mnuServices");
    // Each entry is an object name, a caption and the member that opens it, connected in one loop.
    // A new service needs only a new row here.
    const std::tuple<const char*, const char*, void (MainWindow::*)()> serviceCommands[] = {
        {"actEsdStatus", "ESD Status", &MainWindow::openEsdStatus},
        {"actRefeed", "Refeed", &MainWindow::openRefeed},
        {"actGetSlipSignature", "Get Slip Signature", &MainWindow::openSlipSignature},
        {"actGetZSignature", "Get Z Signature", &MainWindow::openZSignature},
        {"actReadFiscalRpt", "Read Fiscal Report", &MainWindow::openReadFiscalReport},
        {"actLogRec", "Log Record", &MainWindow::openLogRecord},
        {"actEReport", "e Report", &MainWindow::openEReport},
        {"actFinReport", "Financial Report", &MainWindow::openFinReport},
    };
    for (const auto& [name, text, open] : serviceCommands) {
        connect(addCommand(services, name, text), &QAction::triggered, this, open);
    }
}

void MainWindow::buildStatusBar() {
    statusPane_->setObjectName("stStatus");
    statusPane_->setMinimumWidth(160);
    marquee_->setObjectName("stConnection");
    statusBar()->addWidget(statusPane_);
    // The connection marquee has stretch factor 1, so it takes the width that the fixed status
    // pane leaves.
    statusBar()->addWidget(marquee_, 1);
}

// Looks the action up by object name among the window's descendants, so callers need no stored
// pointer for each action.
QAction& MainWindow::command(const char* name) const {
    auto* action = findChild<QAction*>(name);
    Q_ASSERT(action != nullptr);
    return *action;
}

void MainWindow::startUp() {
    recaption();
    openOperations();
    // With no ESD configured, the ESD settings page opens too. It is opened last, so it is the
    // current tab.
    if (station_.config().esdList.empty()) {
        openEsdSettings();
    }
}

void MainWindow::showPage(QWidget& sheet, QWidget& window) {
    if (pages_->indexOf(&sheet) < 0) {
        // Pages keep one order whichever opens first: Operations first, Log last.
        static const QStringList kOrder{"tsOperations", "tsParameter", "tsReport", "tsEsdSettings",
                                        "tsTrainingSetup", "tsLog"};
        // Names not in kOrder share the last rank with the Log sheet.
        const auto rank = [](const QWidget* page) {
            const auto found = kOrder.indexOf(page->objectName());
            return found >= 0 ? found : kOrder.size() - 1;
        };
        int position = 0;
        // Inserts before the first tab of equal or later rank. Example: with only Log open (rank
        // 5), Report (rank 2) goes to position 0, and Operations (rank 0) opened later goes before
        // it.
        while (position < pages_->count() && rank(pages_->widget(position)) < rank(&sheet)) {
            ++position;
        }
        pages_->insertTab(position, &sheet, window.windowTitle());
    }
    window.show();
    // The tab text is set again on every open, because the page's title may have changed with its
    // recaption.
    pages_->setTabText(pages_->indexOf(&sheet), window.windowTitle());
    pages_->setCurrentWidget(&sheet);
}

OperationPage& MainWindow::openOperations() {
    if (operations_ == nullptr) {
        operationsSheet_ = tabSheet("tsOperations");
        operations_ = new OperationPage(station_, *this);
        operationsSheet_->layout()->addWidget(operations_);
    }
    operations_->recaption();
    showPage(*operationsSheet_, *operations_);
    // Hides to the tray once, after the first Operations page is shown. bringToFront clears the
    // flag so the hide is skipped.
    if (startHidden_) {
        startHidden_ = false;
        station_.post(station::event::HideToTray{});
    }
    return *operations_;
}

ReportPage& MainWindow::openReport() {
    if (report_ == nullptr) {
        reportSheet_ = tabSheet("tsReport");
        report_ = new ReportPage(station_, *this);
        reportSheet_->layout()->addWidget(report_);
    }
    if (operations_ != nullptr) {
        // "To Z" starts at the Z count the Operation page showed last ("12 of 1830").
        constexpr int kTotalZReportsField = 5;
        bool shown = false;
        // Field 5 of the ESD panel holds text such as "12 of 1830". The first word, "12", is
        // parsed. A missing or non-numeric field leaves shown false and the Report page's count
        // unchanged.
        const int zCount = operations_->esdPanel().values().value(kTotalZReportsField).section(' ', 0, 0).toInt(&shown);
        if (shown) {
            report_->setLastZCount(zCount);
        }
    }
    report_->recaption();
    showPage(*reportSheet_, *report_);
    return *report_;
}

ParamPage& MainWindow::openParameter() {
    if (param_ == nullptr) {
        paramSheet_ = tabSheet("tsParameter");
        param_ = new ParamPage(station_, *this);
        paramSheet_->layout()->addWidget(param_);
    }
    param_->recaption();
    showPage(*paramSheet_, *param_);
    return *param_;
}

EsdSettingsPage& MainWindow::openEsdSettings() {
    if (esdSettings_ == nullptr) {
        esdSettingsSheet_ = tabSheet("tsEsdSettings");
        esdSettings_ = new EsdSettingsPage(station_, *this);
        esdSettingsSheet_->layout()->addWidget(esdSettings_);
        // Connected only when the page is first built, so each signal is handled once. A saved ESD
        // list rebuilds the Operation page's ESD tabs.
        connect(esdSettings_, &EsdSettingsPage::saved, this, [this] {
            if (operations_ != nullptr) {
                operations_->esdPanel().rebuildTabs();
            }
        });
        // The ESD lists are refreshed each time its tab becomes current, not only when it opens.
        connect(pages_, &QTabWidget::currentChanged, this, [this] {
            if (pages_->currentWidget() == esdSettingsSheet_) {
                esdSettings_->refreshLists();
            }
        });
    }
    esdSettings_->loadSettings();
    showPage(*esdSettingsSheet_, *esdSettings_);
    return *esdSettings_;
}

SignRulesWindow& MainWindow::openSignRules() {
    if (signRules_ == nullptr) {
        signRulesSheet_ = tabSheet("tsTrainingSetup");
        signRules_ = new SignRulesWindow(station_, *this);
        signRulesSheet_->layout()->addWidget(signRules_);
    }
    signRules_->recaption();
    showPage(*signRulesSheet_, *signRules_);
    return *signRules_;
}

void MainWindow::toggleCodePage() {
    if (signRules_ != nullptr) {
        signRules_->toggleCodePage();
    }
}

void MainWindow::openLog() { pages_->setCurrentWidget(logSheet_); }

void MainWindow::toggleTestMode() {
    // Turning test mode on needs the code from ExitCodeDialog; cancelling leaves it off. Turning
    // it off asks nothing.
    if (!station_.testMode()) {
        ExitCodeDialog dialog(station_.home(), this);
        if (dialog.exec() == QDialog::Accepted) {
            station_.setTestMode(true, StationText(dialog.code()));
        }
    } else {
        station_.setTestMode(false);
    }
    // Taken from the station, not from the click, so the item shows the mode actually in force.
    command("actTest").setChecked(station_.testMode());
}

void MainWindow::markLanguage(int language) {
    command("actEnglish").setChecked(language == station::kLanguageEnglish);
    // Any language other than English checks the Greek item.
    command("actGreek").setChecked(language != station::kLanguageEnglish);
}

// Marks the menu, switches the station's language, relabels everything, and only then emits
// languageChanged, so listeners see the new captions.
void MainWindow::switchLanguage(int language) {
    markLanguage(language);
    station_.switchLanguage(language);
    recaption();
    emit languageChanged();
}

void MainWindow::recaption() {
    LocalizeWindow(*this, "MainForm", station_.home());
    // The tray menu is not a child of the window, so it is localized separately.
    LocalizeWindow(tray_->menu(), "MainForm", station_.home());
    tray_->setCaption(windowTitle());
    extraStatus_->recaption();
    if (operations_ != nullptr) {
        operations_->recaption();
        // Each built page is relabelled and its tab takes the page's new title. Pages not yet
        // built get their captions when they open.
        pages_->setTabText(pages_->indexOf(operationsSheet_), operations_->windowTitle());
    }
    if (report_ != nullptr) {
        report_->recaption();
        pages_->setTabText(pages_->indexOf(reportSheet_), report_->windowTitle());
    }
    if (param_ != nullptr) {
        param_->recaption();
        pages_->setTabText(pages_->indexOf(paramSheet_), param_->windowTitle());
    }
    if (esdSettings_ != nullptr) {
        esdSettings_->recaption();
        pages_->setTabText(pages_->indexOf(esdSettingsSheet_), esdSettings_->windowTitle());
    }
    if (signRules_ != nullptr) {
        signRules_->recaption();
        pages_->setTabText(pages_->indexOf(signRulesSheet_), signRules_->windowTitle());
    }
}

void MainWindow::askExit() {
    if (askYesNo(station::Question::ExitApplication, Text("sExitAppCfmStr"), Text("sConfirm"))) {
        emit exitConfirmed();
    }
}

void MainWindow::openAbout() {
    AboutDialog dialog(station_.home(), this);
    dialog.exec();
}

void MainWindow::restore() { bringToFront(); }

void MainWindow::openEsdStatus() {
    EsdStatusDialog dialog(station_, this);
    dialog.exec();
}

void MainWindow::openRefeed() {
    RefeedDialog dialog(station_, this);
    dialog.exec();
}

void MainWindow::openSlipSignature() {
    SignatureLookupDialog dialog(SignatureLookupDialog::Kind::Slip, station_, this);
    dialog.exec();
}

void MainWindow::openZSignature() {
    SignatureLookupDialog dialog(SignatureLookupDialog::Kind::Z, station_, this);
    dialog.exec();
}

void MainWindow::openReadFiscalReport() {
    ReadFiscalRptDialog dialog(station_, this);
    dialog.exec();
}

void MainWindow::openEReport() {
    EReportWindow window(station_, this);
    window.exec();
}

void MainWindow::openFinReport() {
    FinReportWindow window(station_, this);
    window.exec();
}

void MainWindow::openLogRecord() {
    LogRecDialog dialog(station_.data(), station_.home(), this);
    dialog.exec();
}

void MainWindow::backupData() {
    RunDataCopy(station_, DataCopy::Backup, this, askFolder_,
                [this](const QString& text) { statusPane_->setText(text); });
}

void MainWindow::restoreData() {
    RunDataCopy(station_, DataCopy::Restore, this, askFolder_,
                [this](const QString& text) { statusPane_->setText(text); });
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Closing is turned into hiding. The program ends only through askExit's confirmed
    // exitConfirmed.
    event->ignore();
    hideToTray();
}

// ---- StationView ---------------------------------------------------------------

bool MainWindow::askYesNo(station::Question /*kind*/, std::string_view text, std::string_view caption) {
    // With the window hidden the box gets no parent, so it still appears on its own.
    QMessageBox box(QMessageBox::Question, shown(caption), shown(text), QMessageBox::Yes | QMessageBox::No,
                    isVisible() ? this : nullptr);
    // No is the default, so pressing Enter never confirms by accident.
    box.setDefaultButton(QMessageBox::No);
    // The Yes and No labels come from the MainForm section, with English as the starting text.
    for (const auto& [button, key, english] : {std::tuple{QMessageBox::Yes, "btnYes.Caption", "Yes"},
                                               std::tuple{QMessageBox::No, "btnNo.Caption", "No"}}) {
        std::string label = english;
        Language().loadSectionText("MainForm", key, label);
        box.button(button)->setText(shown(label));
    }
    return box.exec() == QMessageBox::Yes;
}

std::optional<int> MainWindow::askLastZSend(std::string_view serial) {
    InputLastZSendDialog dialog(station_.home(), shown(serial), isVisible() ? this : nullptr);
    // A cancelled dialog returns no value; an accepted one returns the spin box's value, 0 to
    // 9999.
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.lastZ();
}

void MainWindow::showInfo(std::string_view text, bool selfClosing) {
    if (selfClosing) {
        // Self-closing messages go to the confirm window. The rest use a modal information box.
        confirm_->showSelfClosing(shown(text));
        return;
    }
    QMessageBox::information(isVisible() ? this : nullptr, shown(Text("sInfoCap")), shown(text));
}

void MainWindow::showBalloon(std::string_view text) {
    if (tray_->available()) {
        tray_->showBalloon(shown(text));
    } else {
        // No tray to hold the balloon: the status bar says it for as long.
        statusBar()->showMessage(shown(text).left(255), 10000);
    }
}

void MainWindow::showExtraStatus(std::string_view serial, std::string_view code, bool selfClosing) {
    // Copies the views into strings before passing them on.
    extraStatus_->showStatus(std::string(serial), std::string(code), selfClosing);
}

void MainWindow::showLogLine(std::string_view line) { logPage_->addLine(shown(line)); }

void MainWindow::showConnectionStatus(std::string_view line) {
    marquee_->setText(shown(line));
    // The tray is refreshed with each new connection line, so its state follows the status bar.
    tray_->refresh();
}

void MainWindow::bringToFront() {
    startHidden_ = false;
    if (isMinimized()) {
        // A minimized window must be restored with showNormal; show() alone would leave it
        // minimized.
        showNormal();
    } else {
        show();
    }
    raise();
    activateWindow();
}

void MainWindow::hideToTray() {
    if (tray_->available()) {
        hide();
    } else {
        // Without a tray, hiding would leave no way back, so the window is only minimized.
        showMinimized();
    }
}

void MainWindow::showReports() { openReport(); }

void MainWindow::showProgress(std::string_view task, int done, int total) {
    // Example: task "Upload", 3 done of 10 shows "Upload: 3 / 10". The Report page, if built,
    // shows the same progress.
    statusPane_->setText(QString("%1: %2 / %3").arg(shown(task)).arg(done).arg(total));
    if (report_ != nullptr) {
        report_->showProgress(shown(task), done, total);
    }
}

}  // namespace seal::gui
