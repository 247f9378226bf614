/*
 * Helpers shared by the console dialogs. They build named widgets parented to a dialog, give
 * dialogs a modal tool-window frame, show information boxes, and localize a finished form.
 * Localize walks the form's named children and replaces their captions with texts from the form's
 * section, keyed by object name. For this reason every widget must be created and named before
 * Localize is called.
 */
#include "sealapi/console/formkit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>

#include "sealapi/console/pluginhost.h"

namespace seal::console {

namespace {

// A tab's caption is its page's: the page's name + ".Caption".
void localizeTabs(QTabWidget* pages, const char* formName) {
    // A page with no object name keeps its current tab text.
    for (int i = 0; i < pages->count(); ++i) {
        const QString page = pages->widget(i)->objectName();
        if (!page.isEmpty()) {
            pages->setTabText(i, FormText(formName, page + QStringLiteral(".Caption"), pages->tabText(i)));
        }
    }
}

}  // namespace

void Localize(QWidget* form, const char* formName) {
    // The title comes from the key CaptionB, and the current title is the fallback when the key is
    // missing.
    form->setWindowTitle(FormText(formName, QStringLiteral("CaptionB"), form->windowTitle()));
    for (QWidget* child : form->findChildren<QWidget*>()) {
        const QString name = child->objectName();
        // Children with an empty name or Qt's internal "qt_" names are skipped.
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_"))) {
            continue;
        }
        const QString key = name + QStringLiteral(".Caption");
        // Push buttons and check boxes both match QAbstractButton here. Line edits and combo boxes
        // match no branch and keep their contents.
        if (auto* button = qobject_cast<QAbstractButton*>(child)) {
            button->setText(FormText(formName, key, button->text()));
        } else if (auto* label = qobject_cast<QLabel*>(child)) {
            label->setText(FormText(formName, key, label->text()));
        } else if (auto* group = qobject_cast<QGroupBox*>(child)) {
            group->setTitle(FormText(formName, key, group->title()));
        } else if (auto* pages = qobject_cast<QTabWidget*>(child)) {
            localizeTabs(pages, formName);
        }
    }
}

void PrepareToolDialog(QDialog* dialog, const QString& caption) {
    dialog->setWindowTitle(caption);
    // These flags replace the dialog's existing window flags rather than adding to them.
    dialog->setWindowFlags(Qt::Dialog | Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    dialog->setModal(true);
}

void ShowInfo(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Information, HostText("sInfoCap"), text, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("infoBox"));
    box.exec();
}

void ShowInfoText(QWidget* parent, const char* name) { ShowInfo(parent, HostText(name)); }

QLineEdit* AddField(QDialog* dialog, QFormLayout* form, const char* name, const char* label, const QString& value) {
    auto* edit = new QLineEdit(value, dialog);
    edit->setObjectName(QString::fromLatin1(name));
    auto* caption = new QLabel(QString::fromLatin1(label), dialog);
    // The label's name drops the first three characters of the edit's name; for example, "edtHost"
    // gives "lblHost".
    caption->setObjectName(QStringLiteral("lbl") + QString::fromLatin1(name).mid(3));
    form->addRow(caption, edit);
    return edit;
}

QPushButton* AddButton(QDialog* dialog, QLayout* layout, const char* name, const char* caption) {
    auto* button = new QPushButton(QString::fromLatin1(caption), dialog);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    layout->addWidget(button);
    return button;
}

// OK and Cancel under a form: OK runs the action (which closes when it wants to), Cancel closes.
std::vector<QPushButton*> AddButtonRow(QDialog* dialog, QVBoxLayout* layout, std::initializer_list<ButtonSpec> actions,
                                       ButtonSpec close) {
    auto* row = new QHBoxLayout;
    std::vector<QPushButton*> buttons;
    for (const ButtonSpec& action : actions) {
        buttons.push_back(AddButton(dialog, row, action.name, action.caption));
    }
    QPushButton* closing = AddButton(dialog, row, close.name, close.caption);
    // Only the closing button is connected here; the action buttons are returned unconnected for
    // the caller to wire up.
    QObject::connect(closing, &QPushButton::clicked, dialog, &QDialog::reject);
    layout->addLayout(row);
    return buttons;
}

void AddOkCancel(QDialog* dialog, QVBoxLayout* layout, const std::function<void()>& onOk) {
    // front() is the OK button, because it is the only action in the row.
    QObject::connect(AddButtonRow(dialog, layout, {{"btnOk", "OK"}}, {"btnCancel", "Cancel"}).front(),
                     &QPushButton::clicked, dialog, onOk);
}

QCheckBox* AddCheck(QDialog* dialog, QLayout* layout, const char* name, const char* caption, bool checked) {
    auto* box = new QCheckBox(QString::fromLatin1(caption), dialog);
    box->setObjectName(QString::fromLatin1(name));
    box->setChecked(checked);
    layout->addWidget(box);
    return box;
}

int NumberOrOne(const QString& text) {
    bool ok = false;
    // The text is trimmed and parsed in base 10. For example, " 42 " gives 42, "0" gives 0, and
    // "", "4x" or an overflowing number gives 1.
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? value : 1;
}

}  // namespace seal::console
