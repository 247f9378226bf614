/*
 * Builds the fixed-size About dialog: the all-well fleet icon beside three labels for the version,
 * build and driver texts, with an OK button underneath that accepts. Each label and the button get
 * an object name. The window is then handed to LocalizeWindow with the "About" section and the
 * station home.
 */
#include "sealdesk/gui/aboutdialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "sealdesk/gui/formcaptions.h"
#include "sealdesk/gui/stationtray.h"

namespace seal::gui {

AboutDialog::AboutDialog(const std::string& home, QWidget* parent) : QDialog(parent) {
    setWindowTitle("About");
    auto* icon = new QLabel;
    // The icon is the one FleetIcon gives for the AllWell state, drawn at 48 by 48 pixels.
    icon->setPixmap(FleetIcon(station::FleetState::AllWell).pixmap(48, 48));
    auto* version = new QLabel("Version V1.008");
    version->setObjectName("lblVersion");
    auto* build = new QLabel("Build 005");
    build->setObjectName("lblBuild");
    auto* driver = new QLabel("Electronic Signature Device, Driver TYPE A");
    driver->setObjectName("lblDriver");
    auto* ok = new QPushButton("OK");
    ok->setObjectName("btnOK");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* texts = new QVBoxLayout;
    texts->addWidget(version);
    texts->addWidget(build);
    texts->addWidget(driver);
    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addSpacing(12);
    top->addLayout(texts, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    // SetFixedSize holds the dialog at its layout's size hint, so it cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    LocalizeWindow(*this, "About", home);
}

}  // namespace seal::gui
