/*
 * Shows the identity and counters of the selected configured ESD, with a tab per serial above an
 * EsdInfoFields form. Refresh, or a tab change, reads the ESD through RefreshEsdForDisplay on a
 * QtConcurrent worker. The watcher's finished signal then puts the result on the fields on the
 * window's thread. refreshing_ is set before the run and cleared after show(), so requests in
 * between are dropped, not queued.
 */
#include "sealdesk/gui/esdinfopanel.h"

#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "sealdesk/gui/displaytext.h"

namespace seal::gui {

EsdInfoPanel::EsdInfoPanel(station::Station& station, QWidget* parent)
    : QWidget(parent), station_(station), tabs_(new QTabBar) {
    tabs_->setObjectName("tabEsd");
    tabs_->setExpanding(false);
    auto* form = new QFormLayout;
    fields_ = std::make_unique<EsdInfoFields>(*form);
    auto* refreshButton = new QPushButton("Refresh");
    refreshButton->setObjectName("btnRefresh");
    connect(refreshButton, &QPushButton::clicked, this, &EsdInfoPanel::refresh);
    connect(tabs_, &QTabBar::currentChanged, this, [this](int) { refresh(); });
    connect(&watcher_, &QFutureWatcher<Result>::finished, this, [this] {
        show(watcher_.result());
        refreshing_ = false;
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addLayout(form);
    layout->addWidget(refreshButton, 0, Qt::AlignLeft);
    layout->addStretch();
}

void EsdInfoPanel::rebuildTabs() {
    // Without the blocker each removeTab and addTab could emit currentChanged and start a refresh;
    // the single refresh at the end reads the first tab.
    const QSignalBlocker blocker(tabs_);
    while (tabs_->count() > 0) {
        tabs_->removeTab(0);
    }
    for (const auto& esd : station_.config().esdList) {
        tabs_->addTab(DisplayText(esd.EsdNo));
    }
    tabs_->setCurrentIndex(0);
    refresh();
}

void EsdInfoPanel::refresh() {
    const auto esds = station_.config().esdList;
    const int index = tabs_->currentIndex();
    // An empty tab bar gives index -1, and a refresh still running makes this call do nothing.
    if (esds.empty() || index < 0 || index >= static_cast<int>(esds.size()) || refreshing_) {
        return;
    }
    refreshing_ = true;
    const station::TCommInfoRec esd = esds[static_cast<std::size_t>(index)];
    station::Station* station = &station_;
    watcher_.setFuture(QtConcurrent::run([station, esd] {
        Result result;
        result.info = std::make_shared<TEsdInformation>(station->clock());
        result.outcome = station::RefreshEsdForDisplay(*station, esd, *result.info);
        return result;
    }));
}

void EsdInfoPanel::show(const Result& result) {
    // Any outcome but Done empties the fields rather than leaving another ESD's values.
    if (result.outcome != station::EsdRefresh::Done) {
        fields_->clear();
    } else {
        fields_->show(*result.info);
    }
}

QStringList EsdInfoPanel::values() const { return fields_->values(); }

}  // namespace seal::gui
