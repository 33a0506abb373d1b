// The player window offscreen against the real PixelPump and ffmpeg: a frame-coded
// video opened at a start time shows that frame, the steps show their neighbours, the
// settings turn the picture, marks cut real files of their length, pictures and
// rectangles are written, and closing ends the link's PixelPump.

#include <signal.h>

#include <QtTest>
#include <QtWidgets>
#include <cerrno>
#include <optional>

#include "frame_video.h"
#include "ipc/pixel_pump_client.h"
#include "mainwindow/main_window.h"
#include "player/picture_widgets.h"
#include "player/player_exports.h"
#include "player/player_window.h"
#include "scenes/scene_receiver.h"
#include "process.h"
#include "qt_test_main.h"
#include "scripted_dialogs.h"

using namespace quiltor::desktop;
using namespace quiltor::testing;

namespace {

// Records what the window passes on for scenes: each NewScene call adds one
// "file|position|duration" entry, and both NewScene and ShowList raise `shown`, so a test can tell
// whether the list was also asked for.
class FakeScenes : public SceneReceiver {
public:
    QStringList added;
    int shown = 0;
    void NewScene(const QString& file, const QString& position, const QString& duration) override {
        added << file + "|" + position + "|" + duration;
        ++shown;
    }
    void ShowList() override { ++shown; }
};

// The directory that holds PixelPump; the window gets it as programDirectory and starts the pump
// from there.
QString BinDir() { return QFileInfo(QString::fromStdString(ProgramPath("PixelPump"))).absolutePath(); }

// The frame number the middle of the left half codes (clear of the marked bands).
int ShownFrame(const QImage& picture) {
    // A picture too narrow to sample returns -2, which none of the frame numbers these tests
    // expect can equal, so a check fails instead of reading outside the image.
    if (picture.width() < 4) return -2;
    // The sample point is a quarter across and a third down; for 64 x 48 that is pixel (16, 16).
    const QRgb p = picture.pixel(picture.width() / 4, picture.height() / 3);
    // The channels are passed in blue, green, red order, as OpenCV keeps them in a Vec3b.
    return DecodeFrameColour(cv::Vec3b(qBlue(p), qGreen(p), qRed(p)));
}

// QTest takes (0, 0) for "the middle", so the press at the corner is sent by hand.
void PressAtTopLeft(QWidget* widget) {
    // The event carries the local point (0, 0) and that point mapped to screen coordinates, with
    // the left button both as the cause and as the only button held.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(0, 0), widget->mapToGlobal(QPointF(0, 0)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers the press at once, so the move and release that follow see a drag already
    // begun.
    QApplication::sendEvent(widget, &press);
}

// Each channel above 200 counts as white, which leaves room for the colour loss of the coded
// video.
bool IsWhite(QRgb p) { return qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200; }

QByteArray Contents(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as "(missing)", so it compares unequal to both "old cut"
    // and an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

void WriteContents(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // A failed check here records the failure and returns from this helper only; the calling test
    // goes on to its own next check.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The names in `dir` that a save's part file would have.
QStringList PartFiles(const QString& dir) {
    // Hidden and system entries are listed too, and filter keeps any name that contains ".part"
    // anywhere, not only as the ending.
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System).filter(".part");
}

// A stand-in for ffmpeg: a shell script that runs `body` with its last argument (the
// file ffmpeg would write) in $last, and notes each start in "<script>.runs".
QString StandInFfmpeg(const QString& dir, const QString& body) {
    const QString path = dir + "/ffmpeg-stand-in";
    // `for last; do :; done` walks the arguments and leaves the final one in $last; $0 is the
    // script's own path, so each run appends one line to "<script>.runs" before the body runs.
    WriteContents(path, ("#!/bin/sh\nfor last; do :; done\necho \"$last\" >> \"$0.runs\"\n" + body + "\n").toUtf8());
    // Owner read, write and execute only, so the window can start the script as its ffmpeg.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

double ProbedDuration(const QString& path) {
    const ProcessResult probe = RunProcess({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                                            "csv=p=0", path.toStdString()});
    // A failed ffprobe or empty output gives -1, which lies far from every duration the tests
    // compare against.
    if (probe.exitCode != 0 || probe.out.empty()) return -1;
    // With csv=p=0 ffprobe prints the bare duration in seconds, e.g. "4.000000", which stod reads
    // as 4.0.
    return std::stod(probe.out);
}

}  // namespace

// Each test function gets a new window from init and loses it in cleanup, while the coded video
// from initTestCase is shared by all of them.
class PlayerWindowTest : public QObject {
    Q_OBJECT

    QString dir_;
    QString video_;  // 400 frames of 64 x 48 at 25 fps, no sound
    // Queues the answers to save dialogs and questions, and records every message and question the
    // window shows.
    ScriptedDialogs dialogs_;
    // The window reads these settings through the lambda set in init, so a change made mid-test
    // takes effect at the window's next read, as the rotation and mirror steps rely on.
    PlayerSettings settings_;
    std::unique_ptr<PlayerWindow> window_;

    // Children are found by object name and come back null if absent.
    LiveSurface* Live() { return window_->findChild<LiveSurface*>("LiveSurface"); }
    StillPicture* Still() { return window_->findChild<StillPicture*>("StillPicture"); }
    QSlider* PositionBar() { return window_->findChild<QSlider*>("PositionBar"); }

    // Opens, pauses so that the clock stands, and fetches the start frame.
    void OpenPaused(const QString& path, double seconds) {
        // Open must succeed; otherwise the failure shows the dialog messages that explain it.
        window_->Open(path, seconds);
        QVERIFY2(window_->Core().Opened(), qPrintable(dialogs_.messages.join("; ")));
        // Pausing stops the clock, and TickNow then fetches the start frame at once, so the tests
        // can check pictures without waiting on a timer.
        window_->Pause();
        window_->TickNow();
    }
    void Trigger(QAction* action) {
        action->trigger();
        // Only actions owned by a PlayerWindow are followed by a tick; the step's frame is then
        // fetched before the caller checks it.
        if (auto* form = qobject_cast<PlayerWindow*>(action->parent())) form->TickNow();
    }

private slots:
    void initTestCase() {
        dir_ = QString::fromStdString(NewTempDir());
        video_ = dir_ + "/coded.mkv";
        // 400 frames at 25 fps make 16 seconds, each frame coding its own number in colour.
        WriteCodedVideo(video_.toStdString(), {400, 64, 48, 25, FrameLook::Marked});
    }

    void init() {
        // Fresh dialogs and settings for every test, so no queued answer or changed setting
        // carries over.
        dialogs_ = ScriptedDialogs();
        settings_ = PlayerSettings();
        PlayerWindowOptions options;
        options.programDirectory = BinDir();
        options.dialogs = &dialogs_;
        // The lambda captures `this` and returns settings_ as it stands at each call, not a copy
        // taken here.
        options.settings = [this] { return settings_; };
        window_ = std::make_unique<PlayerWindow>(nullptr, std::move(options));
    }

    void cleanup() {
        // Closing first runs the window's close path before it is destroyed.
        if (window_) window_->close();
        window_.reset();
    }

    void namedPartsAtStart() {
        QCOMPARE(window_->objectName(), QString("TForm3"));
        QCOMPARE(window_->windowTitle(), QString("Player"));
        QCOMPARE(window_->findChild<QGroupBox*>("VolumeGroup")->title(), QString("Volume: 50"));
        QCOMPARE(window_->findChild<QGroupBox*>("SpeedGroup")->title(), QString("Speed: 1"));
        QCOMPARE(window_->findChild<QWidget*>("ControlStrip")->height(), 80);
        QVERIFY(!window_->findChild<QFrame*>("MarkBar")->isVisibleTo(window_.get()));
        QStringList menus;
        for (QAction* a : window_->menuBar()->actions()) menus << a->text();
        QCOMPARE(menus, QStringList({"File", "Selection", "Scenes"}));
        QStringList popup;
        for (QAction* a : window_->findChild<QMenu*>("PicturePopup")->actions())
            popup << (a->isSeparator() ? "-" : a->text());
        QCOMPARE(popup, QStringList({"Play", "Pause", "-", "Rewind", "-", "Mark as begin", "Mark as end", "-",
                                     "New scene", "Scenes list"}));
        QCOMPARE(window_->findChild<QPushButton*>("ForwardOneFrameButton")->toolTip(), QString("Forward one frame"));
        // The speed and volume popups move their track bars and captions.
        window_->Actions().speedHighest->trigger();
        // The caption is built with the current locale's number format, so the check holds
        // wherever the test runs.
        QCOMPARE(window_->findChild<QGroupBox*>("SpeedGroup")->title(), QLocale().toString(4.0).prepend("Speed: "));
        window_->Actions().volumeMute->trigger();
        QCOMPARE(window_->findChild<QGroupBox*>("VolumeGroup")->title(), QString("Volume: 0"));
    }

    void openShowsTheStartFrameAndStepsShowTheirNeighbours() {
        // 12.5 s at 25 fps is frame 312.5, and the bar and the picture both show frame 312.
        OpenPaused(video_, 12.5);
        QCOMPARE(window_->windowTitle(), video_);
        QCOMPARE(PositionBar()->value(), 312);
        // The maximum is the last frame of 400, numbered from 0.
        QCOMPARE(PositionBar()->maximum(), 399);
        QCOMPARE(ShownFrame(Live()->Picture()), 312);
        // The panel shows whole seconds, so 12.5 s reads as 12.
        QCOMPARE(window_->findChild<QLabel*>("PlayerPanel1")->text(), QString("Current position: 0:00:12 (12 sec)"));

        const struct {
            QAction* action;
            int frame;
        } steps[] = {{window_->Actions().forwardOneFrame, 313}, {window_->Actions().forwardOneFrame, 314},
                     {window_->Actions().backOneFrame, 313},    {window_->Actions().oneSecondAgo, 288},
                     {window_->Actions().oneSecondAhead, 313}};
        for (const auto& step : steps) {
            Trigger(step.action);
            QCOMPARE(ShownFrame(Live()->Picture()), step.frame);
            QCOMPARE(ShownFrame(Still()->Picture()), step.frame);  // what the user sees while paused
        }
        // A move of the track bar by the user shows that frame.
        PositionBar()->setValue(100);
        window_->TickNow();
        QCOMPARE(ShownFrame(Live()->Picture()), 100);
        QVERIFY(dialogs_.messages.isEmpty());
    }

    void playingAdvancesThePictures() {
        // Opened at 1 s, frame 25; playing must carry the picture past 30 within ten seconds.
        OpenPaused(video_, 1);
        window_->Actions().play->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(ShownFrame(Live()->Picture()) > 30, 10000);
        window_->Actions().rewind->trigger();
        // Rewind also pauses, so the next tick shows frame 0 and the clock stays there.
        QVERIFY(window_->Core().Paused());
        window_->TickNow();
        QCOMPARE(ShownFrame(Live()->Picture()), 0);
    }

    void picturesTurnWithTheSettings() {
        // The coded frames carry a white band at the right and a grey one at the bottom.
        settings_.rotation = 90;
        // Rotation is read when the frame is fetched, so 64 x 48 comes out as 48 x 64.
        OpenPaused(video_, 2);
        QImage picture = Live()->Picture();
        QCOMPARE(picture.size(), QSize(48, 64));
        // The right-hand white band ends at the bottom row (y = 63) and the top row stays dark,
        // which fixes the direction of the turn.
        QVERIFY(IsWhite(picture.pixel(24, 63)));  // the right band turned to the bottom
        QVERIFY(!IsWhite(picture.pixel(24, 0)));

        settings_.rotation = 0;
        settings_.mirrorLeftRight = true;
        // Opened at 2 s, frame 50; the step fetches 51 with the new settings applied.
        Trigger(window_->Actions().forwardOneFrame);
        picture = Live()->Picture();
        QCOMPARE(picture.size(), QSize(64, 48));
        // Mirrored, the white band moves from the right edge to the left.
        QVERIFY(IsWhite(picture.pixel(0, 10)));
        QVERIFY(!IsWhite(picture.pixel(63, 10)));
        // The picture is mirrored back before decoding because ShownFrame samples the left half.
        QCOMPARE(ShownFrame(picture.mirrored(true, false)), 51);
    }

    void layoutKeepsTheProportion() {
        OpenPaused(video_, 0);
        const QWidget* area = window_->findChild<QWidget*>("PictureArea");
        const QRect live = Live()->geometry();
        // The live picture fills the area in at least one direction and is centred across it.
        QVERIFY(live.height() == area->height() || live.width() == area->width());
        QCOMPARE(live.center().x(), area->rect().center().x());
        // |w*48 - h*64| <= 64 allows a height one pixel off from the exact proportion, e.g. width
        // 400 with height 300 or 301.
        QVERIFY(qAbs(live.width() * 48 - live.height() * 64) <= 64);
        settings_.rotation = 270;
        // Layout alone, without a tick, must swap the proportion to 48 : 64.
        window_->Layout();
        QVERIFY(qAbs(Live()->width() * 64 - Live()->height() * 48) <= 64);
    }

    void markedStretchCutsAVideoOfItsLength() {
        OpenPaused(video_, 2);
        window_->Actions().saveVideo->trigger();
        // Saving before any marks shows this message.
        QCOMPARE(dialogs_.messages, QStringList({"Nothing selected!"}));

        window_->Actions().markBegin->trigger();
        QCOMPARE(window_->findChild<QLabel*>("PlayerPanel2")->text(), QString("Begin selection: 0:00:02 (2 sec)"));
        // Frame 150 at 25 fps is 6 s, so the selection runs 2 to 6 s, four seconds.
        PositionBar()->setValue(150);  // 6 s
        window_->Actions().markEnd->trigger();
        QCOMPARE(window_->findChild<QLabel*>("PlayerPanel3")->text(), QString("Selection length: 0:00:04 (4 sec)"));
        QVERIFY(window_->findChild<QFrame*>("MarkBar")->isVisibleTo(window_.get()));

        FakeScenes scenes;
        window_->SetSceneReceiver(&scenes);
        window_->Actions().newScene->trigger();
        // Position and length reach the receiver in whole seconds, and the single NewScene is the
        // only call, so the list is not shown as well.
        QCOMPARE(scenes.added, QStringList({video_ + "|2|4"}));
        QCOMPARE(scenes.shown, 1);

        // Each queued save is a path without extension and a filter index; the window adds the
        // extension that index stands for, giving cut.mkv.
        dialogs_.saves.push_back({dir_ + "/cut", 4});  // "MKV files"
        window_->Actions().saveVideo->trigger();
        const QString cut = dir_ + "/cut.mkv";
        // The cut runs in the background, so the test polls ffprobe for up to a minute until the
        // duration is within 0.1 s of 4.
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(ProbedDuration(cut) - 4.0) < 0.1, 60000);

        // The same name again: "Rewrite data?" answered No keeps the file and starts nothing.
        const QDateTime written = QFileInfo(cut).lastModified();
        dialogs_.saves.push_back({cut, 0});
        dialogs_.answers.push_back(false);
        window_->Actions().saveVideo->trigger();
        QCOMPARE(dialogs_.questions, QStringList({"File exists: Rewrite data?"}));
        // An unchanged modification time shows the file was left untouched.
        QCOMPARE(QFileInfo(cut).lastModified(), written);
    }

    void markedStretchCutsTheSound() {
        const QString withSound = dir_ + "/with_sound.mkv";
        // The file is made once and then reused if a later run finds it.
        if (!QFileInfo::exists(withSound)) {
            const ProcessResult made =
                RunProcess({"ffmpeg", "-v", "error", "-nostdin", "-y", "-i", video_.toStdString(), "-f", "lavfi", "-i",
                            "sine=frequency=440:duration=16", "-c:v", "copy", "-c:a", "flac", "-shortest",
                            withSound.toStdString()});
            QVERIFY2(made.exitCode == 0, made.err.c_str());
        }
        OpenPaused(withSound, 1);
        window_->Actions().markBegin->trigger();
        // Frame 100 is 4 s, so the selection from 1 s is three seconds long.
        PositionBar()->setValue(100);  // 4 s
        window_->Actions().markEnd->trigger();
        dialogs_.saves.push_back({dir_ + "/tune", 3});  // "WAV files"
        window_->Actions().saveAudio->trigger();  // waits for ffmpeg
        // A sound save waits for ffmpeg, so the file is checked at once without polling.
        QVERIFY(qAbs(ProbedDuration(dir_ + "/tune.wav") - 3.0) < 0.05);
        // The ticks run again afterwards.
        Trigger(window_->Actions().forwardOneFrame);
        // The bar stood at 100, so the step after the save shows 101, proving ticks run again.
        QCOMPARE(ShownFrame(Live()->Picture()), 101);
        for (const QString& message : dialogs_.messages) QVERIFY2(!message.startsWith("hdshow"), qPrintable(message));
    }

    // A cut replaces an existing file only when ffmpeg ended with code 0 and wrote a
    // non-empty file; otherwise the older file stays, the part file goes and the message
    // names the file and why.
    void aCutReplacesTheFileOnlyWhenFfmpegMadeIt_data() {
        QTest::addColumn<bool>("sound");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("reason");  // empty: the cut replaces the file
        const struct {
            const char* name;
            const char* body;
            const char* reason;
        } runs[] = {
            {"fails", "echo 'Conversion failed!' >&2\nexit 1", "Conversion failed!"},
            {"half a file, code 1", "printf 'half' > \"$last\"\nexit 1", "ffmpeg ended with code 1"},
            {"empty file, code 0", ": > \"$last\"\nexit 0", "ffmpeg wrote an empty video file"},
            {"killed", "printf 'half' > \"$last\"\nkill -9 $$", "ffmpeg was ended by a signal"},
            {"made", "printf 'new cut' > \"$last\"\nexit 0", ""},
        };
        for (const bool sound : {false, true})
            for (const auto& run : runs)
                QTest::newRow(QString("%1, %2").arg(sound ? "sound" : "video", run.name).toUtf8().constData())
                    << sound << QString(run.body) << QString(run.reason);
    }
    void aCutReplacesTheFileOnlyWhenFfmpegMadeIt() {
        QFETCH(bool, sound);
        QFETCH(QString, body);
        QFETCH(QString, reason);
        const QString dir = QString::fromStdString(NewTempDir());
        settings_.ffmpegPath = StandInFfmpeg(dir, body).toStdString();
        const QString output = dir + (sound ? "/tune.wav" : "/cut.mkv");
        // "old cut" in place makes a replaced file distinguishable from a kept one.
        WriteContents(output, "old cut");
        OpenPaused(video_, 2);
        window_->Actions().markBegin->trigger();
        PositionBar()->setValue(150);  // 6 s
        window_->Actions().markEnd->trigger();

        dialogs_.saves.push_back({output, 0});
        // The file exists, so the window asks; this answer lets the cut go ahead.
        dialogs_.answers.push_back(true);  // "Rewrite data?"
        (sound ? window_->Actions().saveAudio : window_->Actions().saveVideo)->trigger();
        QCOMPARE(dialogs_.questions, QStringList({"File exists: Rewrite data?"}));
        // Video cuts run in the background, so the test waits up to a minute until no cut is
        // running.
        QTRY_COMPARE_WITH_TIMEOUT(window_->Exports().RunningCuts(), 0, 60000);
        // ffmpeg wrote beside the file, under its extension, which chooses the container.
        const QStringList runs = QString::fromUtf8(Contents(settings_.ffmpegPath.c_str() + QString(".runs")))
                                     .split('\n', Qt::SkipEmptyParts);
        QCOMPARE(runs.size(), 1);
        // The last argument, the file ffmpeg writes, sits in the same directory and ends in
        // ".part" plus the real extension, which sets the container.
        QVERIFY2(runs[0].startsWith(dir + "/") && runs[0].endsWith(sound ? ".part.wav" : ".part.mkv"),
                 qPrintable(runs[0]));

        QCOMPARE(Contents(output), reason.isEmpty() ? QByteArray("new cut") : QByteArray("old cut"));
        // Whether the cut succeeded or not, no part file remains.
        QCOMPARE(PartFiles(dir), QStringList());
        if (reason.isEmpty())
            QCOMPARE(dialogs_.messages, QStringList());
        else
            QCOMPARE(dialogs_.messages, QStringList({"Can't save " + output + ": " + reason}));
        // The ticks run again after a waited cut.
        Trigger(window_->Actions().forwardOneFrame);
        // The bar stood at 150 (6 s), so a step shows 151 once ticks run again.
        QCOMPARE(ShownFrame(Live()->Picture()), 151);
    }

    // The video being played is never an output, under whatever name: refused before
    // anything is asked, removed or started.
    void theVideoBeingPlayedIsRefusedAsAnOutput_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("name");
        // Rows cover the source's own name and symbolic links to it, one of them named as a
        // picture, so the refusal must look through links and extensions.
        QTest::newRow("video, same name") << static_cast<int>(SaveKind::Video) << "source.mkv";
        QTest::newRow("video, a link to it") << static_cast<int>(SaveKind::Video) << "link.mkv";
        QTest::newRow("sound, same name") << static_cast<int>(SaveKind::Sound) << "source.mkv";
        QTest::newRow("picture, a link to it") << static_cast<int>(SaveKind::Picture) << "link.png";
    }
    void theVideoBeingPlayedIsRefusedAsAnOutput() {
        QFETCH(int, kind);
        QFETCH(QString, name);
        const QString dir = QString::fromStdString(NewTempDir());
        const QString source = dir + "/source.mkv";
        QVERIFY(QFile::copy(video_, source));
        const QByteArray before = Contents(source);
        // On Unix QFile::link makes a symbolic link.
        QVERIFY(QFile::link(source, dir + "/link.mkv"));
        QVERIFY(QFile::link(source, dir + "/link.png"));
        settings_.ffmpegPath = StandInFfmpeg(dir, "printf 'cut' > \"$last\"").toStdString();
        OpenPaused(source, 2);
        window_->Actions().markBegin->trigger();
        PositionBar()->setValue(150);
        window_->Actions().markEnd->trigger();

        const QString output = dir + "/" + name;
        dialogs_.saves.push_back({output, 0});
        dialogs_.answers.push_back(true);
        QAction* save = kind == static_cast<int>(SaveKind::Video)   ? window_->Actions().saveVideo
                        : kind == static_cast<int>(SaveKind::Sound) ? window_->Actions().saveAudio
                                                                    : window_->Actions().savePicture;
        save->trigger();
        QCOMPARE(dialogs_.messages, QStringList({"\"" + output + "\" is the video being played; choose another name."}));
        QCOMPARE(dialogs_.questions, QStringList());
        QCOMPARE(window_->Exports().RunningCuts(), 0);
        QVERIFY(!QFileInfo::exists(settings_.ffmpegPath.c_str() + QString(".runs")));
        QVERIFY(Contents(source) == before);
        QCOMPARE(PartFiles(dir), QStringList());
        // The player plays on from the same file.
        Trigger(window_->Actions().forwardOneFrame);
        QCOMPARE(ShownFrame(Live()->Picture()), 151);
    }

