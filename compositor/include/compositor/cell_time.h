#pragma once
// The source time a cell shows with `stamp`: where its frame lies in the video
// ("1:02:03"), or for a camera archive the wall-clock time the frame was recorded,
// the time in the archive's name plus the frame's offset in it ("23:59:58",
// "2026-12-17 00:00:01" when the video spans more than one day).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <opencv2/core.hpp>

#include "compositor/table_layout.h"
#include "compositor/video_source.h"

namespace quiltor {

// The local time an archive's name tells: "2026-12-16 23-30-00 camera_1.avi",
// "... all cameras.avi", and their numbered forms ("... camera_1 (2).avi"). Any
// folder before the name is ignored.
std::optional<std::chrono::sys_seconds> ArchiveNameTime(std::string_view path);

// The text for frame `frame` of a video at `fps` that lies at `place`: the archive's
// wall-clock time when the place's file is named as an archive, with the date when
// `withDate`; else the position in the video, h:mm:ss. Seconds are truncated.
std::string CellTimeText(const FramePlace& place, std::int64_t frame, double fps, bool withDate);

// Whether the video's wall-clock times need their date: its first and last frames
// were recorded on different days.
bool CellTimesNeedDate(const VideoSource& source);

// The text for frame `frame` of an open source.
std::string CellTimeText(const VideoSource& source, std::int64_t frame);

// Draws `text` small into the top-left corner of the cell, light with a dark outline
// so it reads on any picture, never outside the cell.
void DrawCellTime(cv::Mat& canvas, const CellRect& cell, const std::string& text);

}  // namespace quiltor
