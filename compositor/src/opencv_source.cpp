/*
 * Wraps OpenCV's VideoCapture, opened with its FFmpeg backend, as a VideoSource: open replaces any
 * earlier capture, facts reads size, frame rate and frame count from the capture's properties, and
 * seeks, reads and skips pass straight to it.
 */
#include <opencv2/videoio.hpp>

#include "compositor/video_source.h"

namespace quiltor {

namespace {

class OpenCvSource final : public VideoSource {
public:
    bool open(const std::string& path) override {
        // Released first so a failed open leaves isOpened false rather than still on the earlier
        // file.
        capture_.release();
        const bool opened = capture_.open(path, cv::CAP_FFMPEG);
        SetMediaLogLevel();  // the capture sets FFmpeg's level on its first open
        return opened;
    }
    bool isOpened() const override { return capture_.isOpened(); }
    SourceFacts facts() const override {
        SourceFacts f;
        // An unopened capture gives default-constructed facts.
        if (!capture_.isOpened()) return f;
        f.width = static_cast<int>(capture_.get(cv::CAP_PROP_FRAME_WIDTH));
        f.height = static_cast<int>(capture_.get(cv::CAP_PROP_FRAME_HEIGHT));
        f.fps = capture_.get(cv::CAP_PROP_FPS);
        f.frameCount = static_cast<std::int64_t>(capture_.get(cv::CAP_PROP_FRAME_COUNT));
        return f;
    }
    bool setPosition(double frame) override {
        return capture_.isOpened() && capture_.set(cv::CAP_PROP_POS_FRAMES, frame);
    }
    bool read(cv::Mat& frame) override {
        // A read reported as successful but giving an empty Mat counts as a failure, so true
        // always comes with a frame.
        if (capture_.isOpened() && capture_.read(frame) && !frame.empty()) return true;
        frame.release();
        return false;
    }
    // grab advances one frame without retrieving it into a Mat.
    bool skip() override { return capture_.isOpened() && capture_.grab(); }
    void release() override { capture_.release(); }

private:
    // get() is not const in OpenCV's interface.
    mutable cv::VideoCapture capture_;
};

}  // namespace

std::unique_ptr<VideoSource> MakeOpenCvSource() { return std::make_unique<OpenCvSource>(); }

}  // namespace quiltor
