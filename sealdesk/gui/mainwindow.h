#pragma once

// The station's main window: its pages (Operations and Report, created on
// first use, and Log), the menus and toolbar of the commands whose windows exist, the status
// bar with its left pane and the connection-status marquee, the tray icon,
// the extra-status and confirmation pop-ups, TEST mode and the language
// switch. It is the windows' side of the station's view: every StationView
// call reaches it on the user-interface thread (UiThreadView carries them).
//
// Closing the window hides it in the tray (minimises it when there is no
// tray); only Exit ends the program.

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QTabWidget>
#include <QToolBar>

#include "sealdesk/core/station.h"
#include "sealdesk/core/stationview.h"
#include "sealdesk/gui/backuprestore.h"
#include "sealdesk/gui/confirmwindow.h"
#include "sealdesk/gui/esdsettingspage.h"
#include "sealdesk/gui/extrastatuswindow.h"
#include "sealdesk/gui/logpagewidget.h"
#include "sealdesk/gui/marqueelabel.h"
#include "sealdesk/gui/operationpage.h"
#include "sealdesk/gui/parampage.h"
#include "sealdesk/gui/reportpage.h"
#include "sealdesk/gui/signruleswindow.h"
#include "sealdesk/gui/stationtray.h"

namespace seal::gui {

inline constexpr const char* kMainCaption = "Oxmar KX8 Greece V1.008";

class MainWindow final : public QMainWindow, public station::StationView {
    Q_OBJECT

public:
    explicit MainWindow(station::Station& station, QWidget* parent = nullptr);

    // The first show: the Operations page opened, then the station hides in the tray.
    void startUp();

    // The commands of the menus, toolbar and tray.
    OperationPage& openOperations();
    ReportPage& openReport();
    ParamPage& openParameter();
    EsdSettingsPage& openEsdSettings();
    // Sign rules: the Training Setup page.
    SignRulesWindow& openSignRules();
    // Ctrl+Alt+5: the sign-rules window offers "CP737" or stops offering it;
    // nothing before that window exists.
    void toggleCodePage();
    void openLog();
    void toggleTestMode();
    void switchLanguage(int language);
    void askExit();
    void openAbout();
    void restore();
    // The Services menu's windows, modal, and the System menu's data copies.
    void openEsdStatus();
    void openRefeed();
    void openSlipSignature();
    void openZSignature();
    void openReadFiscalReport();
    void openLogRecord();
    void openEReport();
    void openFinReport();
    void backupData();
    void restoreData();
    // How Backup Data and Restore Data ask for their folder.
    void setFolderAsker(FolderAsker ask) { askFolder_ = std::move(ask); }
    QLabel& statusPane() { return *statusPane_; }
    // Every open window takes the current language's texts.
    void recaption();

    QAction& command(const char* name) const;
    QTabWidget& pages() { return *pages_; }
    LogPageWidget& logPage() { return *logPage_; }
    OperationPage* operationPage() { return operations_; }
    ReportPage* reportPage() { return report_; }
    ParamPage* paramPage() { return param_; }
    EsdSettingsPage* esdSettingsPage() { return esdSettings_; }
    SignRulesWindow* signRulesWindow() { return signRules_; }
    ExtraStatusWindow& extraStatusWindow() { return *extraStatus_; }
    ConfirmWindow& confirmWindow() { return *confirm_; }
    StationTray& tray() { return *tray_; }
    MarqueeLabel& marquee() { return *marquee_; }

    // StationView, on the user-interface thread.
    bool askYesNo(station::Question kind, std::string_view text, std::string_view caption) override;
    std::optional<int> askLastZSend(std::string_view serial) override;
    void showInfo(std::string_view text, bool selfClosing) override;
    void showBalloon(std::string_view text) override;
    void showExtraStatus(std::string_view serial, std::string_view code, bool selfClosing) override;
    void showLogLine(std::string_view line) override;
    void showConnectionStatus(std::string_view line) override;
    void bringToFront() override;
    void hideToTray() override;
    void showProgress(std::string_view task, int done, int total) override;
    void showReports() override;

signals:
    // The person confirmed Exit: the program ends.
    void exitConfirmed();
    // Every open window has taken the new language's texts.
    void languageChanged();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QAction* addCommand(QMenu* menu, const char* name, const QString& text, const QString& hint = {});
    void buildMenusAndToolBar();
    void addReportCommands(QMenu& file, QToolBar& tools, QAction& after);
    void buildServiceMenus();
    void buildStatusBar();
    void showPage(QWidget& sheet, QWidget& window);
    void markLanguage(int language);

    station::Station& station_;
    bool startHidden_ = true;
    QTabWidget* pages_;
    QWidget* logSheet_;
    LogPageWidget* logPage_;
    QWidget* operationsSheet_ = nullptr;
    OperationPage* operations_ = nullptr;
    QWidget* reportSheet_ = nullptr;
    ReportPage* report_ = nullptr;
    QWidget* paramSheet_ = nullptr;
    ParamPage* param_ = nullptr;
    QWidget* esdSettingsSheet_ = nullptr;
    EsdSettingsPage* esdSettings_ = nullptr;
    QWidget* signRulesSheet_ = nullptr;
    SignRulesWindow* signRules_ = nullptr;
    ExtraStatusWindow* extraStatus_;
    ConfirmWindow* confirm_;
    StationTray* tray_;
    MarqueeLabel* marquee_;
    QLabel* statusPane_;
    FolderAsker askFolder_;
};

}  // namespace seal::gui