    // A cut still running when the window goes is killed, and its part file removed.
    void aRunningCutEndsWithTheWindow() {
        const QString dir = QString::fromStdString(NewTempDir());
        // exec turns the shell into sleep under the same process id, so the id written to ".pid"
        // is the process left running.
        settings_.ffmpegPath = StandInFfmpeg(dir, "printf 'half' > \"$last\"\necho $$ > \"$0.pid\"\nexec sleep 600")
                                   .toStdString();
        const QString output = dir + "/cut.mkv";
        WriteContents(output, "old cut");
        OpenPaused(video_, 2);
        window_->Actions().markBegin->trigger();
        PositionBar()->setValue(150);
        window_->Actions().markEnd->trigger();
        dialogs_.saves.push_back({output, 0});
        dialogs_.answers.push_back(true);
        window_->Actions().saveVideo->trigger();
        const QString pidFile = settings_.ffmpegPath.c_str() + QString(".pid");
        // The test waits for the line's newline so that it never reads a half-written id.
        QTRY_VERIFY_WITH_TIMEOUT(Contents(pidFile).endsWith('\n'), 60000);
        const pid_t pid = Contents(pidFile).trimmed().toInt();
        QVERIFY(pid > 0);
        // While the cut runs, exactly one part file exists and the target keeps its old contents.
        QCOMPARE(PartFiles(dir).size(), 1);
        QCOMPARE(Contents(output), QByteArray("old cut"));  // while ffmpeg runs

        window_.reset();
        // kill with signal 0 only tests whether the process exists; ESRCH means it is gone.
        QVERIFY2(::kill(pid, 0) != 0 && errno == ESRCH, "the stand-in still runs");
        // Destroying the window also removed the part file and left the older output in place.
        QCOMPARE(PartFiles(dir), QStringList());
        QCOMPARE(Contents(output), QByteArray("old cut"));
    }

