/*
 * Builds the Refeed window and runs RefeedEsd for the chosen ESD, passing the engine's done/total
 * counts back to the progress bar. running_ ties refeed() and reject() together, so neither a
 * second run nor closing the window can happen while a run is on its way.
 */
#include "sealdesk/gui/refeeddialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "sealdesk/closing/refeed.h"
#include "sealdesk/gui/backgroundrun.h"
#include "sealdesk/gui/esdselect.h"
#include "sealdesk/gui/formcaptions.h"

namespace seal::gui {

RefeedDialog::RefeedDialog(station::Station& station, QWidget* parent)
    : QDialog(parent),
      station_(station),
      select_(NewEsdSelect(station.config().esdList)),
      progress_(new QProgressBar),
      refeedButton_(new QPushButton("Refeed")) {
    setWindowTitle("Refeed");
    auto* label = new QLabel("Select ESD");
    label->setObjectName("lblSelectEsd");
    label->setBuddy(select_);
    progress_->setObjectName("pbRefeed");
    // A 0..1 range at 0 shows an empty bar, not a busy one, before the first run.
    progress_->setRange(0, 1);
    progress_->setValue(0);
    refeedButton_->setObjectName("btnRefeed");
    refeedButton_->setDefault(true);
    refeedButton_->setEnabled(select_->count() > 0);
    auto* close = new QPushButton("Close");
    close->setObjectName("btnClose");
    connect(refeedButton_, &QPushButton::clicked, this, &RefeedDialog::refeed);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* form = new QFormLayout;
    form->addRow(label, select_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(refeedButton_);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(progress_);
    layout->addLayout(buttons);
    setMinimumWidth(360);
    LocalizeWindow(*this, "Refeed", station.home());
}

void RefeedDialog::refeed() {
    const std::string serial = SelectedSerial(*select_);
    // A click while a run is on its way is ignored, as is a click with no ESD chosen.
    if (serial.empty() || running_) {
        return;
    }
    running_ = true;
    refeedButton_->setEnabled(false);
    progress_->setRange(0, 0);  // busy until the day's documents are counted
    station::Station* station = &station_;
    // serial is copied into the lambda because the work runs off this thread.
    RunInBackground([this, station, serial] {
        station::RefeedEsd(*station, serial, [this](int done, int total) {
            // The engine calls back off the user-interface thread; with progress_ as context, the
            // update is queued onto progress_'s thread. For example, done 3 of total 10 fills 30%
            // of the bar.
            QMetaObject::invokeMethod(progress_, [this, done, total] {
                progress_->setRange(0, total);
                progress_->setValue(done);
            });
        });
    });
    // Reached once RunInBackground has returned; the full 0..1 bar marks the run as ended.
    progress_->setRange(0, 1);
    progress_->setValue(1);
    refeedButton_->setEnabled(true);
    running_ = false;
}

// Close is connected through &QDialog::reject, which dispatches here as a virtual call, so Close
// and Escape both do nothing while running_ is set.
void RefeedDialog::reject() {
    if (!running_) {
        QDialog::reject();
    }
}

}  // namespace seal::gui
