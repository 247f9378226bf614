/*
 * Lays out the Operation page as three document lists stacked in a vertical splitter beside the
 * ESD panel, each in a named group box. While the page is shown, a timer reloads the three lists.
 * Each showing also recaptions the page, reloads the lists at once and rebuilds the ESD panel's
 * tabs.
 */
#include "sealdesk/gui/operationpage.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QSplitter>
#include <QVBoxLayout>

#include "sealdesk/gui/formcaptions.h"

namespace seal::gui {
namespace {

// How often a shown page looks for rows the workers added or held.
constexpr int kListPollMs = 1500;

QGroupBox* framed(const char* name, const char* caption, QWidget* content) {
    auto* group = new QGroupBox(caption);
    group->setObjectName(name);
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(content);
    return group;
}

}  // namespace

OperationPage::OperationPage(station::Station& station, station::StationView& ui, QWidget* parent)
    : QWidget(parent),
      station_(station),
      signed_(new DocumentListView(station::DocumentList::Signed, "Signed", station, ui)),
      unsigned_(new DocumentListView(station::DocumentList::Unsigned, "Unsigned", station, ui)),
      held_(new HeldListView(station, ui)),
      esdPanel_(new EsdInfoPanel(station)) {
    setWindowTitle("Operation");
    auto* lists = new QSplitter(Qt::Vertical);
    lists->addWidget(framed("gbSigned", "Signed Documents", signed_));
    lists->addWidget(framed("gbUnsigned", "List Of Unsigned Documents", unsigned_));
    lists->addWidget(held_);
    auto* layout = new QHBoxLayout(this);
    // Stretch factors 3 and 1 give the lists three quarters of the spare width and the ESD panel
    // one quarter.
    layout->addWidget(lists, 3);
    layout->addWidget(framed("gbEsd", "ESD", esdPanel_), 1);
    listPoll_.setInterval(kListPollMs);
    connect(&listPoll_, &QTimer::timeout, this, [this] {
        signed_->reload();
        unsigned_->reload();
        held_->reload();
    });
    recaption();
}

void OperationPage::recaption() {
    LocalizeWindow(*this, "Operation", station_.home());
    signed_->recaption();
    unsigned_->recaption();
    held_->recaption();
}

// Reloading here spares a newly shown page the wait for the first 1500 ms poll, and recaptioning
// picks up a language chosen while the page was hidden.
void OperationPage::showEvent(QShowEvent* /*event*/) {
    recaption();
    signed_->reload();
    unsigned_->reload();
    held_->reload();
    esdPanel_->rebuildTabs();
    listPoll_.start();
}

// Polling runs only while the page is shown.
void OperationPage::hideEvent(QHideEvent* /*event*/) { listPoll_.stop(); }

}  // namespace seal::gui
