#pragma once
// PlayerSettings shown in the main window's controls. Each row of the settings table
// (settings/settings_fields.h) finds its control by object name; how the value is shown,
// which signal reads it back and which rule a typed text passes all come from the row.

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <vector>

#include "settings/player_settings.h"
#include "settings/settings_fields.h"

class QWidget;

namespace quiltor::desktop {

class UserDialogs;

class SettingsBinding : public QObject {
    Q_OBJECT
public:
    // Every control named by the table must exist under `window` (std::logic_error if not).
    SettingsBinding(QWidget* window, UserDialogs* dialogs);

    // The record, with the rows read at use (end action, picture format) taken from their lists.
    PlayerSettings Values() const;
    // Takes a whole record (a loaded file) and shows every row.
    void ShowAll(const PlayerSettings& values);
    // Changes the record in code (presets, "Default values", "Select"); the changed rows are shown.
    void Edit(const std::function<void(PlayerSettings&)>& change);

signals:
    // A setting took a new value ("ROTATE" tells the player window to lay itself out again).
    void changed(const QString& key);

private:
    struct Row {
        const SettingField* field;
        QList<QObject*> controls;  // one, or one per value of a choice
    };

    void connectRow(const Row& row);
    void show(const Row& row);
    void keepTyped(const Row& row, const QString& typed);
    void store(const Row& row, const std::function<void(PlayerSettings&)>& change);
    void pickColor(const Row& row);
    bool eventFilter(QObject* watched, QEvent* event) override;

    QWidget* window_;
    UserDialogs* dialogs_;
    PlayerSettings values_;
    std::vector<Row> rows_;
    QColor lastPickedColor_ = Qt::black;  // the colour dialog opens on its own last choice
};

}  // namespace quiltor::desktop
