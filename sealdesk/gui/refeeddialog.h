#pragma once

// "Refeed": the chosen ESD's day signed again and closed (the engine's
// RefeedEsd), run off the user-interface thread with the documents done so
// far on a progress bar.

#include <QComboBox>
#include <QDialog>
#include <QProgressBar>
#include <QPushButton>

#include "sealdesk/core/station.h"

namespace seal::gui {

class RefeedDialog final : public QDialog {
    Q_OBJECT

public:
    RefeedDialog(station::Station& station, QWidget* parent = nullptr);

    // "Refeed" for the selected ESD; returns when the run has ended.
    void refeed();
    QComboBox& esdSelect() { return *select_; }
    QProgressBar& progress() { return *progress_; }

protected:
    // The window stays while a run is on its way.
    void reject() override;

private:
    station::Station& station_;
    QComboBox* select_;
    QProgressBar* progress_;
    QPushButton* refeedButton_;
    bool running_ = false;
};

}  // namespace seal::gui
