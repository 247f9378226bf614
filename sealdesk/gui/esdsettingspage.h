#pragma once

// The ESD Settings page: the ESD connections (table EsdSet) and the keys of
// sealdesk.ini on four pages (General, Folder, Option, Other), the connection
// test with the parameters as typed, the Z-printing options written to an
// ESD, the application font, and Save, which stores everything and has the
// running station take it (configuration, the library's connections, the
// document threads). The "Select USB Device" list follows the attached
// devices every two seconds.
//
// Some controls are kept hidden: their keys are loaded and written back as
// they were read (NonFis folder, "Check _c files before Z", "Print Z Daily to
// All FMU", "Create Answer File", the printer, the decimal mark, the
// language, "Tray Icon", "Retry to sign the unsigned documents").

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "sealdesk/core/config.h"
#include "sealdesk/core/station.h"
#include "sealdesk/core/stationview.h"
#include "sealdesk/gui/backgroundcall.h"
#include "sealdesk/gui/esdseteditor.h"

namespace seal::gui {

class EsdSettingsPage final : public QWidget {
    Q_OBJECT

public:
    using UsbDeviceSource = std::function<std::vector<std::string>()>;
    static constexpr int kUsbRefreshMs = 2000;

    // usbDevices: where the attached USB devices come from (the library's list
    // by default).
    EsdSettingsPage(station::Station& station, station::StationView& ui, QWidget* parent = nullptr,
                    UsbDeviceSource usbDevices = {});

    void recaption();
    // What showing the page does: captions, then every key into its control.
    void loadSettings();
    // What choosing a page does: "Select ESD" and the language list refilled.
    void refreshLists();
    void refreshUsbDevices();

    void testConnection();
    void writeOptions();
    void chooseFont();
    void browseFolder(QLineEdit& edit, const std::string& configured);
    // Stores the settings; the station takes them on a worker thread and
    // "Save OK" follows. Nothing while an earlier Save or device call runs.
    void save();

    // True while a device call or a Save runs.
    bool busy() const { return device_.running() || saving_.running(); }
    EsdSetEditor& esdEditor() { return *esdEditor_; }
    QTabWidget& pages() { return *pages_; }

signals:
    // The station runs with the saved settings.
    void saved();

private:
    QWidget* generalPage();
    QWidget* folderPage();
    QWidget* optionPage();
    QWidget* otherPage();
    QCheckBox* check(const char* name, const char* caption);
    QLineEdit* edit(const char* name);
    void showFont(const FormFont& font);
    station::TConfigRec typedSettings() const;
    void setBusy(bool busy);

    station::Station& station_;
    station::StationView& ui_;
    UsbDeviceSource usbDevices_;
    station::TConfigRec loaded_;  // the file as last read; hidden keys keep these values
    QTimer usbRefresh_;
    BackgroundCall device_;
    BackgroundCall saving_;

    QTabWidget* pages_;
    EsdSetEditor* esdEditor_;
    QLineEdit* gsisUrl_;
    QPushButton* testConnection_;
    // The nine folders, by configuration key.
    std::map<std::string, QLineEdit*> folders_;
    QLineEdit* invPrefix_;
    QLineEdit* cmdPrefix_;
    QLineEdit* ansPrefix_;
    QLineEdit* problemFolder_;
    QComboBox* selectEsd_;
    QPushButton* writeOptions_;
    std::map<std::string, QCheckBox*> flags_;  // by configuration key
    QLineEdit* custTinExcept_;
    QPushButton* setFont_;
    QLabel* fontLabel_;
    QComboBox* printer_;
    QComboBox* decimalMark_;
    QComboBox* language_;
    QPushButton* save_;
};

}  // namespace seal::gui
