#pragma once

// "Log Record": the station's LogRec rows, searched by a text in sLog. The
// search runs once when the window opens.

#include <QDialog>
#include <QLineEdit>
#include <QTableWidget>

#include "sealdesk/core/dm.h"

namespace seal::gui {

class LogRecDialog final : public QDialog {
    Q_OBJECT

public:
    LogRecDialog(station::TDataMod& stationData, const std::string& home, QWidget* parent = nullptr);

    // "Find": the rows whose log holds the "Search Log" text, every row when it is empty.
    void find();
    QLineEdit& searchField() { return *search_; }
    QTableWidget& grid() { return *grid_; }

private:
    station::TDataMod& data_;
    QLineEdit* search_;
    QTableWidget* grid_;
};

}  // namespace seal::gui
