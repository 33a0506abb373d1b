#pragma once
// What a cell reads video through: open a file, its facts, jump to a frame, read
// the next frame. The pipeline depends only on this, so the decoder can change.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <opencv2/core.hpp>

namespace quiltor {

struct SourceFacts {
    int width = 0;   // pixels, truncated
    int height = 0;
    double fps = 0;
    std::int64_t frameCount = 0;  // as reported, truncated
};

// Where a frame of the video lies: its file and its number and rate there. A source
// read from many files (a folder, a list) tells the file; one file's source leaves
// `file` empty, meaning the path it opened.
struct FramePlace {
    std::string file;
    std::int64_t frame = 0;
    double fps = 0;
};

class VideoSource {
public:
    virtual ~VideoSource() = default;
    virtual bool open(const std::string& path) = 0;
    virtual bool isOpened() const = 0;
    virtual SourceFacts facts() const = 0;
    // The next read returns frame `frame` (zero-based).
    virtual bool setPosition(double frame) = 0;
    // Reads the next frame as BGR; leaves `frame` empty when there is none.
    virtual bool read(cv::Mat& frame) = 0;
    // Moves past the next frame without converting it (used for frame steps).
    virtual bool skip() = 0;
    // Moves past the next `count` frames as `count` skips would, and tells how many it
    // passed; a source may leave undecoded those that no other frame refers to.
    virtual int skipFrames(int count) {
        int passed = 0;
        while (passed < count && skip()) ++passed;
        return passed;
    }
    virtual void release() = 0;

    // Decoding threads for the next open (0: the decoder's own choice). Many cells
    // decoding at once want one each; a source that cannot choose ignores it.
    virtual void setDecoderThreads(int /*threads*/) {}
    // Size of the pictures read() returns from now on (empty: the source's size).
    // A source that can scales while converting the colours; others return full size.
    virtual void setOutputSize(cv::Size /*size*/) {}
    // The file and number there of frame `frame` of the video.
    virtual FramePlace placeOf(std::int64_t frame) const { return {{}, frame, facts().fps}; }
    // The frame a seek to `frame` starts decoding from (the keyframe before it), so
    // that callers can plan reading on against seeking; -1 when the source cannot tell.
    virtual std::int64_t seekStart(std::int64_t /*frame*/) { return -1; }
};

using SourceFactory = std::function<std::unique_ptr<VideoSource>()>;

// OpenCV's capture.
std::unique_ptr<VideoSource> MakeOpenCvSource();

// FFmpeg's libraries directly: numbers frames as OpenCV's capture does, converts
// only the frames that are read, scales while converting, and leaves undecoded the
// frames passed over that nothing refers to (QUILTOR_DECODE_EVERY_FRAME=1: decodes
// them all, for measurements).
std::unique_ptr<VideoSource> MakeFfmpegSource();

// The decoder every program uses by default: FFmpeg's, or OpenCV's when the
// environment variable QUILTOR_VIDEO_SOURCE is "opencv".
std::unique_ptr<VideoSource> MakeFileSource();

// The source every program reads its input through: a folder or an ffconcat list
// as one video (compositor/joined_source.h), any other path by MakeFileSource's.
std::unique_ptr<VideoSource> MakeVideoSource();

// FFmpeg's libraries print warnings for every file a cell opens ("deprecated pixel
// format used", "EOI missing, emulating"): they print errors only, unless the
// environment variable QUILTOR_FFMPEG_LOG is "verbose". Every source sets the level
// when it opens a file (OpenCV's capture sets its own on its first).
void SetMediaLogLevel();

// Silences the warnings FFmpeg and OpenCV print on their own, for programs that
// report failures themselves in one clear line (QUILTOR_FFMPEG_LOG=verbose still wins).
void QuietMediaLogs();

// Whether QUILTOR_FFMPEG_LOG=verbose asks for the video libraries' own lines.
bool VerboseMediaLogs();

// The cores this process may run on (taskset and containers narrow them).
int UsableCores();

// Decoding threads for each of `decoders` sources working at once on this
// machine: one each when there are at least as many decoders as cores, else the
// cores shared out (QUILTOR_DECODER_THREADS overrides it, for measurements).
int DecoderThreadsEach(int decoders);
// Whether QUILTOR_DECODER_THREADS fixes every decoder's count.
bool DecoderThreadsFixed();

}  // namespace quiltor
