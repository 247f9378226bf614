/*
 * Edits the ESD rows of TDataMod as a record editor: rows_ is the list read by ListEsd, current_
 * indexes it (-1 when empty) and mode_ is Browse, Edit or Insert. A field change in Browse
 * switches to Edit through fieldEdited, and showRow sets showing_ so that its own filling is not
 * taken for a change. post() stores typedRow() with SaveEsd, rereads the list and finds the row
 * again by serial, while cancel() restores the stored values or drops an inserted row. Only post()
 * and remove() write to the data module.
 */
#include "sealdesk/gui/esdseteditor.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

#include "common/locale.h"
#include "sealdesk/gui/displaytext.h"

namespace seal::gui {
namespace {

constexpr int kMaxPort = 65535;

QLabel* namedLabel(const char* name, const char* caption, QWidget* buddy) {
    auto* label = new QLabel(caption);
    label->setObjectName(name);
    label->setBuddy(buddy);
    return label;
}

// Sets the object name and hands the widget back, so the member initialisers can create and name a
// widget in one expression.
template <typename Widget>
Widget* named(Widget* widget, const char* name) {
    widget->setObjectName(name);
    return widget;
}

}  // namespace

EsdSetEditor::EsdSetEditor(station::TDataMod& stationData, QWidget* parent)
    : QWidget(parent),
      data_(stationData),
      grid_(named(new QTableWidget(0, 3), "grdEsdSet")),
      serial_(named(new QLineEdit, "edtEsdNo")),
      address_(named(new QLineEdit, "edtIpAddr")),
      port_(named(new QSpinBox, "edtIpPort")),
      aesKey_(named(new QLineEdit, "edtAesKey")),
      tcp_(named(new QRadioButton("TCP"), "rbTcp")),
      usb_(named(new QRadioButton("USB HID"), "rbUsb")),
      usbDevice_(named(new QComboBox, "cbUsbDevice")),
      sdManager_(named(new QCheckBox("SD Manager"), "chkSDManager")) {
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->verticalHeader()->hide();
    grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->setMinimumHeight(120);
    // A click on a row goes through moveTo, which first posts a row being edited.
    connect(grid_, &QTableWidget::cellClicked, this, [this](int row, int) { moveTo(row); });

    auto* navigator = new QHBoxLayout;
    navigator->setSpacing(2);
    // The buttons enter navigator_ in this order, and setMode's enabled array is indexed the same
    // way: First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel.
    for (QPushButton* button : {navigatorButton("btnFirst", "First", [this] { first(); }),
                                navigatorButton("btnPrior", "Prior", [this] { prior(); }),
                                navigatorButton("btnNext", "Next", [this] { next(); }),
                                navigatorButton("btnLast", "Last", [this] { last(); }),
                                navigatorButton("btnInsert", "Insert", [this] { insert(); }),
                                navigatorButton("btnDelete", "Delete", [this] { remove(); }),
                                navigatorButton("btnEdit", "Edit", [this] { edit(); }),
                                navigatorButton("btnPost", "Post", [this] { post(); }),
                                navigatorButton("btnCancel", "Cancel", [this] { cancel(); })}) {
        navigator->addWidget(button);
    }
    navigator->addStretch(1);

    port_->setRange(0, kMaxPort);
    aesKey_->setEchoMode(QLineEdit::Password);
    aesKey_->setMaxLength(64);
    usbDevice_->setEditable(true);
    usbDevice_->setMinimumContentsLength(24);

    auto* kind = named(new QGroupBox, "rgKind");
    auto* kindLayout = new QHBoxLayout(kind);
    kindLayout->addWidget(tcp_);
    kindLayout->addWidget(usb_);
    kindLayout->addStretch(1);

    auto* fields = new QFormLayout;
    fields->addRow(namedLabel("lblEsdNo", "ESD Serial Number", serial_), serial_);
    fields->addRow(namedLabel("lblIpAddr", "IP Address", address_), address_);
    fields->addRow(namedLabel("lblIpPort", "Port", port_), port_);
    fields->addRow(namedLabel("lblAesKey", "AES Key", aesKey_), aesKey_);
    fields->addRow(kind);
    fields->addRow(namedLabel("lblUsbDevice", "Select USB Device", usbDevice_), usbDevice_);
    fields->addRow(sdManager_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(grid_, 1);
    layout->addLayout(navigator);
    layout->addLayout(fields);

    // textEdited comes only from typing, but the signals connected below also fire when showRow
    // sets the values, which fieldEdited then ignores through showing_.
    for (QLineEdit* edit : {serial_, address_, aesKey_}) {
        connect(edit, &QLineEdit::textEdited, this, &EsdSetEditor::fieldEdited);
    }
    connect(port_, &QSpinBox::valueChanged, this, &EsdSetEditor::fieldEdited);
    connect(usbDevice_, &QComboBox::currentTextChanged, this, &EsdSetEditor::fieldEdited);
    for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{tcp_, usb_, sdManager_}) {
        connect(button, &QAbstractButton::toggled, this, &EsdSetEditor::fieldEdited);
    }
    recaption();
    reload();
}

QPushButton* EsdSetEditor::navigatorButton(const char* name, const QString& text,
                                           const std::function<void()>& action) {
    auto* button = named(new QPushButton(text), name);
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, action);
    navigator_.push_back(button);
    return button;
}

