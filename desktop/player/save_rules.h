#pragma once
// The rules of the player's saves, without a window: the three save dialogs with their
// filters and extension rules, the picture file format, the rectangle dragged on the
// still picture, and ffmpeg's argument lists for the marked stretch.

#include <QRect>
#include <QSize>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <optional>

namespace quiltor::desktop {

enum class SaveKind { Picture, Video, Sound };

// The dialog's filter list in Qt's form ("All files (*.*);;BMP files (*.bmp);;…").
QString SaveFilters(SaveKind kind);

// The file name to write: a name that ends in none of the kind's known extensions
// (compared in lower case) gets the extension of the filter chosen, counted from 1;
// the first filter ("All files") gives the picture format setting's extension for
// pictures and nothing for video and sound.
QString FinalSaveName(SaveKind kind, const QString& chosen, int filter, int pictureFormat);

// Why a save into `output` is refused, for the user; nothing when it may go there. The
// video being played is never written over, under whatever name (device and inode).
std::optional<QString> RefusedSaveOutput(const QString& output, const QString& playing);

// The format a picture is written in, by its final extension: "BMP", "JPEG" or "PNG".
const char* PictureFileFormat(const QString& path);

// The rectangle of the frame picture (frame pixels) that a drag on the still picture
// from `origin` to `end` (still-picture pixels) covers, both corners included.
QRect FrameRectangle(QPoint origin, QPoint end, QSize still, QSize frame);

// ffmpeg's video filters for the table's turn: "hflip", "vflip", then the rotation;
// empty for no turn.
QString VideoFilters(int rotation, bool mirrorLeftRight, bool mirrorUpDown);

struct CutRequest {
    QString source;
    double begin = 0;   // seconds
    double length = 0;  // seconds
    QString output;
};
// -y -i source -ss begin -t length -b:v bitrate [-vf filters] output: each path one
// argument. The output is the save's part file, made before ffmpeg starts: hence -y.
QStringList SaveVideoArguments(const CutRequest& cut, int bitrateMbits, const QString& filters);
// -y -i source -ss begin -t length output.
QStringList SaveAudioArguments(const CutRequest& cut);

// The ffmpeg to start: the setting's file when it exists, else the ffmpeg on the PATH;
// empty when there is neither.
QString FindFfmpeg(const QString& setting);

}  // namespace quiltor::desktop
