#pragma once

// The tray icon: Restore and Exit on its menu, a click restores the window,
// the balloons of the station's notices, and the fleet at a glance in its
// colour: green when every ESD is reachable and well, amber when one is in
// trouble or unreachable, red when none can be reached.

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>

#include "sealdesk/device/esdstate.h"

namespace seal::gui {

QIcon FleetIcon(station::FleetState state);

class StationTray final : public QObject {
    Q_OBJECT

public:
    StationTray(station::EsdState& state, QObject* parent = nullptr);
    // False under a desktop without a tray: the window then stays reachable.
    bool available() const;
    void showBalloon(const QString& text);
    // Reads the fleet again and shows its icon and tooltip.
    void refresh();
    QMenu& menu() { return menu_; }
    void setCaption(const QString& caption);

signals:
    void restoreRequested();
    void exitRequested();

private:
    station::EsdState& state_;
    QSystemTrayIcon icon_;
    QMenu menu_;
    QAction* restore_;
    QAction* exit_;
    QTimer poll_;
    QString caption_;
    station::FleetState fleet_ = station::FleetState::NoneReachable;
};

}  // namespace seal::gui
