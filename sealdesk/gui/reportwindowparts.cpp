/*
 * Builds the widgets and layouts that the one-ESD range-search windows share.
 * NewReportSearchFields makes the ESD choice, the three search-type buttons and the Z and date
 * range fields. RangeForm puts those fields into labelled rows, TypeGroup stacks the type buttons
 * and runs a callback on each toggle, and LayOutSearchWindow arranges the whole window.
 * ShowChosenRange then finds the range widgets by object name and shows only those of the checked
 * type. The names given here ("edtFromZ", "lblFromZ" and the like) must therefore match the ones
 * ShowChosenRange asks for, and the form must already be in the window when it runs.
 */
#include "sealdesk/gui/reportwindowparts.h"

#include <QHBoxLayout>
#include <QMenu>

#include "common/locale.h"
#include "sealdesk/gui/displaytext.h"
#include "sealdesk/gui/esdselect.h"

namespace seal::gui {

// The buddy makes the label's mnemonic move focus to the field. The object name is what ShowNamed
// looks the label up by.
QLabel* NamedLabel(const char* name, const char* text, QWidget* buddy) {
    auto* label = new QLabel(text);
    label->setObjectName(name);
    label->setBuddy(buddy);
    return label;
}

QRadioButton* TypeChoice(const char* textName) { return new QRadioButton(DisplayText(Text(textName))); }

QSpinBox* ZField(const char* name) {
    auto* z = new QSpinBox;
    z->setObjectName(name);
    z->setRange(1, 9999);
    z->setValue(1);
    return z;
}

QDateEdit* DateField(const char* name) {
    // The starting day is the day the field is created, not the day a search runs.
    auto* date = new QDateEdit(QDate::currentDate());
    date->setObjectName(name);
    date->setCalendarPopup(true);
    date->setDisplayFormat("yyyy-MM-dd");
    return date;
}

QGroupBox* TypeGroup(const char* name, const char* title, std::initializer_list<QRadioButton*> types,
                     const std::function<void()>& onChange) {
    auto* group = new QGroupBox(title);
    group->setObjectName(name);
    auto* column = new QVBoxLayout(group);
    for (QRadioButton* type : types) {
        column->addWidget(type);
        // In a group of auto-exclusive radio buttons, toggled fires for both the button turned off
        // and the one turned on, so onChange runs twice for each switch of choice. The group is
        // the context, so the connections go away with it.
        QObject::connect(type, &QRadioButton::toggled, group, onChange);
    }
    return group;
}

QToolButton* PrintButton(const char* name, const char* text, const std::function<void()>& onPrint,
                         const std::function<void()>& onDesigner) {
    auto* button = new QToolButton;
    button->setObjectName(name);
    button->setText(text);
    // MenuButtonPopup splits the button: its main part emits clicked, which runs onPrint, and its
    // arrow opens the menu whose action runs onDesigner.
    button->setPopupMode(QToolButton::MenuButtonPopup);
    button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    auto* menu = new QMenu(button);
    QAction* designer = menu->addAction("Designer Report");
    designer->setObjectName("actDesignerReport");
    button->setMenu(menu);
    QObject::connect(button, &QToolButton::clicked, button, onPrint);
    QObject::connect(designer, &QAction::triggered, button, onDesigner);
    return button;
}

QVBoxLayout* ButtonColumn(std::initializer_list<QWidget*> buttons) {
    auto* column = new QVBoxLayout;
    for (QWidget* button : buttons) {
        // At least 110 pixels wide, so buttons with short captions still make a column of usable
        // width.
        button->setMinimumWidth(110);
        column->addWidget(button);
    }
    // The stretch keeps the buttons packed at the top when the column is taller than they need.
    column->addStretch();
    return column;
}

void ShowNamed(QWidget& window, std::initializer_list<std::pair<const char*, bool>> shown) {
    for (const auto& [name, visible] : shown) {
        // findChild searches every descendant, so each name must belong to exactly one widget of
        // the window. If two widgets share a name, only one of them is changed.
        window.findChild<QWidget*>(name)->setVisible(visible);
    }
}

ReportSearchFields NewReportSearchFields(const station::EsdList& esds) {
    // Designated initializers must follow the member order of ReportSearchFields, so a new member
    // goes in here at its declared place.
    ReportSearchFields fields{.select = NewEsdSelect(esds),
                              .all = TypeChoice("seRptSearchTypeAll"),
                              .zToZ = TypeChoice("seRptSearchTypeZ"),
                              .dateToDate = TypeChoice("seRptSearchTypeDate"),
                              .fromZ = ZField("edtFromZ"),
                              .toZ = ZField("edtToZ"),
                              .fromDate = DateField("edtFromDate"),
                              .toDate = DateField("edtToDate")};
    // All starts checked. ShowChosenRange at this state finds byZ and byDate both false and hides
    // every Z and date row.
    fields.all->setChecked(true);
    return fields;
}

QFormLayout* RangeForm(const ReportSearchFields& fields, QLayout* fromDateRow, QLayout* toDateRow) {
    auto* form = new QFormLayout;
    // These label names are the ones ShowChosenRange shows or hides together with their fields.
    form->addRow(NamedLabel("lblSelectEsd", "Select ESD", fields.select), fields.select);
    form->addRow(NamedLabel("lblFromZ", "From Z", fields.fromZ), fields.fromZ);
    form->addRow(NamedLabel("lblToZ", "To Z", fields.toZ), fields.toZ);
    // A caller's row layout, for example the date with an extra widget beside it, takes the
    // field's place. The label's buddy is still the date itself, so its mnemonic focuses the
    // field.
    const auto addDateRow = [form](const char* name, const char* text, QDateEdit* date, QLayout* row) {
        QLabel* label = NamedLabel(name, text, date);
        if (row != nullptr) {
            form->addRow(label, row);
        } else {
            form->addRow(label, date);
        }
    };
    addDateRow("lblFromDate", "From Date", fields.fromDate, fromDateRow);
    addDateRow("lblToDate", "To Date", fields.toDate, toDateRow);
    return form;
}

void ShowChosenRange(QWidget& window, const ReportSearchFields& fields) {
    // Example: with Z To Z checked, byZ is true and byDate false, so the four Z widgets show and
    // the four date widgets hide. With All checked, all eight hide.
    const bool byZ = fields.zToZ->isChecked();
    const bool byDate = fields.dateToDate->isChecked();
    ShowNamed(window, {{"edtFromZ", byZ}, {"edtToZ", byZ}, {"lblFromZ", byZ}, {"lblToZ", byZ}, {"edtFromDate", byDate},
                       {"edtToDate", byDate}, {"lblFromDate", byDate}, {"lblToDate", byDate}});
}

void LayOutSearchWindow(QWidget& window, QGroupBox* types, QLayout* range, QLayout* buttons, QWidget* progress,
                        QWidget* result) {
    // The range layout gets stretch 1, so extra width goes to it rather than to the type group or
    // the buttons. Below them, the result gets stretch 1 and takes the spare height, while the
    // progress bar keeps its own.
    auto* top = new QHBoxLayout;
    top->addWidget(types);
    top->addLayout(range, 1);
    top->addLayout(buttons);
    auto* layout = new QVBoxLayout(&window);
    layout->addLayout(top);
    layout->addWidget(progress);
    layout->addWidget(result, 1);
}

}  // namespace seal::gui
