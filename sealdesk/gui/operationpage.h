#pragma once

// The Operation page: the signed documents, the "List Of Unsigned Documents",
// the documents held for a person (shown while there are any) and the ESD
// panel. The document machinery it stands for runs in the engine
// from the station's start; the page shows its results.

#include <QTimer>
#include <QWidget>

#include <string>

#include "sealdesk/core/station.h"
#include "sealdesk/core/stationview.h"
#include "sealdesk/gui/documentlistview.h"
#include "sealdesk/gui/esdinfopanel.h"
#include "sealdesk/gui/heldlistview.h"

namespace seal::gui {

class OperationPage final : public QWidget {
    Q_OBJECT

public:
    OperationPage(station::Station& station, station::StationView& ui, QWidget* parent = nullptr);
    void recaption();

    DocumentListView& signedList() { return *signed_; }
    DocumentListView& unsignedList() { return *unsigned_; }
    HeldListView& heldList() { return *held_; }
    EsdInfoPanel& esdPanel() { return *esdPanel_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    station::Station& station_;
    DocumentListView* signed_;
    DocumentListView* unsigned_;
    HeldListView* held_;
    EsdInfoPanel* esdPanel_;
    QTimer listPoll_;
};

}  // namespace seal::gui
