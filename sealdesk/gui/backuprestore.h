#pragma once

// Backup Data and Restore Data as the System menu runs them: the selection
// window, the folder question, then the copy off the user-interface thread
// with each step in the status pane, and "Backup Data OK" (or the failure) on
// the station's message display.

#include <QString>
#include <QWidget>

#include <functional>

#include "sealdesk/core/station.h"

namespace seal::gui {

enum class DataCopy { Backup, Restore };

// Asks for the target (backup) or source (restore) folder; empty: cancelled.
using FolderAsker = std::function<QString(DataCopy direction)>;
// Shows one step's text in the status pane.
using StatusPane = std::function<void(const QString& text)>;

// A folder dialog that may create the folder.
QString AskDataFolder(QWidget* parent, DataCopy direction);

// False when the person cancelled the selection or the folder.
bool RunDataCopy(station::Station& station, DataCopy direction, QWidget* parent, const FolderAsker& askFolder,
                 const StatusPane& status);

}  // namespace seal::gui
