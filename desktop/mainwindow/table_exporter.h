#pragma once
// The main window's save and batch commands: the dialogs they ask, the scripts they
// write into the private temporary folder, and the tools they start and forget.

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "mainwindow/table_export.h"
#include "settings/player_settings.h"

class QWidget;

namespace quiltor::desktop {

class ProcessStarter;
class UserDialogs;

// What the window holds at the moment of a command.
struct ExportContext {
    PlayerSettings settings;
    ExportArea area;
    QString currentFile;          // the list's current entry, empty when none
    QStringList entries;          // the whole list, in list order
    std::vector<int> selected;    // the selected entries' positions
    bool presentationOpen = false;  // a table is open in GridPresenter
    FrameSize source;             // the current file's size, 0 x 0 while unknown
};

class TableExporter {
public:
    // Asks GridPresenter to save the table it shows, and marks the table paused.
    using PresentationSaver = std::function<void(const QString& path)>;

    TableExporter(QString programDirectory, QString temporaryFolder, UserDialogs* dialogs,
                  ProcessStarter* starter, QWidget* parent);

    void SaveVideo(const ExportContext& context);
    void SavePicture(const ExportContext& context, const PresentationSaver& savePresentation);
    // The four "Make quiltor …" commands.
    void Batch(BatchKind kind, bool allFiles, const ExportContext& context);

    // Offered by the next batch's folder dialog; the user's last choice, kept for the run.
    const QString& ResultDirectory() const { return resultDirectory_; }
    QString ScriptPath(BatchKind kind) const;
    QString LogPath(BatchKind kind) const;

private:
    // True when the name may be written: not the table's own video, and new or agreed
    // to be replaced.
    bool MayWrite(const QString& path, const QString& input);
    // True, after saying why, when the table is beyond the tools' size limit.
    bool RefuseTooLarge(const ExportContext& context);

    QString programDirectory_;
    QString temporaryFolder_;
    UserDialogs* dialogs_;
    ProcessStarter* starter_;
    QWidget* parent_;
    QString resultDirectory_;
};

}  // namespace quiltor::desktop
