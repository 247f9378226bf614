/*
 * Builds a description of a window's caption and named children, passes it to LocalizeForm, and
 * writes the returned texts, hints and font back onto the widgets. partsOf picks the children and
 * gives each a pair of text getter and setter. defaultOf stores each built-in text as a dynamic
 * property on first use and reuses it on later passes. The parts vector and form.components are
 * filled in the same order, and the write-back loop pairs them by index.
 */
#include "sealdesk/gui/formcaptions.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QVariant>

#include <functional>
#include <vector>

#include "common/locale.h"
#include "sealdesk/gui/displaytext.h"

namespace seal::gui {
namespace {

// Dynamic property names: the first two hold the remembered built-in text and hint, and the third
// marks a widget as the root of a localised form for inOtherForm.
constexpr const char* kDefaultText = "sealDefaultText";
constexpr const char* kDefaultHint = "sealDefaultHint";
constexpr const char* kFormName = "sealFormName";

// One named part of a window: how to read and set its text and hint.
struct Part {
    QObject* object = nullptr;
    FormComponent::Kind kind = FormComponent::Kind::Control;
    std::function<QString()> text;
    std::function<void(const QString&)> setText;
    bool hasHint = false;
};

// Data controls are listed as DataControl but get no text getter or setter, so their content is
// never read or overwritten.
bool isDataControl(const QObject* object) {
    return qobject_cast<const QLineEdit*>(object) != nullptr || qobject_cast<const QComboBox*>(object) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(object) != nullptr ||
           qobject_cast<const QPlainTextEdit*>(object) != nullptr ||
           qobject_cast<const QTextEdit*>(object) != nullptr || qobject_cast<const QTableWidget*>(object) != nullptr;
}

QString hintOf(QObject* object) {
    if (auto* action = qobject_cast<QAction*>(object)) {
        return action->statusTip();
    }
    if (auto* widget = qobject_cast<QWidget*>(object)) {
        return widget->toolTip();
    }
    return {};
}

void setHint(QObject* object, const QString& hint) {
    if (auto* action = qobject_cast<QAction*>(object)) {
        action->setStatusTip(hint);
        // An action with an empty hint gets its text as tooltip, with mnemonic ampersands removed:
        // "&Exit" becomes "Exit".
        action->setToolTip(hint.isEmpty() ? action->text().remove('&') : hint);
    } else if (auto* widget = qobject_cast<QWidget*>(object)) {
        widget->setToolTip(hint);
    }
}

// True when the object sits inside another form within the window (a page
// window on a tab sheet): that form localises it under its own key.
bool inOtherForm(const QObject* object, const QWidget& window) {
    // The walk starts at the object itself, so a nested form's own root, which carries kFormName,
    // is skipped too. It stops before the window, whose own mark does not count.
    for (const QObject* owner = object; owner != nullptr && owner != &window; owner = owner->parent()) {
        if (owner->property(kFormName).isValid()) {
            return true;
        }
    }
    return false;
}

std::vector<Part> partsOf(QWidget& window) {
    std::vector<Part> parts;
    for (QObject* object : window.findChildren<QObject*>()) {
        // Names starting with "qt_" belong to Qt's internal children.
        if (object->objectName().isEmpty() || object->objectName().startsWith("qt_") || inOtherForm(object, window)) {
            continue;
        }
        Part part;
        part.object = object;
        // The order of checks matters: the last branch matches any QWidget, so the specific types
        // must come first. A tab page's parent is the tab widget's internal stack, so the
        // QTabWidget is its grandparent.
        if (isDataControl(object)) {
            part.kind = FormComponent::Kind::DataControl;
        } else if (auto* action = qobject_cast<QAction*>(object)) {
            part.kind = FormComponent::Kind::MenuItem;
            part.text = [action] { return action->text(); };
            part.setText = [action](const QString& text) { action->setText(text); };
            part.hasHint = true;
        } else if (auto* menu = qobject_cast<QMenu*>(object)) {
            part.kind = FormComponent::Kind::MenuItem;
            part.text = [menu] { return menu->title(); };
            part.setText = [menu](const QString& text) { menu->setTitle(text); };
        } else if (auto* label = qobject_cast<QLabel*>(object)) {
            part.text = [label] { return label->text(); };
            part.setText = [label](const QString& text) { label->setText(text); };
            part.hasHint = true;
        } else if (auto* button = qobject_cast<QAbstractButton*>(object)) {
            part.text = [button] { return button->text(); };
            part.setText = [button](const QString& text) { button->setText(text); };
            part.hasHint = true;
        } else if (auto* group = qobject_cast<QGroupBox*>(object)) {
            part.text = [group] { return group->title(); };
            part.setText = [group](const QString& text) { group->setTitle(text); };
        } else if (auto* page = qobject_cast<QWidget*>(object);
                   page != nullptr && qobject_cast<QTabWidget*>(page->parentWidget() != nullptr
                                                                    ? page->parentWidget()->parentWidget()
                                                                    : nullptr) != nullptr) {
            // A tab sheet: its caption is its tab's text.
            auto* tabs = qobject_cast<QTabWidget*>(page->parentWidget()->parentWidget());
            // indexOf is looked up on every call, so the tab stays correct if tabs are moved.
            part.text = [tabs, page] { return tabs->tabText(tabs->indexOf(page)); };
            part.setText = [tabs, page](const QString& text) { tabs->setTabText(tabs->indexOf(page), text); };
        } else {
            // Other objects, such as layouts and plain widgets, get no component at all.
            continue;
        }
        parts.push_back(std::move(part));
    }
    return parts;
}

// The built-in texts, remembered the first time a window is localised.
QString defaultOf(QObject* object, const char* property, const QString& current) {
    // A stored value wins over the current one, so a later pass ignores the localised text that an
    // earlier pass put on the widget.
    const QVariant stored = object->property(property);
    if (stored.isValid()) {
        return stored.toString();
    }
    object->setProperty(property, current);
    return current;
}

}  // namespace

void LocalizeWindow(QWidget& window, std::string_view formName, const std::string& home) {
    // The window is marked before partsOf runs. Its own children still count, because inOtherForm
    // stops at the window, but an outer window localised later will skip this one.
    window.setProperty(kFormName, QString::fromUtf8(formName.data(), static_cast<qsizetype>(formName.size())));
    std::vector<Part> parts = partsOf(window);
    FormDescription form;
    form.caption = defaultOf(&window, kDefaultText, window.windowTitle()).toStdString();
    for (Part& part : parts) {
        FormComponent component;
        component.name = part.object->objectName().toStdString();
        component.kind = part.kind;
        if (part.text) {
            component.text = defaultOf(part.object, kDefaultText, part.text()).toStdString();
        }
        if (part.hasHint) {
            component.hint = defaultOf(part.object, kDefaultHint, hintOf(part.object)).toStdString();
        }
        // QMenu is a QWidget, so menus take this branch and not the action branch.
        if (auto* widget = qobject_cast<QWidget*>(part.object)) {
            component.enabled = widget->isEnabled();
            component.visible = !widget->isHidden();
        } else if (auto* action = qobject_cast<QAction*>(part.object)) {
            component.enabled = action->isEnabled();
            component.visible = action->isVisible();
        }
        form.components.push_back(std::move(component));
    }

    // The loop below pairs form.components with parts by index, so the components must keep their
    // count and order through this call.
    LocalizeForm(form, formName, home);

    if (!form.caption.empty()) {
        window.setWindowTitle(DisplayText(form.caption));
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // An empty localised text leaves the widget's current text as it is. Hints, by contrast,
        // are always written, so an empty hint clears a widget's tooltip.
        if (parts[i].setText && !form.components[i].text.empty()) {
            parts[i].setText(DisplayText(form.components[i].text));
        }
        if (parts[i].hasHint) {
            setHint(parts[i].object, DisplayText(form.components[i].hint));
        }
    }
    if (form.font) {
        QFont font(QString::fromStdString(form.font->name));
        // A size of zero or less falls back to 8 points.
        font.setPointSize(form.font->size > 0 ? form.font->size : 8);
        window.setFont(font);
    }
    window.update();
}

}  // namespace seal::gui
