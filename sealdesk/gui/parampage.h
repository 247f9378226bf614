#pragma once

// The Parameter page: the six receipt header lines of the ESD chosen in
// "Select ESD", each with its alignment and size, read from the ESD and
// written to it. A line's field shows its alignment and, when bold, its
// weight. The ESD is asked on a worker thread.

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <array>

#include "sealdesk/core/headerlines.h"
#include "sealdesk/core/station.h"
#include "sealdesk/core/stationview.h"
#include "sealdesk/gui/backgroundcall.h"

namespace seal::gui {

class ParamPage final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kLines = station::THeaderLines::kLines;

    ParamPage(station::Station& station, station::StationView& ui, QWidget* parent = nullptr);

    // Captions, the alignment and size lists, and "Select ESD" refilled.
    void recaption();
    void readHeader();
    void writeHeader();

    bool busy() const { return device_.running(); }
    QComboBox& selectEsd() { return *selectEsd_; }
    QLineEdit& line(int index) { return *lines_[static_cast<std::size_t>(index)]; }
    QComboBox& alignment(int index) { return *alignments_[static_cast<std::size_t>(index)]; }
    QComboBox& size(int index) { return *sizes_[static_cast<std::size_t>(index)]; }

private:
    void applyLayout(int index);
    station::THeaderLines typedLines() const;
    void showLines(const station::THeaderLines& lines);

    station::Station& station_;
    station::StationView& ui_;
    BackgroundCall device_;
    QComboBox* selectEsd_;
    std::array<QLineEdit*, kLines> lines_{};
    std::array<QComboBox*, kLines> alignments_{};
    std::array<QComboBox*, kLines> sizes_{};
    QPushButton* read_;
    QPushButton* write_;
};

}  // namespace seal::gui
