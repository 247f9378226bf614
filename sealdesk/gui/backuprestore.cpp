/*
 * Runs a data backup or restore. The selection dialog gives the choice, the folder asker gives the
 * path, and the copy runs through RunInBackground while each step's text is posted to the main
 * thread for the status pane. The result text goes to the station's message display. Cancelling
 * either question returns false before anything is copied.
 */
#include "sealdesk/gui/backuprestore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>

#include "sealdesk/core/backup.h"
#include "sealdesk/closing/zfiling.h"
#include "sealdesk/gui/backgroundrun.h"
#include "sealdesk/gui/displaytext.h"
#include "sealdesk/gui/selectbrdatadialog.h"

namespace seal::gui {

QString AskDataFolder(QWidget* parent, DataCopy direction) {
    return QFileDialog::getExistingDirectory(parent, direction == DataCopy::Backup ? "Backup Data" : "Restore Data");
}

bool RunDataCopy(station::Station& station, DataCopy direction, QWidget* parent, const FolderAsker& askFolder,
                 const StatusPane& status) {
    station::TBackupChoice choice;
    {
        SelectBRDataDialog select(station.home(), parent);
        if (select.exec() != QDialog::Accepted) {
            return false;
        }
        choice = select.choice();
    }
    const QString folder = askFolder(direction);
    if (folder.isEmpty()) {
        return false;
    }
    // cleanPath drops any trailing separator and exactly one "/" is added, so "/mnt/usb/" and
    // "/mnt/usb" both give "/mnt/usb/".
    const std::string path = QDir::cleanPath(folder).toStdString() + "/";
    const station::StatusCallback showStep = [&status](const std::string& text) {
        // Posted to the application object so the status pane is updated on the main thread. The
        // text and the pane are copied into the posted call, which may run after this step has
        // returned.
        QMetaObject::invokeMethod(QCoreApplication::instance(),
                                  [status, shown = DisplayText(text)] { status(shown); });
    };
    station::TBackupResult result;
    RunInBackground([&] {
        const auto copy = direction == DataCopy::Backup ? &station::BackupData : &station::RestoreData;
        result = copy(station.data(), station.home(), choice, path, showStep);
    });
    station::ShowStationMessage(station, result.text);
    return true;
}

}  // namespace seal::gui
