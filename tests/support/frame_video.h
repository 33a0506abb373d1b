#pragma once
// Test videos whose frames tell their own number.
//
// Frame n is painted in a colour that codes n in three 4-bit digits (one per
// channel), so a frame scaled into any cell, or passed through a lossy codec, still
// reads back as its number.

#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace quiltor::testing {

inline constexpr int kMaxCodedFrames = 4096;

cv::Vec3b FrameColour(int index);
// The frame number a pixel codes, or -1 when the pixel is not near any code.
int DecodeFrameColour(const cv::Vec3b& pixel);
// The number coded by the mean colour of a region.
int DecodeRegion(const cv::Mat& picture, const cv::Rect& region);

enum class FrameLook {
    Solid,   // the whole frame in the code colour
    Marked,  // code colour with a white band at the right and a grey band at the bottom,
             // so that mirrors and rotations show
};

cv::Mat MakeCodedFrame(int index, int width, int height, FrameLook look = FrameLook::Solid);

struct CodedVideo {
    int frames = 100;
    int width = 64;
    int height = 48;
    double fps = 25;
    FrameLook look = FrameLook::Solid;
    int first = 0;  // the number the first frame codes; the rest count on
};

// Writes a lossless video (FFV1 in Matroska or AVI, from the path's extension).
// Throws std::runtime_error when it cannot.
void WriteCodedVideo(const std::string& path, const CodedVideo& video);

// Writes frame-coded video as a recorder does (MPEG-4 Part 2 tagged XVID in an AVI, a
// keyframe every `gop` frames) and stops as a killed recorder stops: every frame on
// disk, but neither the index nor the header's frame counts, which are written on
// closing. Throws std::runtime_error when it cannot.
void WriteCrashCutAvi(const std::string& path, const CodedVideo& video, int gop = 12);

// A folder read as one video: frame-coded files whose numbers count on from one file
// into the next, "1.mkv" (frames 0-29), "2.mkv" (30-74), "3.mkv" (not a video at
// all), "4.mkv" (75-94, 32 x 32 where the others are 64 x 48), "5.mp4" (95-119,
// H.264) and "notes.txt". Returns the folder's path.
struct JoinedFolder {
    std::string path;
    std::string broken;  // the file that is no video
    int frames = 120;
    std::vector<int> joins = {30, 75, 95};  // first frames of the files after the first
};
JoinedFolder WriteJoinedFolder(const std::string& dir);

// The number of the keyframe FFmpeg's demuxer lands on when a seek aims 16 frames
// before `frame`, the capture's rule (frames numbered by their presentation time).
std::int64_t KeyframeASeekLandsOn(const std::string& path, std::int64_t frame);

// Re-encodes a video as H.264 (keyframe every `gop` frames, B-frames on) with ffmpeg.
void TranscodeToH264(const std::string& from, const std::string& to, int gop = 12);

}  // namespace quiltor::testing
