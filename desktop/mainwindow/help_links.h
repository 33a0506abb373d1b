#pragma once
// The web addresses of the Help menu, the about box and the ffmpeg "Download" button.

namespace quiltor::desktop {

inline constexpr const char* kProductPage = "https://github.com/quiltor/quiltor";
inline constexpr const char* kOnlineHelpPage = "https://github.com/quiltor/quiltor/wiki";
inline constexpr const char* kFfmpegDownloadPage = "https://ffmpeg.org/download.html";
inline constexpr const char* kManualFileName = "QuiltorVideoPlayer.html";

}  // namespace quiltor::desktop
