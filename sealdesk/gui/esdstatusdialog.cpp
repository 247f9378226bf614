/*
 * Lists the station's configured ESDs, shows their information fields, and shows 24 read-only
 * check boxes for the three status bytes. Refresh reads the selected ESD while holding its
 * connection. On success it fills the fields, hands the total Z count to the station and sets each
 * box from its bit. Boxes are created for every bit, but only those with a text in StatusBitTexts
 * are placed visibly.
 */
#include "sealdesk/gui/esdstatusdialog.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/esdinfo.h"
#include "sealdesk/device/deviceops.h"
#include "sealdesk/closing/zfiling.h"
#include "sealdesk/gui/backgroundrun.h"
#include "sealdesk/gui/displaytext.h"
#include "sealdesk/gui/formcaptions.h"

namespace seal::gui {

EsdStatusDialog::EsdStatusDialog(station::Station& station, QWidget* parent)
    : QDialog(parent), station_(station), esds_(new QListWidget) {
    setWindowTitle("ESD Status");
    esds_->setObjectName("lstEsd");
    for (const auto& esd : station.config().esdList) {
        esds_->addItem(DisplayText(esd.EsdNo));
    }
    // Selecting the first ESD lets Refresh work without a click; with no ESDs there is no current
    // item and refresh returns at once.
    esds_->setCurrentRow(0);
    esds_->setMaximumWidth(150);
    connect(esds_, &QListWidget::itemClicked, this, &EsdStatusDialog::refresh);

    auto* fields = new QFormLayout;
    // EsdInfoFields adds its rows to this form layout, which the constructor later places beside
    // the list.
    fields_ = std::make_unique<EsdInfoFields>(*fields);

    auto* statusGroup = new QGroupBox("Status");
    statusGroup->setObjectName("gbStatus");
    auto* grid = new QGridLayout(statusGroup);
    grid->setVerticalSpacing(2);
    for (int byteNo = 0; byteNo < 3; ++byteNo) {
        for (int bit = 0; bit < 8; ++bit) {
            auto* box = new QCheckBox;
            box->setObjectName(QString("chkbFlag%1%2").arg(byteNo).arg(bit));
            // The box shows the ESD's bit; the person cannot change it.
            box->setAttribute(Qt::WA_TransparentForMouseEvents);
            box->setFocusPolicy(Qt::NoFocus);
            // A box's index is byteNo * 8 + bit, the same mapping bitBox uses; byte 1, bit 3 is
            // index 11.
            bits_[static_cast<std::size_t>(byteNo * 8 + bit)] = box;
        }
    }
    // The bits with a meaning, two columns in table order; the others keep
    // their boxes (and caption keys) but are never shown.
    std::array<bool, 24> meaningful{};
    int row = 0;
    for (const auto& known : TEsdInformation::StatusBitTexts()) {
        // byteNo in the text table counts from 1, so byteNo 2, bit 0 maps to index 8.
        const int index = (known.byteNo - 1) * 8 + known.bit;
        meaningful[static_cast<std::size_t>(index)] = true;
        QCheckBox* box = bits_[static_cast<std::size_t>(index)];
        box->setText(QString::fromLatin1(known.text.data(), static_cast<qsizetype>(known.text.size())));
        // There are nine rows per column, so the tenth known bit (row 9) starts column 1 at row 0.
        grid->addWidget(box, row % 9, row / 9);
        ++row;
    }
    for (std::size_t index = 0; index < bits_.size(); ++index) {
        if (!meaningful[index]) {
            // Unused boxes are parked, hidden, in row 9 so the layout still owns them.
            grid->addWidget(bits_[index], 9, 0);
            bits_[index]->setVisible(false);
        }
    }

    auto* refreshButton = new QPushButton("Refresh");
    refreshButton->setObjectName("btnRefresh");
    refreshButton->setDefault(true);
    auto* close = new QPushButton("Close");
    close->setObjectName("btnClose");
    connect(refreshButton, &QPushButton::clicked, this, &EsdStatusDialog::refresh);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* top = new QHBoxLayout;
    top->addWidget(esds_);
    top->addLayout(fields, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(refreshButton);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(statusGroup, 1);
    layout->addLayout(buttons);
    LocalizeWindow(*this, "EsdStatus", station.home());
}

void EsdStatusDialog::refresh() {
    if (esds_->currentItem() == nullptr) {
        return;
    }
    const auto esd = station::FindStationEsd(station_.config(), StationText(esds_->currentItem()->text()));
    if (!esd) {
        return;
    }
    TEsdInformation info(station_.clock());
    int result = -1;
    // result stays -1 unless the device call sets it, and any non-zero value leaves the shown
    // values untouched.
    RunInBackground([&] {
        result = station::CallHoldingConnection(station_.device(), *esd, [&] {
            return station::RefreshEsdInfo(station_.deviceContext(), &info, *esd);
        });
    });
    if (result != 0) {
        return;
    }
    fields_->show(info);
    // The station keeps the ESD's latest total Z report count.
    station_.rememberTotalZReports(info.TotalZReports);
    const std::array<std::uint8_t, 3> bytes{info.Sta1, info.Sta2, info.Sta3};
    for (int byteNo = 0; byteNo < 3; ++byteNo) {
        for (int bit = 0; bit < 8; ++bit) {
            // A set bit checks its box; Sta2 equal to 0x05 checks bits 0 and 2 of byte 1.
            bitBox(byteNo, bit).setChecked(((bytes[static_cast<std::size_t>(byteNo)] >> bit) & 1) != 0);
        }
    }
}

}  // namespace seal::gui