void EsdSetEditor::recaption() {
    grid_->setHorizontalHeaderLabels({DisplayText(Text("ResEsdSetEsdNo")), DisplayText(Text("ResEsdSetIpAddr")),
                                      DisplayText(Text("ResEsdSetIpPort"))});
}

void EsdSetEditor::reload() {
    // Replaces rows_ from storage and returns to Browse, so any unposted edit or inserted row is
    // dropped.
    rows_ = data_.ListEsd();
    current_ = rows_.empty() ? -1 : 0;
    setMode(Mode::Browse);
    fillGrid();
    showRow();
}

void EsdSetEditor::fillGrid() {
    grid_->setRowCount(rowCount());
    for (int row = 0; row < rowCount(); ++row) {
        const auto& esd = rows_[static_cast<std::size_t>(row)];
        const QStringList values{DisplayText(esd.EsdNo), DisplayText(esd.IpAddr), QString::number(esd.IpPort)};
        for (int column = 0; column < values.size(); ++column) {
            grid_->setItem(row, column, new QTableWidgetItem(values[column]));
        }
    }
    if (current_ >= 0) {
        grid_->selectRow(current_);
    }
}

void EsdSetEditor::showRow() {
    showing_ = true;
    // With no current row the fields show a default-constructed record and are disabled below.
    const station::TCommInfoRec esd = current_ >= 0 ? rows_[static_cast<std::size_t>(current_)]
                                                    : station::TCommInfoRec{};
    serial_->setText(DisplayText(esd.EsdNo));
    address_->setText(DisplayText(esd.IpAddr));
    port_->setValue(esd.IpPort);
    aesKey_->setText(QString::fromStdString(esd.aesKey));
    (esd.isUsb() ? usb_ : tcp_)->setChecked(true);
    usbDevice_->setCurrentText(DisplayText(esd.usbDevName));
    sdManager_->setChecked(esd.flgSDManager);
    for (QWidget* field : std::initializer_list<QWidget*>{serial_, address_, port_, aesKey_, tcp_, usb_, usbDevice_,
                                                           sdManager_}) {
        field->setEnabled(current_ >= 0);
    }
    showing_ = false;
}

void EsdSetEditor::fieldEdited() {
    // Only a change by the user on an existing row in Browse starts Edit; in Insert the mode stays
    // Insert.
    if (!showing_ && mode_ == Mode::Browse && current_ >= 0) {
        setMode(Mode::Edit);
    }
}

void EsdSetEditor::setMode(Mode mode) {
    mode_ = mode;
    const bool browsing = mode == Mode::Browse;
    const bool any = current_ >= 0;
    // E.g. three rows, current_ 0, Browse: First and Prior off, Next and Last on (1 < 3), Insert,
    // Delete and Edit on, Post and Cancel off. In Edit or Insert only Delete, Post and Cancel stay
    // on.
    const std::array<bool, 9> enabled{browsing && current_ > 0,       browsing && current_ > 0,
                                      browsing && current_ + 1 < rowCount(), browsing && current_ + 1 < rowCount(),
                                      browsing,                        any,
                                      browsing && any,                 !browsing,
                                      !browsing};
    for (std::size_t i = 0; i < navigator_.size(); ++i) {
        navigator_[i]->setEnabled(enabled[i]);
    }
    // The grid is off only in Insert, so leaving an inserted row takes Post, Cancel or Delete.
    grid_->setEnabled(browsing || mode == Mode::Edit);
    emit modeChanged(mode);
}

station::TCommInfoRec EsdSetEditor::typedRow() const {
    // Starts from the stored row, so any record field without a widget here keeps its stored
    // value; serial and address are trimmed, but the AES key is taken as typed.
    station::TCommInfoRec esd = current_ >= 0 ? rows_[static_cast<std::size_t>(current_)] : station::TCommInfoRec{};
    esd.EsdNo = StationText(serial_->text().trimmed());
    esd.IpAddr = StationText(address_->text().trimmed());
    esd.IpPort = port_->value();
    esd.aesKey = StationText(aesKey_->text());
    esd.kind = usb_->isChecked() ? station::kEsdKindUsb : station::kEsdKindTcp;
    esd.usbDevName = StationText(usbDevice_->currentText());
    esd.flgSDManager = sdManager_->isChecked();
    return esd;
}

