#pragma once
// The sound of the source player: a media engine that plays the same file as the
// pictures and, while it runs, is the player's clock. Positions are in 100-nanosecond
// units. Everything is on the UI thread; Start answers later through its events.

#include <QString>
#include <cstdint>
#include <functional>

class QAudioOutput;
class QMediaPlayer;

namespace quiltor::desktop {

class SoundGraph {
public:
    struct Events {
        std::function<void()> ready;                    // loaded with sound: may run now
        std::function<void()> silent;                   // no sound track or no output device
        std::function<void(const QString&)> failed;     // "hdshow: …"; the graph is gone
    };
    virtual ~SoundGraph() = default;
    virtual void SetEvents(Events events) = 0;
    virtual void Start(const QString& path) = 0;
    virtual void Run() = 0;
    virtual void Pause() = 0;
    // Stops and releases the graph.
    virtual void Stop() = 0;
    virtual void SetRate(double rate) = 0;
    virtual void Seek(std::int64_t units) = 0;
    virtual std::int64_t Position() const = 0;
    virtual void SetVolume(float level) = 0;  // 0..1, kept for the next graph
};

// Qt Multimedia: a QMediaPlayer with a QAudioOutput and no video output, so that the
// only pictures are PixelPump's.
class QtSoundGraph final : public SoundGraph {
public:
    QtSoundGraph();
    ~QtSoundGraph() override;
    void SetEvents(Events events) override { events_ = std::move(events); }
    void Start(const QString& path) override;
    void Run() override;
    void Pause() override;
    void Stop() override;
    void SetRate(double rate) override;
    void Seek(std::int64_t units) override;
    std::int64_t Position() const override;
    void SetVolume(float level) override;

private:
    // Ends the graph; inside one of its own signals the objects are deleted later.
    void release(bool inSignal = false);

    Events events_;
    QString path_;
    bool loaded_ = false;
    float volume_ = 0.5F;
    QMediaPlayer* player_ = nullptr;
    QAudioOutput* output_ = nullptr;
};

}  // namespace quiltor::desktop