    void picturesAndRectanglesAreWritten() {
        // With no extension in the saved name, the picture format setting picks PNG, giving
        // shot.png.
        settings_.pictureFormat = kPicturePng;
        OpenPaused(video_, 4);
        dialogs_.saves.push_back({dir_ + "/shot", 0});
        window_->Actions().savePicture->trigger();
        QImage shot(dir_ + "/shot.png");
        QCOMPARE(shot.size(), QSize(64, 48));
        // 4 s at 25 fps is frame 100.
        QCOMPARE(ShownFrame(shot), 100);

        // An extension in the name, even upper-case, is used as given instead of the setting.
        dialogs_.saves.push_back({dir_ + "/frame.BMP", 0});
        window_->Actions().savePicture->trigger();
        QFile bmp(dir_ + "/frame.BMP");
        QVERIFY(bmp.open(QIODevice::ReadOnly));
        const QByteArray header = bmp.read(30);
        QCOMPARE(header.left(2), QByteArray("BM"));
        // Byte 28 of a BMP file holds the bits per pixel (14-byte file header plus 14 into the
        // info header); 24 means no alpha.
        QCOMPARE(static_cast<int>(static_cast<unsigned char>(header[28])), 24);  // bits per pixel

        // A drag over the whole still picture saves the whole frame; a click saves one pixel.
        StillPicture* still = Still();
        QVERIFY(still->isVisible());
        // The last pixel inside the widget, so the drag covers its whole area.
        const QPoint last(still->width() - 1, still->height() - 1);
        dialogs_.saves.push_back({dir_ + "/whole.png", 0});
        PressAtTopLeft(still);
        QTest::mouseMove(still, last);
        // A drag over the whole picture saves the whole 64 x 48 frame.
        QTest::mouseRelease(still, Qt::LeftButton, {}, last);
        QCOMPARE(QImage(dir_ + "/whole.png").size(), QSize(64, 48));
        dialogs_.saves.push_back({dir_ + "/dot.png", 0});
        QTest::mouseClick(still, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(QImage(dir_ + "/dot.png").size(), QSize(1, 1));
    }

    void aPausedPlayerOutlivesThePumpsTimeout() {
        OpenPaused(video_, 3);
        // Seven seconds idle outlasts the pump's five-second timeout; the step must still work
        // afterwards without any message.
        QTest::qWait(7000);  // longer than "timeout 5"
        Trigger(window_->Actions().forwardOneFrame);
        // Opened at 3 s, frame 75; one step gives 76.
        QCOMPARE(ShownFrame(Live()->Picture()), 76);
        QVERIFY(dialogs_.messages.isEmpty());
    }

    void theMainWindowOpensItAndTurnsIt() {
        // The fixture's window is dropped so that only the player made by the main window runs.
        window_.reset();
        MainWindowOptions options;
        options.programDirectory = BinDir();
        // Fresh config and temporary directories keep settings from other runs out of this test.
        options.configDirectory = QString::fromStdString(NewTempDir());
        options.temporaryFolder = QString::fromStdString(NewTempDir());
        options.dialogs = &dialogs_;
        MainWindow main(options);
        main.CreateSideWindows();
        SourcePlayer* player = main.Player();
        QVERIFY(player);
        // The player exists after CreateSideWindows but shows only once a video is opened.
        QVERIFY(!player->IsShowing());
        player->Open(video_, 2);
        QVERIFY(player->IsShowing());
        player->Pause();
        auto* form = main.findChild<PlayerWindow*>("TForm3");
        QVERIFY(form);
        auto* live = form->findChild<LiveSurface*>("LiveSurface");
        // The 64 x 48 video lays out wider than tall before the turn.
        QVERIFY(live->width() > live->height());
        // "Rotate 90°" in the main window lays the player out again, turned.
        main.findChild<QAction*>("Rotate90")->trigger();
        // The action lays the player out again at once, so the live surface is already taller than
        // wide.
        QVERIFY(live->width() < live->height());
        form->TickNow();  // the position has not changed: the picture turns with the next frame
        Trigger(form->Actions().forwardOneFrame);
        // The stepped frame arrives turned, 48 x 64.
        QCOMPARE(live->Picture().size(), QSize(48, 64));
        QVERIFY(dialogs_.messages.isEmpty());
    }

    void refusedOpenAndClosing() {
        window_->Open(dir_ + "/missing.mkv", 0);
        // A missing file is reported with this message and leaves the player unopened.
        QCOMPARE(dialogs_.messages, QStringList({"Can't open file. Error code: 1"}));
        QVERIFY(!window_->Core().Opened());
        OpenPaused(video_, 1);
        // PixelPump runs while a video is open.
        QVERIFY(quiltor::ipc::IsPixelPumpRunning("QLMX2"));
        window_->close();
        QVERIFY(!window_->isVisible());
        // Closing hides the window, and the pump must be gone within ten seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!quiltor::ipc::IsPixelPumpRunning("QLMX2"), 10000);
        // The next open starts PixelPump again.
        OpenPaused(video_, 2);
        // Opening after the close starts the pump again; 2 s is frame 50.
        QCOMPARE(ShownFrame(Live()->Picture()), 50);
        // The program's end, with the window open, ends it too.
        window_.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!quiltor::ipc::IsPixelPumpRunning("QLMX2"), 10000);
    }
};

QUILTOR_QTEST_MAIN(PlayerWindowTest)
#include "player_window_test.moc"
