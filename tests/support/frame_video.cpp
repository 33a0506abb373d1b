#include "frame_video.h"

#include <cmath>
#include <stdexcept>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "process.h"

namespace quiltor::testing {

namespace {
// Digit d is painted as 16 d + 8, the middle of its band, so errors up to 7 survive.
int Level(int digit) { return digit * 16 + 8; }
}  // namespace

cv::Vec3b FrameColour(int index) {
    const int n = ((index % kMaxCodedFrames) + kMaxCodedFrames) % kMaxCodedFrames;
    return cv::Vec3b(static_cast<uchar>(Level(n & 15)), static_cast<uchar>(Level((n >> 4) & 15)),
                     static_cast<uchar>(Level((n >> 8) & 15)));
}

int DecodeFrameColour(const cv::Vec3b& pixel) {
    int n = 0;
    for (int c = 0; c < 3; ++c) {
        const int digit = pixel[c] / 16;
        if (std::abs(pixel[c] - Level(digit)) > 6) return -1;
        n |= digit << (4 * c);
    }
    return n;
}

int DecodeRegion(const cv::Mat& picture, const cv::Rect& region) {
    const cv::Scalar mean = cv::mean(picture(region));
    return DecodeFrameColour(cv::Vec3b(cv::saturate_cast<uchar>(mean[0]),
                                       cv::saturate_cast<uchar>(mean[1]),
                                       cv::saturate_cast<uchar>(mean[2])));
}

cv::Mat MakeCodedFrame(int index, int width, int height, FrameLook look) {
    const cv::Vec3b c = FrameColour(index);
    cv::Mat frame(height, width, CV_8UC3, cv::Scalar(c[0], c[1], c[2]));
    if (look == FrameLook::Marked) {
        frame(cv::Rect(width * 3 / 4, 0, width - width * 3 / 4, height)).setTo(cv::Scalar(255, 255, 255));
        frame(cv::Rect(0, height * 3 / 4, width * 3 / 4, height - height * 3 / 4))
            .setTo(cv::Scalar(128, 128, 128));
    }
    return frame;
}

void WriteCodedVideo(const std::string& path, const CodedVideo& video) {
    cv::VideoWriter writer(path, cv::CAP_FFMPEG, cv::VideoWriter::fourcc('F', 'F', 'V', '1'),
                           video.fps, cv::Size(video.width, video.height));
    if (!writer.isOpened()) throw std::runtime_error("cannot write test video " + path);
    for (int i = 0; i < video.frames; ++i)
        writer.write(MakeCodedFrame(i, video.width, video.height, video.look));
}

void TranscodeToH264(const std::string& from, const std::string& to, int gop) {
    const std::string g = std::to_string(gop);
    const ProcessResult r =
        RunProcess({"ffmpeg", "-v", "error", "-y", "-i", from, "-c:v", "libx264", "-preset",
                    "veryfast", "-crf", "12", "-g", g, "-keyint_min", g, "-sc_threshold", "0",
                    "-bf", "2", "-pix_fmt", "yuv420p", to});
    if (r.exitCode != 0) throw std::runtime_error("ffmpeg could not make " + to + ": " + r.err);
}

}  // namespace quiltor::testing
