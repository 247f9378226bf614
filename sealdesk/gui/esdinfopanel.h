#pragma once

// The Operation page's ESD panel: a tab per configured serial and the
// selected ESD's identity and counters. "Refresh", and choosing a tab, read
// them from the ESD on a worker thread; the answer comes back to the window.

#include <QFutureWatcher>
#include <QTabBar>
#include <QWidget>

#include <memory>

#include "common/esdinfo.h"
#include "sealdesk/core/esdrefresh.h"
#include "sealdesk/core/station.h"
#include "sealdesk/gui/esdinfofields.h"

namespace seal::gui {

class EsdInfoPanel final : public QWidget {
    Q_OBJECT

public:
    explicit EsdInfoPanel(station::Station& station, QWidget* parent = nullptr);
    // One tab per serial of the station's list, the first selected and refreshed.
    void rebuildTabs();
    void refresh();
    // The values shown, top down: serial, model, version, daily, total, Z reports, header changes.
    QStringList values() const;
    // True while a refresh is on its way.
    bool refreshing() const { return watcher_.isRunning(); }

private:
    struct Result {
        station::EsdRefresh outcome = station::EsdRefresh::Unreachable;
        std::shared_ptr<TEsdInformation> info;
    };
    void show(const Result& result);

    station::Station& station_;
    QTabBar* tabs_;
    std::unique_ptr<EsdInfoFields> fields_;
    QFutureWatcher<Result> watcher_;
};

}  // namespace seal::gui
