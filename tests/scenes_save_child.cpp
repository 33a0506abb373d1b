// A program that saves a scenes list the way the window does, to be killed in the
// middle by a test: the scenes cut one second each from positions 0, 1, 2, ...
//   scenes_save_child DATABASE TEMPORARY_FOLDER FFMPEG VIDEO SCENES
// It prints "row N" as record N is inserted (from 2) and "ended: MESSAGE" at the end.

#include <QApplication>
#include <QProgressBar>
#include <cstdio>

#include "scenes/save_progress_window.h"
#include "scenes/scenes_list_window.h"
#include "support/scripted_dialogs.h"

using namespace quiltor::desktop;

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fputs("usage: scenes_save_child DATABASE TEMPORARY_FOLDER FFMPEG VIDEO SCENES\n", stderr);
        return 2;
    }
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    quiltor::testing::ScriptedDialogs dialogs;
    PlayerSettings settings;
    settings.ffmpegPath = args[3].toStdString();
    ScenesContext context{[&] { return settings; }, args[2], &dialogs, 0};
    QWidget owner;
    ScenesListWindow window(context, &owner);
    SaveProgressWindow progress(&owner);
    window.SetProgressWindow(&progress);
    for (int i = 0; i < args[5].toInt(); ++i) window.NewScene(args[4], QString::number(i), "1");

    // The bar shows the last row inserted; it starts at 1, so "row 2" is the first line.
    QObject::connect(progress.Bar(), &QProgressBar::valueChanged, [](int row) {
        std::printf("row %d\n", row);
        std::fflush(stdout);
    });
    dialogs.saves = {{args[1]}};
    dialogs.answers = {true};  // "Rewrite data?"
    window.Save();
    while (window.SaveRunning()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    std::printf("ended: %s\n", qPrintable(dialogs.messages.join("\n")));
    return 0;
}
