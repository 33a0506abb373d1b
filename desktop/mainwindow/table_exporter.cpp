/*
 * Runs the user-facing steps of a table export: dialogs for names and folders, checks before
 * writing, then detached runs of GridRenderer, GridSnapper or /bin/sh. Each method takes an
 * ExportContext snapshot. MayWrite and RefuseTooLarge return false or true after telling the user,
 * so a save stops without further messages. Batch remembers the last result folder in
 * resultDirectory_ for the next folder dialog.
 */
#include "mainwindow/table_exporter.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "common/file_identity.h"
#include "common/safe_file.h"
#include "mainwindow/logic/process_starter.h"
#include "mainwindow/logic/table_size.h"
#include "mainwindow/user_dialogs.h"

namespace quiltor::desktop {
namespace {

constexpr const char* kCaption = "Quiltor Video Player";

// Converts each text with toStdString, that is as UTF-8.
std::vector<std::string> ToStd(const QStringList& texts) {
    std::vector<std::string> out;
    for (const auto& t : texts) out.push_back(t.toStdString());
    return out;
}

}  // namespace

// Until a folder is chosen, the batch result dialog opens on the program's own folder.
TableExporter::TableExporter(QString programDirectory, QString temporaryFolder, UserDialogs* dialogs,
                             ProcessStarter* starter, QWidget* parent)
    : programDirectory_(std::move(programDirectory)),
      temporaryFolder_(std::move(temporaryFolder)),
      dialogs_(dialogs),
      starter_(starter),
      parent_(parent),
      resultDirectory_(programDirectory_) {}

QString TableExporter::ScriptPath(BatchKind kind) const {
    return temporaryFolder_ + "/" + BatchTool(kind) + ".sh";
}
QString TableExporter::LogPath(BatchKind kind) const {
    return temporaryFolder_ + "/" + BatchTool(kind) + ".log";
}

// The comparison uses the file system's encoding of both names, so two spellings of one file are
// caught. Writing over the source video is refused outright.
bool TableExporter::MayWrite(const QString& path, const QString& input) {
    if (SameFile(QFile::encodeName(path).toStdString(), QFile::encodeName(input).toStdString())) {
        dialogs_->ShowMessage(parent_, kCaption,
                              QString("\"%1\" is the video the table is made of; choose another name.").arg(path));
        return false;
    }
    // The tools write under a temporary name and put it in place once complete, so the
    // older file stays until then: a failed or cancelled save keeps it.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) return true;
    return dialogs_->Ask(parent_, "File exists", "Rewrite data?");
}

// Returns true after showing the reason when the table is too large for the source.
bool TableExporter::RefuseTooLarge(const ExportContext& c) {
    // The tool started and forgotten would refuse it where nobody reads its message.
    const auto why = WhyTableTooLarge(c.settings, c.source);
    if (why) dialogs_->ShowMessage(parent_, kCaption, QString::fromStdString(*why));
    return why.has_value();
}

void TableExporter::SaveVideo(const ExportContext& c) {
    // Returns silently when the list is empty or no file is current.
    if (c.entries.isEmpty() || c.currentFile.isEmpty()) return;
    if (RefuseTooLarge(c)) return;
    const QString output = dialogs_->SaveFile(parent_, "Save video", QString(), nullptr);
    // The check runs on the name the user typed, since video names get no extension.
    if (output.isEmpty() || !MayWrite(output, c.currentFile)) return;
    starter_->StartDetached((programDirectory_ + "/GridRenderer").toStdString(),
                            SaveVideoArguments(c.settings, c.area, c.currentFile.toStdString(), output.toStdString()));
}

void TableExporter::SavePicture(const ExportContext& c, const PresentationSaver& savePresentation) {
    // An open presentation is saved from memory, so it needs no current file and no size check.
    if (!c.presentationOpen && (c.entries.isEmpty() || c.currentFile.isEmpty())) return;
    if (!c.presentationOpen && RefuseTooLarge(c)) return;  // an open table was checked when it opened
    int filter = 0;
    const QString chosen = dialogs_->SaveFile(parent_, "Save picture", kPictureFilters, &filter);
    if (chosen.isEmpty()) return;
    const QString output = QString::fromStdString(
        PictureSaveName(chosen.toStdString(), static_cast<PictureFilter>(std::clamp(filter, 0, 3))));
    // The check runs on the name after an extension is added, because that is the file written.
    if (!MayWrite(output, c.currentFile)) return;
    if (c.presentationOpen) {
        savePresentation(output);
        return;
    }
    starter_->StartDetached((programDirectory_ + "/GridSnapper").toStdString(),
                            SavePictureArguments(c.settings, c.area, c.currentFile.toStdString(), output.toStdString()));
}

// An empty list is reported, unlike the single saves, which return silently.
void TableExporter::Batch(BatchKind kind, bool allFiles, const ExportContext& c) {
    if (c.entries.isEmpty()) {
        dialogs_->ShowMessage(parent_, kCaption, "No files in list");
        return;
    }
    const QString folder = dialogs_->ChooseFolder(parent_, "Select directory for result", resultDirectory_);
    if (folder.isEmpty()) return;
    // The chosen folder is kept even if the script cannot be written below.
    resultDirectory_ = folder;
    if (temporaryFolder_.isEmpty()) {
        dialogs_->ShowMessage(parent_, kCaption,
                              "No batch script was written: the private temporary folder could not be used.");
        return;
    }
    const BatchScriptText script =
        BatchScript(kind, c.settings, c.area, programDirectory_.toStdString(),
                    BatchEntries(ToStd(c.entries), c.selected, allFiles), ToStd(c.entries),
                    resultDirectory_.toStdString());
    const QString scriptPath = ScriptPath(kind);
    PendingFileOptions privateScript;
    // Mode 0600 leaves the script readable and writable by its owner only.
    privateScript.mode = 0600;
    // On failure the result's message is shown and nothing is started.
    if (const auto written = WriteFileAtomically(scriptPath.toStdString(), script.script, privateScript); !written) {
        dialogs_->ShowMessage(parent_, kCaption, QString::fromStdString(written.message()));
        return;
    }
    // -v echoes each line into the log before the tool's own messages, so the log tells
    // which file a message belongs to; a failing line does not stop the rest.
    starter_->StartDetached("/bin/sh", {"-v", scriptPath.toStdString()}, LogPath(kind).toStdString());
    // The left-out count is reported after the batch has started with the remaining lines.
    if (script.leftOut > 0) dialogs_->ShowMessage(parent_, kCaption, QString::fromStdString(LeftOutMessage(script.leftOut)));
}

}  // namespace quiltor::desktop
