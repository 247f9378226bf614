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
    // True from a refresh's start until its result is on the fields. The
    // watcher alone is not enough: it stops running before its finished
    // signal has reached this thread and the fields show the result.
    bool refreshing() const { return refreshing_; }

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
    bool refreshing_ = false;
};

}  // namespace seal::gui
