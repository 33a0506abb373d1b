// The player window offscreen against the real PixelPump and ffmpeg: a frame-coded
// video opened at a start time shows that frame, the steps show their neighbours, the
// settings turn the picture, marks cut real files of their length, pictures and
// rectangles are written, and closing ends the link's PixelPump.

#include <QtTest>
#include <QtWidgets>
#include <optional>

#include "frame_video.h"
#include "ipc/pixel_pump_client.h"
#include "mainwindow/main_window.h"
#include "player/picture_widgets.h"
#include "player/player_window.h"
#include "scenes/scene_receiver.h"
#include "process.h"
#include "qt_test_main.h"
#include "scripted_dialogs.h"

using namespace quiltor::desktop;
using namespace quiltor::testing;

namespace {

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

QString BinDir() { return QFileInfo(QString::fromStdString(ProgramPath("PixelPump"))).absolutePath(); }

// The frame number the middle of the left half codes (clear of the marked bands).
int ShownFrame(const QImage& picture) {
    if (picture.width() < 4) return -2;
    const QRgb p = picture.pixel(picture.width() / 4, picture.height() / 3);
    return DecodeFrameColour(cv::Vec3b(qBlue(p), qGreen(p), qRed(p)));
}

// QTest takes (0, 0) for "the middle", so the press at the corner is sent by hand.
void PressAtTopLeft(QWidget* widget) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(0, 0), widget->mapToGlobal(QPointF(0, 0)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

bool IsWhite(QRgb p) { return qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200; }

double ProbedDuration(const QString& path) {
    const ProcessResult probe = RunProcess({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                                            "csv=p=0", path.toStdString()});
    if (probe.exitCode != 0 || probe.out.empty()) return -1;
    return std::stod(probe.out);
}

}  // namespace

class PlayerWindowTest : public QObject {
    Q_OBJECT

    QString dir_;
    QString video_;  // 400 frames of 64 x 48 at 25 fps, no sound
    ScriptedDialogs dialogs_;
    PlayerSettings settings_;
    std::unique_ptr<PlayerWindow> window_;

    LiveSurface* Live() { return window_->findChild<LiveSurface*>("LiveSurface"); }
    StillPicture* Still() { return window_->findChild<StillPicture*>("StillPicture"); }
    QSlider* PositionBar() { return window_->findChild<QSlider*>("PositionBar"); }

    // Opens, pauses so that the clock stands, and fetches the start frame.
    void OpenPaused(const QString& path, double seconds) {
        window_->Open(path, seconds);
        QVERIFY2(window_->Core().Opened(), qPrintable(dialogs_.messages.join("; ")));
        window_->Pause();
        window_->TickNow();
    }
    void Trigger(QAction* action) {
        action->trigger();
        if (auto* form = qobject_cast<PlayerWindow*>(action->parent())) form->TickNow();
    }

private slots:
    void initTestCase() {
        dir_ = QString::fromStdString(NewTempDir());
        video_ = dir_ + "/coded.mkv";
        WriteCodedVideo(video_.toStdString(), {400, 64, 48, 25, FrameLook::Marked});
    }

    void init() {
        dialogs_ = ScriptedDialogs();
        settings_ = PlayerSettings();
        PlayerWindowOptions options;
        options.programDirectory = BinDir();
        options.dialogs = &dialogs_;
        options.settings = [this] { return settings_; };
        window_ = std::make_unique<PlayerWindow>(nullptr, std::move(options));
    }

    void cleanup() {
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
        QCOMPARE(window_->findChild<QGroupBox*>("SpeedGroup")->title(), QLocale().toString(4.0).prepend("Speed: "));
        window_->Actions().volumeMute->trigger();
        QCOMPARE(window_->findChild<QGroupBox*>("VolumeGroup")->title(), QString("Volume: 0"));
    }

    void openShowsTheStartFrameAndStepsShowTheirNeighbours() {
        OpenPaused(video_, 12.5);
        QCOMPARE(window_->windowTitle(), video_);
        QCOMPARE(PositionBar()->value(), 312);
        QCOMPARE(PositionBar()->maximum(), 399);
        QCOMPARE(ShownFrame(Live()->Picture()), 312);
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
        OpenPaused(video_, 1);
        window_->Actions().play->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(ShownFrame(Live()->Picture()) > 30, 10000);
        window_->Actions().rewind->trigger();
        QVERIFY(window_->Core().Paused());
        window_->TickNow();
        QCOMPARE(ShownFrame(Live()->Picture()), 0);
    }

