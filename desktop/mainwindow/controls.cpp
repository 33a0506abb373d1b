/*
 * Creates named widgets and actions with the given parent or owner. The object names are what
 * tests and lookups use to find them.
 */
#include "mainwindow/controls.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace quiltor::desktop {

QComboBox* MakeList(QWidget* parent, const QString& name, const QStringList& items, bool editable) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->addItems(items);
    box->setEditable(editable);
    // Text typed into an editable list stays in its edit field and never becomes a new entry.
    if (editable) box->setInsertPolicy(QComboBox::NoInsert);
    return box;
}

QLineEdit* MakeField(QWidget* parent, const QString& name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    return edit;
}

QAction* MakeAction(QObject* owner, const QString& text, const QString& name) {
    auto* action = new QAction(text, owner);
    action->setObjectName(name);
    return action;
}

QPushButton* MakeCommandButton(QWidget* parent, QAction* action, const QString& caption, const QString& name) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    // The button copies the action's enabled state now, and the enabledChanged connection below
    // keeps it in step after that.
    button->setEnabled(action->isEnabled());
    // A click triggers the action, so the button and every other view of that action run the same
    // command.
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
    QObject::connect(action, &QAction::enabledChanged, button, &QWidget::setEnabled);
    return button;
}

QStringList Numbers(int from, int to) {
    QStringList items;
    // When from is greater than to, the list is empty. For example, Numbers(1, 3) gives "1", "2",
    // "3".
    for (int i = from; i <= to; ++i) items << QString::number(i);
    return items;
}

}  // namespace quiltor::desktop
