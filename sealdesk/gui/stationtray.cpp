/*
 * Draws the tray icon's fleet picture and keeps the tray icon in step with the ESD fleet. The tray
 * asks EsdState for the fleet state every two seconds, and it redraws the icon only when that
 * state has changed. On every poll it rewrites the tooltip, which shows the caption set by the
 * window and, under it, a line for the fleet state. The menu's two actions and a click or double
 * click on the icon are passed on as signals, so the owner decides what Restore and Exit do.
 */
#include "sealdesk/gui/stationtray.h"

#include <QPainter>
#include <QPixmap>

#include "common/locale.h"
#include "sealdesk/gui/displaytext.h"

namespace seal::gui {
namespace {

// Two seconds is the longest the icon and tooltip can lag behind a change in the fleet.
constexpr int kFleetPollMs = 2000;

// NoneReachable breaks out to the red return after the switch. A value outside the three cases
// also ends up red.
QColor fleetColour(station::FleetState state) {
    switch (state) {
        case station::FleetState::AllWell:
            return QColor(0x2e, 0x9e, 0x3e);
        case station::FleetState::SomeInTrouble:
            return QColor(0xe6, 0x9a, 0x10);
        case station::FleetState::NoneReachable:
            break;
    }
    return QColor(0xd0, 0x24, 0x24);
}

// This follows the same fall-through as fleetColour, so an unknown state reads "no ESD reachable".
QString fleetText(station::FleetState state) {
    switch (state) {
        case station::FleetState::AllWell:
            return "every ESD ready";
        case station::FleetState::SomeInTrouble:
            return "an ESD needs attention";
        case station::FleetState::NoneReachable:
            break;
    }
    return "no ESD reachable";
}

}  // namespace

// The icon is a 32×32 pixmap with a filled disc that has a two-pixel dark ring, 2 px in from each
// edge.
QIcon FleetIcon(station::FleetState state) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x30, 0x30, 0x30), 2));
    painter.setBrush(fleetColour(state));
    painter.drawEllipse(QRectF(2, 2, 28, 28));
    // A mark that says the same as the colour: a tick, a "!", a cross.
    painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    switch (state) {
        case station::FleetState::AllWell:
            painter.drawPolyline(QPolygonF({QPointF(9, 17), QPointF(14, 22), QPointF(23, 10)}));
            break;
        case station::FleetState::SomeInTrouble:
            painter.drawLine(QPointF(16, 8), QPointF(16, 18));
            painter.drawPoint(QPointF(16, 24));
            break;
        case station::FleetState::NoneReachable:
            painter.drawLine(QPointF(10, 10), QPointF(22, 22));
            painter.drawLine(QPointF(22, 10), QPointF(10, 22));
            break;
    }
    return QIcon(pixmap);
}

StationTray::StationTray(station::EsdState& state, QObject* parent)
    : QObject(parent), state_(state), restore_(menu_.addAction("Restore")), exit_(menu_.addAction("Exit")) {
    restore_->setObjectName("miTrayRestore");
    exit_->setObjectName("miTrayExit");
    connect(restore_, &QAction::triggered, this, &StationTray::restoreRequested);
    connect(exit_, &QAction::triggered, this, &StationTray::exitRequested);
    connect(&icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
            emit restoreRequested();
        }
    });
    icon_.setContextMenu(&menu_);
    poll_.setInterval(kFleetPollMs);
    connect(&poll_, &QTimer::timeout, this, &StationTray::refresh);
    poll_.start();
    // The fleet is read once here so the first icon is right before the timer's first tick.
    fleet_ = state_.Fleet();
    icon_.setIcon(FleetIcon(fleet_));
    // The icon is shown only when a tray exists. refresh() shows it later if a tray appears after
    // start.
    if (available()) {
        icon_.show();
    }
}

bool StationTray::available() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

void StationTray::setCaption(const QString& caption) {
    caption_ = caption;
    icon_.setToolTip(caption_ + "\n" + fleetText(fleet_));
}

void StationTray::refresh() {
    const station::FleetState now = state_.Fleet();
    if (now != fleet_) {
        fleet_ = now;
        icon_.setIcon(FleetIcon(fleet_));
    }
    // The tooltip is rewritten on every tick, even when the state has not changed, so a caption
    // set in the meantime is shown.
    icon_.setToolTip(caption_ + "\n" + fleetText(fleet_));
    if (available() && !icon_.isVisible()) {
        icon_.show();
    }
}

// The text is cut to its first 255 characters before it is shown.
void StationTray::showBalloon(const QString& text) {
    // The system's own minimum display time applies to the ten seconds.
    icon_.showMessage(DisplayText(Text("sInfoCap")), text.left(255), QSystemTrayIcon::Information, 10000);
}

}  // namespace seal::gui
