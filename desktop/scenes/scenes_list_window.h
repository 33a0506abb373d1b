#pragma once
// TForm4, "Scenes list": the grid of scenes, the fields panel that edits the current
// one, and the commands "Open", "Save", "Verify", "Report", "Play cut", "Delete scene",
// "Clear list" and "Map", each one action shared by its button and its menu entry. The
// table and its operations live in SceneTable; the save runs in a SceneSaveJob; the
// catalogue is read by CatalogueFile, checked and reported aside from the window's
// thread, so the window keeps painting.

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <map>
#include <optional>

#include "scenes/cut_evidence.h"
#include "scenes/cut_folder.h"
#include "scenes/scene_receiver.h"
#include "scenes/scene_save.h"
#include "scenes/scene_table.h"
#include "settings/player_settings.h"

class QAction;
class QComboBox;
class QLabel;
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
    // Plays a video file from its start in the source player; empty: nothing plays.
    std::function<void(const QString& path)> play = nullptr;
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

    // Fills the list from a catalogue file, after asking when it holds scenes.
    void Open();
    void Save();
    bool SaveRunning() const { return job_ && job_->Running(); }
    // Plays the current scene's stored cut: written into the private temporary folder
    // and opened there by the source player.
    void PlayCut();
    // Checks every stored cut of the catalogue against its SHA-256; each row shows its verdict.
    void Verify();
    // Writes the catalogue's report, an HTML page and a CSV file, beside it.
    void Report();
    // A check or a report is being made.
    bool Busy() const { return busy_; }
    // The catalogue the list was read from or last saved into; empty when none.
    QString CataloguePath() const { return catalogue_ ? catalogue_->path : QString(); }

signals:
    void MapRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Catalogue {
        QString path;
        std::string identity;  // the file's when read or saved: a file put in its place is not it
    };

    void makeActions();
    QWidget* makeFields();
    QWidget* makeButtons();
    void makeMenus();
    void updateActions();
    // The catalogue's path when it is still the file the list came from; else a message
    // says why not and the answer is empty.
    std::string catalogueInPlace(const QString& command);
    // Runs `work` on a thread of its own, then `done` with its answer on the window's.
    template <typename Answer>
    void runAside(std::function<Answer()> work, std::function<void(Answer&)> done);
    void showTable();   // the grid, the fields and the lists from the table
    void showRow(int row);
    void rowClicked(int row);
    void saveEnded(SaveEnd end, const QString& message, int saved);

    ScenesContext context_;
    SaveProgressWindow* progress_ = nullptr;
    SceneTable table_;
    bool showing_ = false;  // the window itself is writing into the controls
    QPointer<SceneSaveJob> job_;
    QString savePath_;  // the file the running save writes
    std::optional<Catalogue> catalogue_;
    std::map<long long, CutVerdict> verdicts_;  // by record, from the last Verify
    std::optional<CutFolder> playFolder_;       // the cut being played
    bool busy_ = false;

    QAction* openAction_ = nullptr;
    QAction* saveAction_ = nullptr;
    QAction* verifyAction_ = nullptr;
    QAction* reportAction_ = nullptr;
    QAction* playCutAction_ = nullptr;
    QAction* deleteAction_ = nullptr;
    QAction* clearAction_ = nullptr;
    QAction* mapAction_ = nullptr;
    QLabel* catalogueLabel_ = nullptr;

    QTableWidget* grid_ = nullptr;
    std::array<QWidget*, kSceneColumns> fields_{};  // by column
    QComboBox* priority_ = nullptr;
    QPlainTextEdit* description_ = nullptr;
};

// A width at which a coordinate field shows any coordinate with all its digits.
int CoordinateFieldWidth(const QWidget& field);

// Whether a save of `rows` may write at `path`: never into a scene's own video or a
// folder (a message says why); asks "Rewrite data?" when a file is there. Nothing is
// removed: the new file replaces the old one only when the save ends.
bool MaySaveAt(UserDialogs& dialogs, QWidget* parent, const QString& path, const std::vector<SceneRow>& rows);

}  // namespace quiltor::desktop
