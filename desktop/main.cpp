// QuiltorVideoPlayer: the desktop program that keeps the file list and the table's
// settings and drives the table programs.

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QStyleFactory>
#include <QTimer>
#include <cstdio>
#include <exception>

#include "common/console_program.h"
#include "common/program_help.h"

#include "mainwindow/close_on_signals.h"
#include "mainwindow/main_window.h"
#include "mainwindow/user_dialogs.h"
#include "scenes/cut_folder.h"
#include "scenes/scene_map_window.h"
#include "settings/app_paths.h"

using namespace quiltor::desktop;

namespace {

// An error that reaches the event loop is shown with its text, and the loop goes on.
class GuardedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& error) {
            QMessageBox::critical(activeWindow(), "Quiltor Video Player", error.what());
        }
        return false;
    }
};

std::string HelpText() {
    quiltor::ProgramHelp help;
    help.program = "QuiltorVideoPlayer";
    help.usage = "Usage: QuiltorVideoPlayer [video...]\n";
    help.about = "The desktop program: keeps a list of videos, plays the chosen stretch of one as a table in "
                 "GridPresenter's window, saves tables as pictures and videos (singly and in batches), plays "
                 "the source with sound, and describes scenes in a catalogue with a map. It needs a display.";
    help.words = {
        {"video...", "files that join the list unless it holds them; other words join nothing and are named "
                     "on standard error", ""},
    };
    help.notes = {"Settings and the list live in QUILTOR_CONFIG_DIR when set, else in "
                  "$XDG_CONFIG_HOME/QuiltorVideoPlayer, else in ~/.config/QuiltorVideoPlayer. Help > Manual "
                  "opens QuiltorVideoPlayer.html beside the program."};
    help.examples = {"QuiltorVideoPlayer ~/Videos/night.mp4 ~/Videos/day.mp4"};
    return quiltor::LayOutHelp(help);
}

}  // namespace

int main(int argc, char** argv) {
    if (quiltor::AnswerStandardRequest(argc, argv, "QuiltorVideoPlayer", HelpText())) return 0;
    // Qt would abort without a display; say what is missing instead.
    if (!quiltor::HasDisplay()) {
        std::fprintf(stderr, "QuiltorVideoPlayer: %s\n", quiltor::NoDisplayReason("its windows").c_str());
        return 1;
    }
    PrepareWebEngine();
    GuardedApplication app(argc, argv);
    QApplication::setApplicationName("QuiltorVideoPlayer");
    if (QStyle* fusion = QStyleFactory::create("Fusion")) QApplication::setStyle(fusion);

    QtUserDialogs dialogs;
    MainWindowOptions options;
    options.programDirectory = QString::fromStdString(ProgramDirectory());
    options.configDirectory = QString::fromStdString(ConfigDirectory());
    for (const std::string& problem :
         MoveOldSettings(options.programDirectory.toStdString(), options.configDirectory.toStdString()))
        std::fprintf(stderr, "QuiltorVideoPlayer: %s\n", problem.c_str());
    if (const auto temporary = PrepareTemporaryFolder()) {
        options.temporaryFolder = QString::fromStdString(*temporary);
        // A program killed in a scenes save could not clean up after it; a running one
        // still holds its folder, which stays.
        for (const std::string& problem : RemoveLeftoverCutFolders(*temporary))
            std::fprintf(stderr, "QuiltorVideoPlayer: %s\n", problem.c_str());
    } else if (temporary.code() == quiltor::ErrorCode::Refused) {
        options.temporaryFolderRefusal = QString::fromStdString(temporary.message());
    } else {
        std::fprintf(stderr, "QuiltorVideoPlayer: %s\n", temporary.message().c_str());
    }
    options.dialogs = &dialogs;

    try {
        MainWindow window(options);
        // From here a termination signal closes the window as the user would, also while
        // the command line's files are probed.
        CloseOnTerminationSignals(&window);
        window.CreateSideWindows();
        // Videos named on the command line join the list unless it holds them already
        // (other words join nothing, so a mistyped option never sticks in the saved list);
        // the list keeps full paths, so a relative name is made absolute first.
        QStringList extra, refused;
        for (const QString& argument : app.arguments().mid(1)) {
            const QFileInfo file(argument);
            if (!file.isFile()) {
                refused << argument;
                std::fputs(quiltor::IgnoredWordLine("QuiltorVideoPlayer", argument.toLocal8Bit().constData(),
                                                    "not a file, not added to the list")
                               .c_str(),
                           stderr);
                continue;
            }
            const QString path = file.absoluteFilePath();
            if (!window.Files().Entries().contains(path) && !extra.contains(path)) extra << path;
        }
        if (!extra.isEmpty()) window.AddPaths(extra);
        // Probing them turns the event loop, and a signal taken meanwhile has closed the
        // window with its close steps before the application's loop could end it.
        if (ClosedByTerminationSignal()) return 0;
        window.show();
        // Said in the window too, once it is up: a user who started the program from a
        // launcher never sees standard error.
        if (!refused.isEmpty())
            QTimer::singleShot(0, &window, [&window, &dialogs, refused] {
                dialogs.ShowMessage(&window, "Quiltor Video Player",
                                    "Not added to the list, as no file has these names:\n" + refused.join("\n"));
            });
        return app.exec();
    } catch (const std::exception& error) {
        QMessageBox::critical(nullptr, "Quiltor Video Player", error.what());
        return 1;
    }
}
