#pragma once
// Small makers for the named controls of the main window's pages.

#include <QString>
#include <QStringList>

class QAction;
class QComboBox;
class QLineEdit;
class QObject;
class QPushButton;
class QWidget;

namespace quiltor::desktop {

// A drop-down list; an editable one keeps typed text out of its entries.
QComboBox* MakeList(QWidget* parent, const QString& name, const QStringList& items, bool editable = false);
QLineEdit* MakeField(QWidget* parent, const QString& name);
// A command made once, named so that tests and the settings binding find it.
QAction* MakeAction(QObject* owner, const QString& text, const QString& name);
// A push button that keeps its own caption and triggers `action`, following its enabled state.
QPushButton* MakeCommandButton(QWidget* parent, QAction* action, const QString& caption, const QString& name);
// "from" .. "to" as texts.
QStringList Numbers(int from, int to);

}  // namespace quiltor::desktop
