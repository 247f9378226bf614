#pragma once

// What the windows that search the record tree or read a report share: the
// labelled range fields, the group of search types, the print button with its
// "Designer Report" entry, the column of buttons, the fields shown only for
// the chosen type and the search window's layout.

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <initializer_list>
#include <utility>

#include "sealdesk/device/esdentry.h"

namespace seal::gui {

QLabel* NamedLabel(const char* name, const char* text, QWidget* buddy);

// A search type captioned by a message text of the language (textName), not
// by the window's own section: the same choices read alike in every window.
QRadioButton* TypeChoice(const char* textName);

// A Z number, 1 to 9999, starting at 1.
QSpinBox* ZField(const char* name);

// A day, starting today, with its calendar.
QDateEdit* DateField(const char* name);

// The types one under the other; onChange runs when another one is chosen.
QGroupBox* TypeGroup(const char* name, const char* title, std::initializer_list<QRadioButton*> types,
                     const std::function<void()>& onChange);

// A button that prints, whose pop-up menu holds "Designer Report" (actDesignerReport).
QToolButton* PrintButton(const char* name, const char* text, const std::function<void()>& onPrint,
                         const std::function<void()>& onDesigner);

// The buttons one under the other, none narrower than its caption.
QVBoxLayout* ButtonColumn(std::initializer_list<QWidget*> buttons);

// Shows or hides the window's children of these names.
void ShowNamed(QWidget& window, std::initializer_list<std::pair<const char*, bool>> shown);

// What every window that searches one ESD by range starts from: "Select ESD",
// the search types All (chosen), Z To Z and Date To Date, and the Z and date
// ranges. The window owns the widgets once they are in its layout.
struct ReportSearchFields {
    QComboBox* select;
    QRadioButton* all;
    QRadioButton* zToZ;
    QRadioButton* dateToDate;
    QSpinBox* fromZ;
    QSpinBox* toZ;
    QDateEdit* fromDate;
    QDateEdit* toDate;
};

ReportSearchFields NewReportSearchFields(const station::EsdList& esds);

// "Select ESD", "From Z", "To Z", "From Date" and "To Date" as labelled rows; a
// date row holds fromDateRow / toDateRow instead of the date field alone when
// given (the field must be in it). A window adds its own rows after these.
QFormLayout* RangeForm(const ReportSearchFields& fields, QLayout* fromDateRow = nullptr, QLayout* toDateRow = nullptr);

// The Z fields shown only for Z To Z, the date fields only for Date To Date.
void ShowChosenRange(QWidget& window, const ReportSearchFields& fields);

// A search window laid out: the search types, the range fields and the buttons
// side by side over the progress bar and the result, which takes the room left.
void LayOutSearchWindow(QWidget& window, QGroupBox* types, QLayout* range, QLayout* buttons, QWidget* progress,
                        QWidget* result);

}  // namespace seal::gui