    void picturesTurnWithTheSettings() {
        // The coded frames carry a white band at the right and a grey one at the bottom.
        settings_.rotation = 90;
        OpenPaused(video_, 2);
        QImage picture = Live()->Picture();
        QCOMPARE(picture.size(), QSize(48, 64));
        QVERIFY(IsWhite(picture.pixel(24, 63)));  // the right band turned to the bottom
        QVERIFY(!IsWhite(picture.pixel(24, 0)));

        settings_.rotation = 0;
        settings_.mirrorLeftRight = true;
        Trigger(window_->Actions().forwardOneFrame);
        picture = Live()->Picture();
        QCOMPARE(picture.size(), QSize(64, 48));
        QVERIFY(IsWhite(picture.pixel(0, 10)));
        QVERIFY(!IsWhite(picture.pixel(63, 10)));
        QCOMPARE(ShownFrame(picture.mirrored(true, false)), 51);
    }

    void layoutKeepsTheProportion() {
        OpenPaused(video_, 0);
        const QWidget* area = window_->findChild<QWidget*>("PictureArea");
        const QRect live = Live()->geometry();
        QVERIFY(live.height() == area->height() || live.width() == area->width());
        QCOMPARE(live.center().x(), area->rect().center().x());
        QVERIFY(qAbs(live.width() * 48 - live.height() * 64) <= 64);
        settings_.rotation = 270;
        window_->Layout();
        QVERIFY(qAbs(Live()->width() * 64 - Live()->height() * 48) <= 64);
    }

    void markedStretchCutsAVideoOfItsLength() {
        OpenPaused(video_, 2);
        window_->Actions().saveVideo->trigger();
        QCOMPARE(dialogs_.messages, QStringList({"Nothing selected!"}));

        window_->Actions().markBegin->trigger();
        QCOMPARE(window_->findChild<QLabel*>("PlayerPanel2")->text(), QString("Begin selection: 0:00:02 (2 sec)"));
        PositionBar()->setValue(150);  // 6 s
        window_->Actions().markEnd->trigger();
        QCOMPARE(window_->findChild<QLabel*>("PlayerPanel3")->text(), QString("Selection length: 0:00:04 (4 sec)"));
        QVERIFY(window_->findChild<QFrame*>("MarkBar")->isVisibleTo(window_.get()));

        FakeScenes scenes;
        window_->SetSceneReceiver(&scenes);
        window_->Actions().newScene->trigger();
        QCOMPARE(scenes.added, QStringList({video_ + "|2|4"}));
        QCOMPARE(scenes.shown, 1);

        dialogs_.saves.push_back({dir_ + "/cut", 4});  // "MKV files"
        window_->Actions().saveVideo->trigger();
        const QString cut = dir_ + "/cut.mkv";
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(ProbedDuration(cut) - 4.0) < 0.1, 60000);

        // The same name again: "Rewrite data?" answered No keeps the file and starts nothing.
        const QDateTime written = QFileInfo(cut).lastModified();
        dialogs_.saves.push_back({cut, 0});
        dialogs_.answers.push_back(false);
        window_->Actions().saveVideo->trigger();
        QCOMPARE(dialogs_.questions, QStringList({"File exists: Rewrite data?"}));
        QCOMPARE(QFileInfo(cut).lastModified(), written);
    }

    void markedStretchCutsTheSound() {
        const QString withSound = dir_ + "/with_sound.mkv";
        if (!QFileInfo::exists(withSound)) {
            const ProcessResult made =
                RunProcess({"ffmpeg", "-v", "error", "-nostdin", "-y", "-i", video_.toStdString(), "-f", "lavfi", "-i",
                            "sine=frequency=440:duration=16", "-c:v", "copy", "-c:a", "flac", "-shortest",
                            withSound.toStdString()});
            QVERIFY2(made.exitCode == 0, made.err.c_str());
        }
        OpenPaused(withSound, 1);
        window_->Actions().markBegin->trigger();
        PositionBar()->setValue(100);  // 4 s
        window_->Actions().markEnd->trigger();
        dialogs_.saves.push_back({dir_ + "/tune", 3});  // "WAV files"
        window_->Actions().saveAudio->trigger();  // waits for ffmpeg
        QVERIFY(qAbs(ProbedDuration(dir_ + "/tune.wav") - 3.0) < 0.05);
        // The ticks run again afterwards.
        Trigger(window_->Actions().forwardOneFrame);
        QCOMPARE(ShownFrame(Live()->Picture()), 101);
        for (const QString& message : dialogs_.messages) QVERIFY2(!message.startsWith("hdshow"), qPrintable(message));
    }

