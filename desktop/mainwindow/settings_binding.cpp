/*
 * Ties the settings table to the main window's controls. The constructor finds each row's controls
 * by object name, and Choice rows by the name plus each choice value. It then connects the signal
 * that suits each control kind, so edits go through store into values_. store emits changed only
 * when the field's value really moved. ShowAll and Edit push values the other way, into the
 * controls. Colour swatches open the colour dialog through an event filter. Values returns the
 * kept settings, with read-at-use lists taken from their current position.
 */
#include "mainwindow/settings_binding.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QLineEdit>
#include <QWidget>
#include <stdexcept>

#include "mainwindow/user_dialogs.h"

namespace quiltor::desktop {
namespace {

// The border colour is 0x00BBGGRR: red in the low byte.
int ColorValue(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }
// Undoes ColorValue; bits above the low 24 are dropped by the masks.
QColor ColorOf(int value) { return QColor(value & 0xff, (value >> 8) & 0xff, (value >> 16) & 0xff); }

// Matches each kind to the type that connectRow and show later cast to. So a found control never
// casts to null, and an editable list always has the line edit that connectRow connects.
bool Fits(ControlKind kind, QObject* control) {
    switch (kind) {
        case ControlKind::TypedField:
        case ControlKind::ShownText: return qobject_cast<QLineEdit*>(control);
        case ControlKind::List: return qobject_cast<QComboBox*>(control);
        case ControlKind::EditableList: {
            auto* box = qobject_cast<QComboBox*>(control);
            return box && box->lineEdit();
        }
        case ControlKind::Choice: return qobject_cast<QAction*>(control) || qobject_cast<QAbstractButton*>(control);
        case ControlKind::CheckItem: return qobject_cast<QAction*>(control) || qobject_cast<QAbstractButton*>(control);
        case ControlKind::ColorSwatch: return qobject_cast<QWidget*>(control);
        case ControlKind::None: break;
    }
    return false;
}

// A table row that names a missing control, or one of the wrong kind, is a fault of the program.
QObject* FindControl(QWidget* window, ControlKind kind, const QString& name) {
    // findChild searches all descendants of the window, not only its direct children.
    QObject* control = window->findChild<QObject*>(name);
    if (!control || !Fits(kind, control))
        throw std::logic_error("The main window has no fitting control named " + name.toStdString());
    return control;
}

void SetChecked(QObject* control, bool on) {
    if (auto* action = qobject_cast<QAction*>(control)) action->setChecked(on);
    else qobject_cast<QAbstractButton*>(control)->setChecked(on);
}

}  // namespace

SettingsBinding::SettingsBinding(QWidget* window, UserDialogs* dialogs)
    : QObject(window), window_(window), dialogs_(dialogs) {
    // Rows keep the order of SettingFields; fields with no control get no row.
    for (const SettingField& field : SettingFields()) {
        if (field.control == ControlKind::None) continue;
        Row row{&field, {}};
        if (field.control == ControlKind::Choice) {
            // A field named N with choices 1 and 2 looks up N1 and N2, so controls[i] always
            // belongs to choices[i].
            for (int value : field.choices)
                row.controls << FindControl(window, field.control, field.controlName + QString::number(value));
        } else {
            row.controls << FindControl(window, field.control, field.controlName);
        }
        rows_.push_back(row);
    }
    // Signals are connected only after every control is found, so a missing control throws before
    // anything is wired.
    for (const Row& row : rows_) connectRow(row);
}

void SettingsBinding::connectRow(const Row& row) {
    const SettingField& f = *row.field;
    QObject* control = row.controls.front();
    switch (f.control) {
        case ControlKind::TypedField: {
            auto* edit = qobject_cast<QLineEdit*>(control);
            // The row is captured by copy, because a reference into rows_ could be left dangling
            // when the vector grows.
            auto keep = [this, row, edit] { keepTyped(row, edit->text()); };
            // textChanged also fires on setText, so an every-change rule also runs when a value is
            // shown. Otherwise the rule runs only when editing finishes.
            if (RuleRunsOnEveryChange(f)) connect(edit, &QLineEdit::textChanged, this, keep);
            else connect(edit, &QLineEdit::editingFinished, this, keep);
            break;
        }
        case ControlKind::List:
            // activated fires only on a user's choice, not on setCurrentIndex, so showing a value
            // never stores it back.
            connect(qobject_cast<QComboBox*>(control), &QComboBox::activated, this, [this, row](int position) {
                const int value = ListValue(*row.field, position);
                store(row, [&](PlayerSettings& s) { SetIntegerValue(*row.field, s, value); });
            });
            break;
        case ControlKind::EditableList: {
            // The rule runs when the list's text is left or an entry is chosen.
            auto* box = qobject_cast<QComboBox*>(control);
            auto keep = [this, row, box] { keepTyped(row, box->currentText()); };
            connect(box->lineEdit(), &QLineEdit::editingFinished, this, keep);
            connect(box, &QComboBox::textActivated, this, keep);
            break;
        }
        case ControlKind::Choice:
            for (int i = 0; i < row.controls.size(); ++i) {
                // Each control captures its own choice value.
                const int value = f.choices[i];
                auto choose = [this, row, value] {
                    store(row, [&](PlayerSettings& s) { SetIntegerValue(*row.field, s, value); });
                };
                if (auto* action = qobject_cast<QAction*>(row.controls[i]))
                    connect(action, &QAction::triggered, this, choose);
                else
                    connect(qobject_cast<QAbstractButton*>(row.controls[i]), &QAbstractButton::clicked, this, choose);
            }
            break;
        case ControlKind::CheckItem: {
            auto keep = [this, row](bool on) {
                // toggled also fires when show sets the check, but store then finds the value
                // unchanged and emits nothing.
                store(row, [&](PlayerSettings& s) { s.*std::get<bool PlayerSettings::*>(row.field->member) = on; });
            };
            if (auto* action = qobject_cast<QAction*>(control)) connect(action, &QAction::toggled, this, keep);
            else connect(qobject_cast<QAbstractButton*>(control), &QAbstractButton::toggled, this, keep);
            break;
        }
        case ControlKind::ColorSwatch:
            control->installEventFilter(this);
            break;
        case ControlKind::ShownText:  // typing here does not change the setting
        case ControlKind::None:
            break;
    }
}

void SettingsBinding::show(const Row& row) {
    const SettingField& f = *row.field;
    QObject* control = row.controls.front();
    const QString text = QString::fromStdString(FieldText(f, values_));
    switch (f.control) {
        case ControlKind::TypedField:
            qobject_cast<QLineEdit*>(control)->setText(text);
            // A rule that runs on every change passes the shown value at once (a stored
            // PAUSE of 5000 shows and keeps 1000).
            if (RuleRunsOnEveryChange(f)) keepTyped(row, text);
            break;
        case ControlKind::ShownText:
            qobject_cast<QLineEdit*>(control)->setText(text);
            break;
        case ControlKind::List: {
            auto* box = qobject_cast<QComboBox*>(control);
            // ShownListPosition is also given the box's entry count.
            box->setCurrentIndex(ShownListPosition(f, IntegerValue(f, values_), box->count()));
            break;
        }
        case ControlKind::EditableList:
            qobject_cast<QComboBox*>(control)->setEditText(text);
            break;
        case ControlKind::Choice:
            SetChecked(row.controls[ShownChoice(f, IntegerValue(f, values_))], true);
            break;
        case ControlKind::CheckItem:
            SetChecked(control, values_.*std::get<bool PlayerSettings::*>(f.member));
            break;
        case ControlKind::ColorSwatch: {
            auto* swatch = qobject_cast<QWidget*>(control);
            QPalette palette = swatch->palette();
            palette.setColor(QPalette::Window, ColorOf(IntegerValue(f, values_)));
            swatch->setPalette(palette);
            break;
        }
        case ControlKind::None:
            break;
    }
}

void SettingsBinding::keepTyped(const Row& row, const QString& typed) {
    std::string kept;
    store(row, [&](PlayerSettings& s) { kept = KeepTyped(*row.field, s, typed.toStdString()); });
    const QString shown = QString::fromStdString(kept);
    // Returning when the rule kept the text as typed ends the textChanged round trip that the
    // setText below starts.
    if (shown == typed) return;
    // Shown again; a rule that runs on every change then runs once more and finds it kept.
    if (auto* box = qobject_cast<QComboBox*>(row.controls.front())) box->setEditText(shown);
    else qobject_cast<QLineEdit*>(row.controls.front())->setText(shown);
}

void SettingsBinding::store(const Row& row, const std::function<void(PlayerSettings&)>& change) {
    // The copy lets store compare only this row's field. Choosing the value already stored leaves
    // SameValue true, so no signal is sent.
    const PlayerSettings before = values_;
    change(values_);
    if (!SameValue(*row.field, before, values_)) emit changed(row.field->key);
}

void SettingsBinding::pickColor(const Row& row) {
    // The dialog opens at the last picked colour; a cancel returns nothing and changes nothing.
    const auto chosen = dialogs_->PickColor(window_, lastPickedColor_);
    if (!chosen) return;
    lastPickedColor_ = *chosen;
    store(row, [&](PlayerSettings& s) { SetIntegerValue(*row.field, s, ColorValue(*chosen)); });
    // A swatch has no signal of its own to redraw it, so the new colour is shown here.
    show(row);
}

bool SettingsBinding::eventFilter(QObject* watched, QEvent* event) {
    // Only presses on a swatch are taken, and they are consumed so the swatch does not also act on
    // them.
    if (event->type() == QEvent::MouseButtonPress)
        for (const Row& row : rows_)
            if (row.field->control == ControlKind::ColorSwatch && row.controls.front() == watched) {
                pickColor(row);
                return true;
            }
    return QObject::eventFilter(watched, event);
}

PlayerSettings SettingsBinding::Values() const {
    // Read-at-use lists are read from the combo box at each call and are not kept in values_, so
    // they never cause changed.
    PlayerSettings values = values_;
    for (const Row& row : rows_)
        if (row.field->readAtUse)
            SetIntegerValue(*row.field, values,
                            ListValue(*row.field, qobject_cast<QComboBox*>(row.controls.front())->currentIndex()));
    return values;
}

void SettingsBinding::ShowAll(const PlayerSettings& values) {
    // Replacing values_ emits nothing by itself; only every-change rules that alter a shown value
    // emit, through keepTyped.
    values_ = values;
    for (const Row& row : rows_) show(row);
}

void SettingsBinding::Edit(const std::function<void(PlayerSettings&)>& change) {
    // Only rows whose value moved are shown again. changed is then emitted for every moved field
    // in SettingFields, including fields with no control and so no row.
    const PlayerSettings before = values_;
    change(values_);
    for (const Row& row : rows_)
        if (!SameValue(*row.field, before, values_)) show(row);
    for (const SettingField& field : SettingFields())
        if (!SameValue(field, before, values_)) emit changed(field.key);
}

}  // namespace quiltor::desktop
