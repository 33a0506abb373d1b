/*
 * Joins the Playback tab's widgets and the shared actions to the PixelPump link, the area
 * selection, its control and the table presenter. The constructor builds each part from those
 * before it and links the area control and the presenter both ways. It then starts two timers that
 * drive the presenter's position poll and end check. The actions and sliders forward to the area
 * control or the presenter. The presenter calls back through this object for the output slider,
 * captions, status panels, file list, settings and source player.
 */
#include "mainwindow/playback_links.h"

#include <QAction>
#include <QGroupBox>
#include <QSignalBlocker>
#include <QSlider>

#include "mainwindow/files_page.h"
#include "mainwindow/main_actions.h"
#include "mainwindow/playback_page.h"

namespace quiltor::desktop {
namespace {

// Caption of the messages shown on the window passed in the options.
constexpr const char* kCaption = "Quiltor Video Player";
constexpr int kPollInterval = 200;      // ms, the table's position
constexpr int kEndCheckInterval = 1000;  // ms, the rate and the end action

}  // namespace

// Without a presenter channel in the options, the presenter uses this object's own mailbox_.
PlaybackLinks::PlaybackLinks(PlaybackLinksOptions options, const MainActions& actions, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      actions_(actions),
      messages_(*options_.dialogs, options_.window, kCaption),
      pump_(MainLinkOptions(options_.programDirectory.toStdString()), *options_.starter, waiter_),
      area_(pump_, messages_),
      areaControl_(area_, *options_.page),
      presenter_({.programDirectory = options_.programDirectory.toStdString()},
                 options_.presenterChannel ? *options_.presenterChannel : mailbox_, *options_.starter, waiter_, *this,
                 messages_, areaControl_) {
    // Closes the mutual link: presenter_ already holds areaControl_, and now areaControl_ holds
    // presenter_.
    areaControl_.SetTablePlayback(&presenter_);
    // The reader's three show steps run on this object's thread through PostToThreadOf, where they
    // redraw the begin, end and current thumbnails.
    reader_ = std::make_unique<ReadAreaImages>(
        area_, PostToThreadOf(this),
        ReadAreaImages::ShowSteps{[this] { areaControl_.ShowBeginFrame(); }, [this] { areaControl_.ShowEndFrame(); },
                                  [this] { areaControl_.ShowCurrentFrame(); }});
    connectActions(actions);

    // The timers run from construction until the destructor stops them.
    connect(&poll_, &QTimer::timeout, this, [this] { presenter_.PollStep(); });
    connect(&endCheck_, &QTimer::timeout, this, [this] { presenter_.EndCheck(); });
    poll_.start(kPollInterval);
    endCheck_.start(kEndCheckInterval);
}

// The timers stop first so that no tick reaches the presenter while the reader is being torn down.
PlaybackLinks::~PlaybackLinks() {
    poll_.stop();
    endCheck_.stop();
    StopReader();
}

// Resetting an already empty pointer does nothing, so closeEvent and the destructor may both call
// this.
void PlaybackLinks::StopReader() { reader_.reset(); }

void PlaybackLinks::connectActions(const MainActions& actions) {
    connect(actions.play, &QAction::triggered, this, [this] { presenter_.Play(); });
    connect(actions.pause, &QAction::triggered, this, [this] { presenter_.Pause(); });
    connect(actions.stop, &QAction::triggered, this, [this] { presenter_.Stop(); });
    connect(actions.previous, &QAction::triggered, this, [this] { presenter_.Previous(); });
    connect(actions.next, &QAction::triggered, this, [this] { presenter_.Next(); });
    // Space picks play or pause from the current state and triggers that action, so it runs the
    // same handler as the menu entry.
    connect(actions.playOrPause, &QAction::triggered, this, [this] { Trigger(PlayOrPause(presenter_.Playing())); });
    connect(actions.seekBack, &QAction::triggered, this, [this] { presenter_.SeekTenth(-1); });
    connect(actions.seekAhead, &QAction::triggered, this, [this] { presenter_.SeekTenth(1); });
    connect(actions.leaveZoom, &QAction::triggered, this, [this] { presenter_.LeaveZoom(); });
    // "Faster" and "Slower" change the pace setting, which the main window owns.

    connect(actions.setBegin, &QAction::triggered, this, [this] { areaControl_.SetBegin(); });
    connect(actions.setEnd, &QAction::triggered, this, [this] { areaControl_.SetEnd(); });
    connect(actions.selectAll, &QAction::triggered, this, [this] { areaControl_.SelectAll(); });
    connect(actions.backward, &QAction::triggered, this, [this] { areaControl_.Backward(); });
    connect(actions.forward, &QAction::triggered, this, [this] { areaControl_.Forward(); });
    connect(actions.toBeginning, &QAction::triggered, this, [this] { areaControl_.ToTheBeginning(); });
    connect(actions.toEnd, &QAction::triggered, this, [this] { areaControl_.ToTheEnd(); });
    // selectMinutes[i] selects kSelectionMinutes[i] minutes, e.g. index 2 selects 15.
    for (std::size_t i = 0; i < actions.selectMinutes.size(); ++i)
        connect(actions.selectMinutes[i], &QAction::triggered, this,
                [this, minutes = kSelectionMinutes[i]] { areaControl_.SelectMinutes(minutes); });

    PlaybackPage* page = options_.page;
    connect(page->AreaSlider(), &QSlider::valueChanged, this, [this] { areaControl_.TrackPositionChanged(); });
    connect(page->OutputTrackBar(), &QSlider::valueChanged, this, [this] { presenter_.SliderMoved(); });
    connect(page, &PlaybackPage::thumbnailsResized, this, [this] { areaControl_.ShowAreaSelection(); });
    connect(options_.files, &FilesPage::entryDoubleClicked, this, [this] { presenter_.DoubleClick(); });
}

// After StopReader no thumbnails are read, and only the area control learns the new frame count
// and rate.
void PlaybackLinks::FileChosen(const QString& path, int frames, double fps) {
    areaControl_.FileInfoRead(frames, fps);
    if (reader_) reader_->Wake(path.toStdString());
}

int PlaybackLinks::SliderPosition() const { return options_.page->OutputTrackBar()->value(); }
int PlaybackLinks::SliderMaximum() const { return options_.page->OutputTrackBar()->maximum(); }

void PlaybackLinks::SetSliderMaximum(int maximum) {
    // A position cut back by the new maximum is no seek of the user's.
    const QSignalBlocker quiet(options_.page->OutputTrackBar());
    // A negative maximum becomes 0; the blocker keeps the clamped position from reaching
    // SliderMoved.
    options_.page->OutputTrackBar()->setRange(0, std::max(0, maximum));
}

// Unblocked: a changed value emits valueChanged and so reaches presenter_.SliderMoved.
void PlaybackLinks::SetSliderPosition(int position) { options_.page->OutputTrackBar()->setValue(position); }

void PlaybackLinks::SetOutputCaption(const std::string& caption) {
    options_.page->OutputGroup()->setTitle(QString::fromStdString(caption));
}

void PlaybackLinks::SetStatusPanel(int number, const std::string& text) {
    if (options_.setStatusPanel) options_.setStatusPanel(number, QString::fromStdString(text));
}

int PlaybackLinks::FileCount() const { return options_.files->Files().Count(); }
int PlaybackLinks::CurrentIndex() const { return options_.files->Files().Current(); }
void PlaybackLinks::SetCurrentIndex(int index) { options_.files->MakeCurrent(index); }

std::string PlaybackLinks::FileAt(int index) const {
    const QStringList& entries = options_.files->Files().Entries();
    // An index outside the list gives an empty path.
    return index >= 0 && index < entries.size() ? entries[index].toStdString() : std::string();
}

// Without a runner the continuation runs at once, so callers still get their follow-up.
void PlaybackLinks::RunSelectionStep(std::function<void()> then) {
    if (options_.runSelectionStep)
        options_.runSelectionStep(std::move(then));
    else if (then)
        then();
}

FrameSize PlaybackLinks::SourceSize() const { return options_.sourceSize ? options_.sourceSize() : FrameSize{}; }

// Refreshes the stored copy on every call; a reference kept from an earlier call sees the values
// of the latest call.
const PlayerSettings& PlaybackLinks::Settings() const {
    settings_ = options_.settings ? options_.settings() : PlayerSettings{};
    return settings_;
}

// Until SetSourcePlayer gives a player, it reports no player showing, and the pause and open
// requests do nothing.
bool PlaybackLinks::SourcePlayerShowing() const { return player_ && player_->IsShowing(); }

void PlaybackLinks::PauseSourcePlayer() {
    if (player_) player_->Pause();
}

void PlaybackLinks::OpenInSourcePlayer(const std::string& path, double startSeconds) {
    if (player_) player_->Open(QString::fromStdString(path), startSeconds);
}

// Each command goes through its action, so Faster and Slower reach the main window's pace edit; a
// command with no case leaves action null and does nothing.
void PlaybackLinks::Trigger(PlaybackCommand command) {
    QAction* action = nullptr;
    switch (command) {
        case PlaybackCommand::Play: action = actions_.play; break;
        case PlaybackCommand::Pause: action = actions_.pause; break;
        case PlaybackCommand::SeekBack: action = actions_.seekBack; break;
        case PlaybackCommand::SeekAhead: action = actions_.seekAhead; break;
        case PlaybackCommand::Faster: action = actions_.faster; break;
        case PlaybackCommand::Slower: action = actions_.slower; break;
        case PlaybackCommand::LeaveZoom: action = actions_.leaveZoom; break;
    }
    if (action) action->trigger();
}

}  // namespace quiltor::desktop