void EsdSetEditor::moveTo(int index) {
    if (index < 0 || index >= rowCount()) {
        return;
    }
    // Leaving a row being edited stores it, as a table's cursor does.
    if (mode_ != Mode::Browse) {
        // Remembered by serial because post() rereads the list and rows can move: renaming B to Z,
        // then clicking C, still finds C. If the serial is gone, the cursor stays on current_.
        const std::string target = rows_[static_cast<std::size_t>(index)].EsdNo;
        post();
        const auto found = std::ranges::find(rows_, target, &station::TCommInfoRec::EsdNo);
        index = found != rows_.end() ? static_cast<int>(found - rows_.begin()) : current_;
    }
    current_ = index;
    setMode(Mode::Browse);
    grid_->selectRow(current_);
    showRow();
}

void EsdSetEditor::first() { moveTo(0); }
// At the first row prior() asks for -1, and at the last next() asks for rowCount(); moveTo ignores
// both.
void EsdSetEditor::prior() { moveTo(current_ - 1); }
void EsdSetEditor::next() { moveTo(current_ + 1); }
void EsdSetEditor::last() { moveTo(rowCount() - 1); }

// The blank row exists only in rows_ until post() stores it, and an edit in progress is posted
// first.
void EsdSetEditor::insert() {
    if (mode_ != Mode::Browse) {
        post();
    }
    rows_.emplace_back();
    current_ = rowCount() - 1;
    fillGrid();
    setMode(Mode::Insert);
    showRow();
    serial_->setFocus();
}

void EsdSetEditor::edit() {
    if (current_ >= 0 && mode_ == Mode::Browse) {
        setMode(Mode::Edit);
    }
}

void EsdSetEditor::remove() {
    if (mode_ == Mode::Insert) {
        cancel();
        return;
    }
    if (current_ < 0) {
        return;
    }
    // E.g. removing index 2 of three rows leaves two, and the cursor goes to min(2, 1) = 1;
    // removing the only row gives moveTo(-1), which does nothing, and reload already left current_
    // at -1.
    data_.RemoveEsd(rows_[static_cast<std::size_t>(current_)].EsdNo);
    const int keep = current_;
    reload();
    moveTo(std::min(keep, rowCount() - 1));
}

bool EsdSetEditor::post() {
    if (mode_ == Mode::Browse) {
        return false;
    }
    const station::TCommInfoRec typed = typedRow();
    const std::string stored = rows_[static_cast<std::size_t>(current_)].EsdNo;
    // An empty serial or a refused SaveEsd falls back to cancel(), which drops an inserted row or
    // shows the stored values again.
    if (typed.EsdNo.empty() || !data_.SaveEsd(typed)) {
        cancel();
        return false;
    }
    // A row whose serial was changed is the same ESD under its new serial.
    if (!stored.empty() && stored != typed.EsdNo) {
        // Removed only after the save succeeded, so a refused save leaves the old serial stored;
        // an inserted row has an empty stored serial and removes nothing.
        data_.RemoveEsd(stored);
    }
    rows_ = data_.ListEsd();
    const auto found = std::ranges::find(rows_, typed.EsdNo, &station::TCommInfoRec::EsdNo);
    // The new serial is looked up in the reread list; if it is absent the first row becomes
    // current, or none when the list is empty.
    current_ = found != rows_.end() ? static_cast<int>(found - rows_.begin()) : (rows_.empty() ? -1 : 0);
    setMode(Mode::Browse);
    fillGrid();
    showRow();
    return true;
}

void EsdSetEditor::cancel() {
    if (mode_ == Mode::Insert) {
        // insert() always appends, so the inserted row is the last one, and the cursor moves to
        // the new last row.
        rows_.pop_back();
        current_ = rows_.empty() ? -1 : rowCount() - 1;
        fillGrid();
    }
    // In Edit the typed values lived only in the widgets, so showRow puts back the stored ones.
    setMode(Mode::Browse);
    showRow();
}

void EsdSetEditor::setUsbDevices(const std::vector<std::string>& devices) {
    // The blocker keeps clear and addItem from emitting currentTextChanged, which would put the
    // row into Edit; the shown text is then set back.
    const QSignalBlocker quiet(usbDevice_);
    const QString shown = usbDevice_->currentText();
    usbDevice_->clear();
    for (const auto& device : devices) {
        usbDevice_->addItem(DisplayText(device));
    }
    usbDevice_->setCurrentText(shown);
}

std::vector<std::string> EsdSetEditor::usbDevices() const {
    std::vector<std::string> devices;
    for (int i = 0; i < usbDevice_->count(); ++i) {
        devices.push_back(StationText(usbDevice_->itemText(i)));
    }
    return devices;
}

}  // namespace seal::gui
