#pragma once
// TForm4, "Scenes list": the grid of scenes, the fields panel that edits the current
// one, and the buttons "Save", "Clear list", "Delete scene" and "Map". The table and
// its operations live in SceneTable; the save runs in a SceneSaveJob.

#include <QMainWindow>
#include <QPointer>
#include <functional>

#include "scenes/scene_receiver.h"
#include "scenes/scene_save.h"
#include "scenes/scene_table.h"
#include "settings/player_settings.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QTableWidget;
class QWidget;

namespace quiltor::desktop {

class SaveProgressWindow;
class UserDialogs;

struct ScenesContext {
    std::function<PlayerSettings()> settings;  // as they stand when used
    QString temporaryFolder;                   // the private folder; the cuts go inside
    UserDialogs* dialogs = nullptr;            // not owned
    int parallelCuts = 0;                      // 0: one per core
};

class ScenesListWindow : public QMainWindow, public SceneReceiver {
    Q_OBJECT
public:
    ScenesListWindow(const ScenesContext& context, QWidget* owner);
    // The window that shows a save's progress and offers "Abort".
    void SetProgressWindow(SaveProgressWindow* progress);

    const SceneTable& Table() const { return table_; }

    void NewScene(const QString& file, const QString& position, const QString& duration) override;
    void ShowList() override;
    // Add scene, as the player's "New scene" runs it first.
    void AddScene();
    // A pick from the map: into the current row's Latitude and Longitude.
    void SetCoordinates(const QString& latitude, const QString& longitude);
    // A field's text as typed by the user; column 1 to 13.
    void EditField(int column, const QString& text);

    void Save();
    bool SaveRunning() const { return job_ && job_->Running(); }

signals:
    void MapRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeFields();
    QWidget* makeButtons();
    void showTable();   // the grid, the fields and the lists from the table
    void showRow(int row);
    void rowClicked(int row);
    void saveEnded(const QString& message);

    ScenesContext context_;
    SaveProgressWindow* progress_ = nullptr;
    SceneTable table_;
    bool showing_ = false;  // the window itself is writing into the controls
    QPointer<SceneSaveJob> job_;

    QTableWidget* grid_ = nullptr;
    std::array<QWidget*, kSceneColumns> fields_{};  // by column
    QComboBox* priority_ = nullptr;
    QPlainTextEdit* description_ = nullptr;
};

// Whether a save of `rows` may write at `path`: never into a scene's own video or a
// folder (a message says why); asks "Rewrite data?" when a file is there. Nothing is
// removed: the new file replaces the old one only when the save ends.
bool MaySaveAt(UserDialogs& dialogs, QWidget* parent, const QString& path, const std::vector<SceneRow>& rows);

}  // namespace quiltor::desktop
