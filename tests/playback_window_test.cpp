// The "Playback" tab of the real main window against the real companions (MediaProbe,
// PixelPump, GridPresenter) on videos whose frames tell their number: the thumbnails
// of a chosen file, the narrowed stretch, Play with the area in its open line, the
// output slider, a seek, zoom picks, the picture save, the end action, the double click
// and the close.

#include <QtTest>
#include <QtWidgets>
#include <cstring>

#include "frame_video.h"
#include "ipc/instance_marker.h"
#include "ipc/pixel_pump_client.h"
#include "ipc/presenter_client.h"
#include "ipc/presenter_protocol.h"
#include "ipc/shared_block.h"
#include "mainwindow/area_widgets.h"
#include "mainwindow/logic/area_rules.h"
#include "mainwindow/main_window.h"
#include "mainwindow/playback_links.h"
#include "playback_fakes.h"
#include "process.h"
#include "qt_test_main.h"
#include "scripted_dialogs.h"

using namespace quiltor;
using namespace quiltor::desktop;
using namespace quiltor::testing;
using namespace std::chrono_literals;

namespace {

QString BinDir() { return QFileInfo(QString::fromStdString(ProgramPath("GridPresenter"))).absolutePath(); }
QString FreshDir() { return QString::fromStdString(NewTempDir()); }

QString NewCodedVideo(int frames) {
    const QString path = FreshDir() + "/coded" + QString::number(frames) + ".mkv";
    WriteCodedVideo(path.toStdString(), {.frames = frames, .width = 64, .height = 48});
    return path;
}

template <typename T>
T* Child(QWidget* window, const char* name) {
    T* child = window->findChild<T*>(name);
    if (!child) qFatal("no child %s", name);
    return child;
}

// The frame number that the middle of a thumbnail shows, read from its pixels.
int ShownFrame(QWidget* window, const char* thumbnail) {
    const QImage image = Child<QLabel>(window, thumbnail)->pixmap().toImage().convertToFormat(QImage::Format_BGR888);
    if (image.width() < 8 || image.height() < 8) return -1;
    const cv::Mat pixels(image.height(), image.width(), CV_8UC3, const_cast<uchar*>(image.constBits()),
                         static_cast<std::size_t>(image.bytesPerLine()));
    return DecodeRegion(pixels, cv::Rect(image.width() / 2 - 3, image.height() / 2 - 3, 6, 6));
}

QString Title(QWidget* window, const char* group) { return Child<QGroupBox>(window, group)->title(); }

PixelRect ShownBar(QWidget* window) {
    const QRect g = Child<QWidget>(window, "Shape1")->geometry();
    return {g.left(), g.top(), g.width(), g.height()};
}

// The blue bar as the rule draws it for the track bar's present geometry.
PixelRect ExpectedBar(QWidget* window, int start, int end) {
    const auto* track = Child<QSlider>(window, "TrackBar1");
    const QRect g = track->geometry();
    const PixelRect bar = BlueBar({g.left(), g.top(), g.width(), g.height()}, track->maximum(), start, end);
    return {bar.left, bar.top, std::max(bar.width, 1), bar.height};
}

std::optional<ipc::PresenterReading> PresenterState() { return ipc::ReadPresenterResult(); }

void WriteClick(double seconds, int code) {
    auto block = ipc::SharedBlock::open(ipc::kPresenterResultName);
    QVERIFY(block);
    auto bytes = block->map(ipc::kResultBlockSize);
    QVERIFY(bytes);
    const std::string click = ipc::FormatClickText(seconds, code);
    std::memcpy(bytes->data() + ipc::kClickOffset, click.c_str(), click.size() + 1);
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

}  // namespace

class PlaybackWindowTest : public QObject {
    Q_OBJECT

    ScriptedDialogs dialogs_;

    MainWindowOptions Options(const QString& programDir = BinDir()) {
        MainWindowOptions o;
        o.programDirectory = programDir;
        o.configDirectory = FreshDir();
        o.temporaryFolder = FreshDir();
        o.dialogs = &dialogs_;
        o.probeTiming.tries = 25;  // a loaded machine
        return o;
    }