    void picturesAndRectanglesAreWritten() {
        settings_.pictureFormat = kPicturePng;
        OpenPaused(video_, 4);
        dialogs_.saves.push_back({dir_ + "/shot", 0});
        window_->Actions().savePicture->trigger();
        QImage shot(dir_ + "/shot.png");
        QCOMPARE(shot.size(), QSize(64, 48));
        QCOMPARE(ShownFrame(shot), 100);

        dialogs_.saves.push_back({dir_ + "/frame.BMP", 0});
        window_->Actions().savePicture->trigger();
        QFile bmp(dir_ + "/frame.BMP");
        QVERIFY(bmp.open(QIODevice::ReadOnly));
        const QByteArray header = bmp.read(30);
        QCOMPARE(header.left(2), QByteArray("BM"));
        QCOMPARE(static_cast<int>(static_cast<unsigned char>(header[28])), 24);  // bits per pixel

        // A drag over the whole still picture saves the whole frame; a click saves one pixel.
        StillPicture* still = Still();
        QVERIFY(still->isVisible());
        const QPoint last(still->width() - 1, still->height() - 1);
        dialogs_.saves.push_back({dir_ + "/whole.png", 0});
        PressAtTopLeft(still);
        QTest::mouseMove(still, last);
        QTest::mouseRelease(still, Qt::LeftButton, {}, last);
        QCOMPARE(QImage(dir_ + "/whole.png").size(), QSize(64, 48));
        dialogs_.saves.push_back({dir_ + "/dot.png", 0});
        QTest::mouseClick(still, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(QImage(dir_ + "/dot.png").size(), QSize(1, 1));
    }

    void aPausedPlayerOutlivesThePumpsTimeout() {
        OpenPaused(video_, 3);
        QTest::qWait(7000);  // longer than "timeout 5"
        Trigger(window_->Actions().forwardOneFrame);
        QCOMPARE(ShownFrame(Live()->Picture()), 76);
        QVERIFY(dialogs_.messages.isEmpty());
    }

    void theMainWindowOpensItAndTurnsIt() {
        window_.reset();
        MainWindowOptions options;
        options.programDirectory = BinDir();
        options.configDirectory = QString::fromStdString(NewTempDir());
        options.temporaryFolder = QString::fromStdString(NewTempDir());
        options.dialogs = &dialogs_;
        MainWindow main(options);
        main.CreateSideWindows();
        SourcePlayer* player = main.Player();
        QVERIFY(player);
        QVERIFY(!player->IsShowing());
        player->Open(video_, 2);
        QVERIFY(player->IsShowing());
        player->Pause();
        auto* form = main.findChild<PlayerWindow*>("TForm3");
        QVERIFY(form);
        auto* live = form->findChild<LiveSurface*>("LiveSurface");
        QVERIFY(live->width() > live->height());
        // "Rotate 90°" in the main window lays the player out again, turned.
        main.findChild<QAction*>("Rotate90")->trigger();
        QVERIFY(live->width() < live->height());
        form->TickNow();  // the position has not changed: the picture turns with the next frame
        Trigger(form->Actions().forwardOneFrame);
        QCOMPARE(live->Picture().size(), QSize(48, 64));
        QVERIFY(dialogs_.messages.isEmpty());
    }

    void refusedOpenAndClosing() {
        window_->Open(dir_ + "/missing.mkv", 0);
        QCOMPARE(dialogs_.messages, QStringList({"Can't open file. Error code: 1"}));
        QVERIFY(!window_->Core().Opened());
        OpenPaused(video_, 1);
        QVERIFY(quiltor::ipc::IsPixelPumpRunning("QLMX2"));
        window_->close();
        QVERIFY(!window_->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!quiltor::ipc::IsPixelPumpRunning("QLMX2"), 10000);
        // The next open starts PixelPump again.
        OpenPaused(video_, 2);
        QCOMPARE(ShownFrame(Live()->Picture()), 50);
        // The program's end, with the window open, ends it too.
        window_.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!quiltor::ipc::IsPixelPumpRunning("QLMX2"), 10000);
    }
};

QUILTOR_QTEST_MAIN(PlayerWindowTest)
#include "player_window_test.moc"
