#pragma once

// The list editor of table EsdSet on the ESD Settings page: a grid of the
// ESDs (serial, address, port), a navigator (first, prior, next, last,
// insert, delete, edit, post, cancel) and the fields of the current row. The
// fields edit the row directly, as typed: changing one puts the row in edit
// mode, and the row is stored when it is posted (moving to another row posts
// it too). The AES key field never shows the key.

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "sealdesk/core/dm.h"

namespace seal::gui {

class EsdSetEditor final : public QWidget {
    Q_OBJECT

public:
    enum class Mode { Browse, Edit, Insert };

    explicit EsdSetEditor(station::TDataMod& stationData, QWidget* parent = nullptr);

    // The rows as stored, the first one current.
    void reload();
    // The column captions of the grid (the database's column labels).
    void recaption();

    void first();
    void prior();
    void next();
    void last();
    void insert();
    void remove();
    void edit();
    // Stores the row being edited or inserted. An empty serial stores
    // nothing and cancels the change. True when a row was stored.
    bool post();
    void cancel();

    Mode mode() const { return mode_; }
    int currentIndex() const { return current_; }
    int rowCount() const { return static_cast<int>(rows_.size()); }
    // The current row as its fields show it, saved or not.
    station::TCommInfoRec typedRow() const;
    // New items for "Select USB Device"; the text shown stays.
    void setUsbDevices(const std::vector<std::string>& devices);
    std::vector<std::string> usbDevices() const;

signals:
    void modeChanged(Mode mode);

private:
    QPushButton* navigatorButton(const char* name, const QString& text, const std::function<void()>& action);
    void moveTo(int index);
    void showRow();
    void fillGrid();
    void fieldEdited();
    void setMode(Mode mode);

    station::TDataMod& data_;
    station::EsdList rows_;
    int current_ = -1;
    Mode mode_ = Mode::Browse;
    bool showing_ = false;  // fields being filled from a row, not typed

    QTableWidget* grid_;
    QLineEdit* serial_;
    QLineEdit* address_;
    QSpinBox* port_;
    QLineEdit* aesKey_;
    QRadioButton* tcp_;
    QRadioButton* usb_;
    QComboBox* usbDevice_;
    QCheckBox* sdManager_;
    std::vector<QPushButton*> navigator_;
};

}  // namespace seal::gui