    static void ShowPlaybackTab(MainWindow& window) {
        Child<QTabWidget>(&window, "PageControl1")->setCurrentIndex(1);
        window.resize(800, 500);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    // Ends the companions the window started, as its close does.
    static void CloseAndSeeTheCompanionsGo(MainWindow& window) {
        window.close();
        QTRY_VERIFY_WITH_TIMEOUT(!ipc::InstanceMarker::isHeld(ipc::kPresenterMarkerName), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!ipc::IsPixelPumpRunning(kMainLinkTag), 20000);
    }

private slots:
    void init() { dialogs_ = ScriptedDialogs(); }
    // Whatever a failed case left running ends with it.
    void cleanup() {
        std::string ignored;
        ipc::SendPixelPumpCommand(kMainLinkTag, "exit", ignored, ipc::kMainLinkTiming);
        ipc::SendPresenterCommand("exit", ignored);
        QTRY_VERIFY_WITH_TIMEOUT(!ipc::InstanceMarker::isHeld(ipc::kPresenterMarkerName), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!ipc::IsPixelPumpRunning(kMainLinkTag), 20000);
    }

    void chosenVideoShowsItsFramesAndTheNarrowedStretch() {
        const QString video = NewCodedVideo(50);
        MainWindow window(Options());
        ShowPlaybackTab(window);
        QVERIFY(!Child<QWidget>(&window, "Shape1")->isVisible());

        window.AddPaths({video});
        QTRY_COMPARE_WITH_TIMEOUT(window.Playback().ThumbnailPasses(), 1, 60000);
        QCOMPARE(ShownFrame(&window, "BeginImage"), 0);
        QCOMPARE(ShownFrame(&window, "EndImage"), 49);
        QCOMPARE(ShownFrame(&window, "CurrentImage"), 25);
        QCOMPARE(Title(&window, "BeginframeGroup"), QString("Begin: [0] 0:00:00 (0 sec)"));
        QCOMPARE(Title(&window, "CurrentframeGroup"), QString("Current: [25] 0:00:01 (1 sec)"));
        QCOMPARE(Title(&window, "EndframeGroup"), QString("End: [49] 0:00:01 (1 sec)"));
        QVERIFY(Child<QWidget>(&window, "Shape1")->isVisible());
        QCOMPARE(ShownBar(&window), ExpectedBar(&window, 0, 49));

        // The picture keeps its proportions (4:3) inside its label and sits in its middle.
        auto* begin = Child<ThumbnailLabel>(&window, "BeginImage");
        const PixelRect fit = FitCentred(64, 48, begin->width(), begin->height());
        const QImage drawn = begin->pixmap().toImage();
        QVERIFY(fit.width > 0 && fit.height > 0);
        if (fit.left > 1) QCOMPARE(qAlpha(drawn.pixel(0, begin->height() / 2)), 0);
        if (fit.top > 1) QCOMPARE(qAlpha(drawn.pixel(begin->width() / 2, 0)), 0);

        // The stretch narrowed with the track bar and "Set begin", "Set end".
        auto* track = Child<AreaTrackBar>(&window, "TrackBar1");
        track->setValue(10);
        QCOMPARE(ShownFrame(&window, "CurrentImage"), 10);
        QCOMPARE(Title(&window, "CurrentframeGroup"), QString("Current: [10] 0:00:00 (0 sec)"));
        Child<QPushButton>(&window, "SetbeginButton")->click();
        track->setValue(40);
        Child<QPushButton>(&window, "SetendButton")->click();
        QCOMPARE(window.Playback().Area().BeginFrame(), 10);
        QCOMPARE(window.Playback().Area().EndFrame(), 40);
        QCOMPARE(track->SelectionStart(), 10);
        QCOMPARE(track->SelectionEnd(), 40);
        QCOMPARE(ShownFrame(&window, "BeginImage"), 10);
        QCOMPARE(ShownFrame(&window, "EndImage"), 40);
        QCOMPARE(Title(&window, "EndframeGroup"), QString("End: [40] 0:00:01 (1 sec)"));
        QCOMPARE(ShownBar(&window), ExpectedBar(&window, 10, 40));

        // "To the begining" from the Selection menu moves the track bar, which shows frame 0.
        Child<QAction>(&window, "ToTheBeginingAction")->trigger();
        QCOMPARE(track->value(), 0);
        QCOMPARE(ShownFrame(&window, "CurrentImage"), 0);

        // A wider window: the groups follow and the bar is drawn again for the new track.
        const PixelRect before = ShownBar(&window);
        window.resize(1100, 500);
        QTRY_VERIFY(ShownBar(&window) != before);
        QCOMPARE(ShownBar(&window), ExpectedBar(&window, 10, 40));
        QCOMPARE(ShownFrame(&window, "BeginImage"), 10);  // drawn again at the new size
        QVERIFY(dialogs_.messages.isEmpty());

        CloseAndSeeTheCompanionsGo(window);
    }

    void playShowsTheStretchSeeksZoomsSavesAndPlaysAgain() {
        const QString video = NewCodedVideo(400);
        RecordingMailbox mailbox;
        MainWindowOptions options = Options();
        options.presenterChannel = &mailbox;
        WriteFile(options.configDirectory + "/QuiltorVideoPlayer.ini",
                  "[OUTPUT]\nWIDTH=128\nHEIGHT=96\n[TABLE]\nCOLS=2\nROWS=2\n[ADDITIONAL]\nPAUSE=20\n");
        MainWindow window(options);
        ShowPlaybackTab(window);
        window.AddPaths({video});
        QTRY_COMPARE_WITH_TIMEOUT(window.Playback().ThumbnailPasses(), 1, 60000);
        PresenterLink& presenter = window.Playback().Presenter();
        auto* output = Child<QSlider>(&window, "TrackBar2");
        auto* track = Child<AreaTrackBar>(&window, "TrackBar1");
        Texts sent;
        auto sentNow = [&] {
            for (std::string& t : mailbox.Sent()) sent.push_back(std::move(t));
            return sent.size();
        };
        auto takeSent = [&] {
            sentNow();
            Texts all;
            all.swap(sent);
            return all;
        };
        const FrameSize size = EffectiveOutputSize(window.Settings(), 64, 48);
        auto openLine = [&](int begin, int end) {
            return QStringLiteral("open %1 %2 2 2 %3 %4 1 0 0 0 1 2 16777215 20 0 0\t")
                       .arg(begin).arg(end).arg(size.width).arg(size.height).toStdString() + video.toStdString();
        };

        // The second half of the video, then Play: GridPresenter starts and gets that stretch.
        track->setValue(200);
        Child<QPushButton>(&window, "SetbeginButton")->click();
        Child<QPushButton>(&window, "PlayButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(ipc::InstanceMarker::isHeld(ipc::kPresenterMarkerName), 20000);
        if (!dialogs_.messages.isEmpty()) {
            // A busy machine: the mailbox came after the 200 ms; the next Play tries again.
            QCOMPARE(dialogs_.messages.at(0), QString("Error open"));
            QTRY_VERIFY_WITH_TIMEOUT(PresenterState().has_value(), 20000);
            dialogs_.messages.clear();
            takeSent();
            Child<QPushButton>(&window, "PlayButton")->click();
        }
        QCOMPARE(takeSent(), (Texts{openLine(200, 399), "position 0", "play"}));
        QTRY_VERIFY_WITH_TIMEOUT(PresenterState() && PresenterState()->stepCount == 50, 20000);

        // The output slider follows the table.
        QTRY_VERIFY_WITH_TIMEOUT(output->value() > 0, 20000);
        QCOMPARE(output->maximum(), 49);
        QVERIFY2(Title(&window, "GroupBoxOutput").startsWith("Output frames: "),
                 qPrintable(Title(&window, "GroupBoxOutput")));

        // Pause then Play resumes.
        Child<QPushButton>(&window, "PauseButton")->click();
        Child<QPushButton>(&window, "PlayButton")->click();
        QCOMPARE(takeSent(), (Texts{"pause", "play"}));

        // A pace chosen in the tab goes to the playing table at once; it plays on.
        auto* paceBox = Child<QComboBox>(&window, "PaceBox");
        QCOMPARE(paceBox->currentText(), QString("as fast as possible"));
        for (const auto& [caption, pace] : {std::pair<QString, int>{"4\u00d7", 4}, {"as fast as possible", 0}}) {
            const int entry = paceBox->findText(caption);
            QVERIFY2(entry >= 0, qPrintable(caption));
            paceBox->setCurrentIndex(entry);
            emit paceBox->activated(entry);
            QCOMPARE(window.Settings().pace, pace);
            QCOMPARE(takeSent(), (Texts{"pace " + std::to_string(pace), "play"}));
        }

        // The user drags the output slider: GridPresenter shows that step and stays paused.
        const int target = output->value() == 10 ? 11 : 10;  // a move, wherever the table is
        output->setValue(target);
        QCOMPARE(takeSent(), (Texts{"position " + std::to_string(target), "play", "pause"}));
        QVERIFY(presenter.IsPaused());
        QCOMPARE(Title(&window, "GroupBoxOutput"), QStringLiteral("Output frames: %1 from 49").arg(target));
        QTRY_VERIFY(PresenterState() && PresenterState()->step >= target);
        const long held = PresenterState()->step.value_or(-1);
        QTest::qWait(300);
        QCOMPARE(PresenterState()->step.value_or(-1), held);

        // A middle-button pick at frame 300's time zooms into that cell's quarter: 300..350.
        WriteClick(300 / 25.0, ipc::kMiddleButtonPressed);
        QTRY_VERIFY_WITH_TIMEOUT(sentNow() >= 4, 20000);
        QCOMPARE(takeSent(), (Texts{"pause", openLine(300, 350), "position 0", "play"}));
        QCOMPARE(window.Playback().Area().BeginFrame(), 300);
        QCOMPARE(window.Playback().Area().EndFrame(), 350);
        QCOMPARE(track->SelectionStart(), 300);
        QCOMPARE(track->SelectionEnd(), 350);
        QCOMPARE(track->value(), 325);
        QCOMPARE(ShownFrame(&window, "BeginImage"), 300);
        QCOMPARE(ShownFrame(&window, "EndImage"), 350);
        QCOMPARE(ShownFrame(&window, "CurrentImage"), 325);
        QCOMPARE(ShownBar(&window), ExpectedBar(&window, 300, 350));
        QTRY_VERIFY_WITH_TIMEOUT(PresenterState() && PresenterState()->stepCount.value_or(0) >= 12 &&
                                     PresenterState()->stepCount.value_or(0) <= 13,
                                 20000);  // 51 frames on 4 cells

        // A right-button pick comes back to the stretch before.
        WriteClick(310 / 25.0, ipc::kRightButtonPressed);
        QTRY_VERIFY_WITH_TIMEOUT(sentNow() >= 4, 20000);
        QCOMPARE(takeSent(), (Texts{"pause", openLine(200, 399), "position 0", "play"}));
        QCOMPARE(window.Playback().Area().BeginFrame(), 200);
        QCOMPARE(ShownFrame(&window, "EndImage"), 399);

        // "Save picture" of the running table: GridPresenter writes it, the table stays paused.
        const QString picture = FreshDir() + "/table.png";
        dialogs_.saves = {{picture}};
        Child<QAction>(&window, "SavePictureAction")->trigger();
        QCOMPARE(takeSent(), (Texts{"save_image " + picture.toStdString()}));
        QVERIFY(presenter.IsPaused());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(picture).size() > 0, 20000);
        Child<QPushButton>(&window, "PlayButton")->click();
        QCOMPARE(takeSent(), Texts{"play"});

        // "play this track again": at the last step the end check starts the table over.
        Child<QComboBox>(&window, "EndActionBox")->setCurrentIndex(2);
        QTRY_VERIFY_WITH_TIMEOUT(sentNow() >= 2, 60000);
        QCOMPARE(takeSent(), (Texts{"position 0", "play"}));
        Child<QComboBox>(&window, "EndActionBox")->setCurrentIndex(0);
        QTRY_VERIFY_WITH_TIMEOUT(output->value() < 40, 20000);

        // Stop closes the table and puts the slider back at 0 without a seek.
        Child<QPushButton>(&window, "StopButton")->click();
        QCOMPARE(takeSent(), Texts{"close"});
        QCOMPARE(output->value(), 0);
        QVERIFY(!presenter.IsOpen());

        // A double click on the list entry plays the file again from its start, whole.
        auto* list = Child<QListWidget>(&window, "ListBox1");
        emit list->itemDoubleClicked(list->item(0));
        QCOMPARE(takeSent(), (Texts{"pause", openLine(0, 399), "position 0", "play"}));
        QTRY_VERIFY_WITH_TIMEOUT(PresenterState() && PresenterState()->stepCount == 100, 20000);
        QVERIFY(dialogs_.messages.isEmpty());

        CloseAndSeeTheCompanionsGo(window);
    }

    // A GridPresenter that holds its names and never answers: Play waits in vain for
    // each acknowledgement while the window goes on handling events.
    void windowKeepsRunningWhileThePresenterIsSilent() {
        auto mark = ipc::InstanceMarker::create(ipc::kPresenterMarkerName);
        auto command = ipc::SharedBlock::create(ipc::kPresenterCommandName, ipc::kCommandBlockSize);
        auto result = ipc::SharedBlock::create(ipc::kPresenterResultName, ipc::kResultBlockSize);
        QVERIFY(mark && command && result);
        RecordingMailbox mailbox({100ms, 100ms, 8});
        MainWindowOptions options = Options(FreshDir());  // no companions at all
        options.presenterChannel = &mailbox;
        MainWindow window(options);
        window.AddPaths({"/videos/a.avi"});
        window.show();

        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(10);
        Child<QPushButton>(&window, "PlayButton")->click();
        timer.stop();
        QVERIFY2(ticks >= 50, qPrintable(QString("the timer fired %1 times during Play").arg(ticks)));
        QCOMPARE(dialogs_.messages.size(), 3);
        QCOMPARE(dialogs_.messages.at(0), QString("Error open"));
        QVERIFY2(dialogs_.messages.at(1).startsWith("open 0 0 4 4 "), qPrintable(dialogs_.messages.at(1)));
        QCOMPARE(dialogs_.messages.at(2), QString("Error position"));
        QVERIFY(window.Playback().Presenter().IsOpen());
        window.hide();
    }
};

QUILTOR_QTEST_MAIN(PlaybackWindowTest)
#include "playback_window_test.moc"
