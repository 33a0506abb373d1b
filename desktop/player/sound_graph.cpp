#include "player/sound_graph.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>

namespace quiltor::desktop {

QtSoundGraph::QtSoundGraph() = default;
QtSoundGraph::~QtSoundGraph() { release(); }

void QtSoundGraph::release(bool inSignal) {
    if (player_) {
        player_->disconnect();
        player_->stop();
    }
    if (inSignal) {
        if (player_) player_->deleteLater();
        if (output_) output_->deleteLater();
    } else {
        delete player_;
        delete output_;
    }
    player_ = nullptr;
    output_ = nullptr;
    loaded_ = false;
}

void QtSoundGraph::Start(const QString& path) {
    release();
    path_ = path;
    // Without a device to play on, the player keeps its own clock, silently.
    if (QMediaDevices::audioOutputs().isEmpty()) {
        if (events_.silent) events_.silent();
        return;
    }
    player_ = new QMediaPlayer;
    output_ = new QAudioOutput;
    output_->setVolume(volume_);
    player_->setAudioOutput(output_);
    QObject::connect(player_, &QMediaPlayer::mediaStatusChanged, [this](QMediaPlayer::MediaStatus status) {
        if (loaded_ || !player_) return;
        if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia) {
            loaded_ = true;
            if (!player_->hasAudio()) {
                release(true);
                if (events_.silent) events_.silent();
                return;
            }
            // The video track stays on, its pictures unseen: with it turned off, Qt's
            // GStreamer player was seen to stop for good after a seek on a loaded machine.
            // Qt makes the media seekable only after this signal, and a seek made in it
            // is lost: the player hears of it once the loop is back.
            QTimer::singleShot(0, player_, [this, loaded = player_] {
                if (player_ == loaded && events_.ready) events_.ready();
            });
        } else if (status == QMediaPlayer::InvalidMedia) {
            release(true);
            if (events_.failed) events_.failed("hdshow: unable to render " + path_);
        }
    });
    QObject::connect(player_, &QMediaPlayer::errorOccurred, [this](QMediaPlayer::Error error, const QString&) {
        if (error == QMediaPlayer::NoError || !player_) return;
        const QString message = (loaded_ ? "hdshow: unable to run " : "hdshow: unable to render ") + path_;
        release(true);
        if (events_.failed) events_.failed(message);
    });
    player_->setSource(QUrl::fromLocalFile(path));
}

void QtSoundGraph::Run() {
    if (player_) player_->play();
}
void QtSoundGraph::Pause() {
    if (player_) player_->pause();
}
void QtSoundGraph::Stop() { release(); }
void QtSoundGraph::SetRate(double rate) {
    if (player_) player_->setPlaybackRate(rate);
}
void QtSoundGraph::Seek(std::int64_t units) {
    if (player_) player_->setPosition(units / 10'000);
}
std::int64_t QtSoundGraph::Position() const { return player_ ? player_->position() * 10'000 : 0; }
void QtSoundGraph::SetVolume(float level) {
    volume_ = level;
    if (output_) output_->setVolume(level);
}

}  // namespace quiltor::desktop
