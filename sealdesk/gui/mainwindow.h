#pragma once

// The station's main window: its pages (Operations, created on first use, and
// Log), the menus and toolbar of the commands whose windows exist, the status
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

#include "sealdesk/core/station.h"
#include "sealdesk/core/stationview.h"
#include "sealdesk/gui/confirmwindow.h"
#include "sealdesk/gui/extrastatuswindow.h"
#include "sealdesk/gui/logpagewidget.h"
#include "sealdesk/gui/marqueelabel.h"
#include "sealdesk/gui/operationpage.h"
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
    // Every open window takes the current language's texts.
    void recaption();

    QAction& command(const char* name) const;
    QTabWidget& pages() { return *pages_; }
    LogPageWidget& logPage() { return *logPage_; }
    OperationPage* operationPage() { return operations_; }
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
    QWidget* signRulesSheet_ = nullptr;
    SignRulesWindow* signRules_ = nullptr;
    ExtraStatusWindow* extraStatus_;
    ConfirmWindow* confirm_;
    StationTray* tray_;
    MarqueeLabel* marquee_;
    QLabel* statusPane_;
};

}  // namespace seal::gui
