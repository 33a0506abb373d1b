/*
 * Holds the player's save rules as plain functions with no window: a static table per save kind
 * gives the dialog's filter text, the extensions that count as already given and the extension
 * each filter adds. The rest are separate steps of a save that touch no shared state: naming the
 * file, refusing the playing file as output, choosing the picture format, mapping a dragged
 * rectangle onto frame pixels, and building ffmpeg's arguments.
 */
#include "player/save_rules.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <array>

#include <QFile>

#include "common/file_identity.h"
#include "common/text.h"
#include "settings/player_settings.h"

namespace quiltor::desktop {
namespace {

struct SaveDialogRule {
    const char* filters;
    // Unused slots are nullptr, and every loop over them skips those.
    std::array<const char*, 4> known;  // lower-case extensions, point included
    // Slot 0 is filter 1 ("All files"), which adds nothing here. A nullptr slot, such as picture
    // filter 5, leaves the name as chosen.
    std::array<const char*, 5> byFilter;  // filter 1..5; filter 1 is "All files"
};

const SaveDialogRule& RuleOf(SaveKind kind) {
    static const SaveDialogRule picture{
        "All files (*.*);;BMP files (*.bmp);;JPEG files (*.jpg);;PNG files (*.png)",
        {".png", ".jpg", ".bmp", nullptr},
        {nullptr, ".bmp", ".jpg", ".png", nullptr}};
    static const SaveDialogRule video{
        "All files (*.*);;OGV files (*.ogv);;AVI files (*.avi);;MP4 files ( *.mp4);;MKV files (*.mkv)",
        {".ogv", ".avi", ".mp4", ".mkv"},
        {nullptr, ".ogv", ".avi", ".mp4", ".mkv"}};
    static const SaveDialogRule sound{"All files (*.*);;OGG files (*.ogg);;MP3 files (*.mp3);;WAV files (*.wav)",
                                      {".ogg", ".mp3", ".wav", nullptr},
                                      {nullptr, ".ogg", ".mp3", ".wav", nullptr}};
    switch (kind) {
        case SaveKind::Picture: return picture;
        case SaveKind::Video: return video;
        case SaveKind::Sound: return sound;
    }
    // Reached only by a value outside the three named kinds; it falls back to the picture rule.
    return picture;
}

QString LowerExtension(const QString& path) {
    return QString::fromStdString(FileExtension(path.toStdString())).toLower();
}

}  // namespace

QString SaveFilters(SaveKind kind) { return QString::fromLatin1(RuleOf(kind).filters); }

QString FinalSaveName(SaveKind kind, const QString& chosen, int filter, int pictureFormat) {
    const SaveDialogRule& rule = RuleOf(kind);
    // The known-extension test is done in lower case, so "Shot.PNG" is kept as typed.
    const QString extension = LowerExtension(chosen);
    for (const char* known : rule.known)
        if (known && extension == QLatin1String(known)) return chosen;
    const char* added = nullptr;
    // For example, a picture named "shot" with filter 1 and the JPEG format setting becomes
    // "shot.jpg". A video named "clip" with filter 3 takes byFilter[2] and becomes "clip.avi". A
    // filter outside 1..5 leaves the name unchanged.
    if (filter == 1 && kind == SaveKind::Picture)
        added = pictureFormat == kPictureBmp ? ".bmp" : pictureFormat == kPictureJpeg ? ".jpg" : ".png";
    else if (filter >= 1 && filter <= 5)
        added = rule.byFilter[filter - 1];
    return added ? chosen + QLatin1String(added) : chosen;
}

std::optional<QString> RefusedSaveOutput(const QString& output, const QString& playing) {
    // Both paths go through the local 8-bit file-name encoding before SameFile compares them.
    if (!SameFile(QFile::encodeName(output).toStdString(), QFile::encodeName(playing).toStdString()))
        return std::nullopt;
    return QString("\"%1\" is the video being played; choose another name.").arg(output);
}

const char* PictureFileFormat(const QString& path) {
    const QString extension = LowerExtension(path);
    if (extension == ".bmp") return "BMP";
    if (extension == ".jpg") return "JPEG";
    return "PNG";
}

QRect FrameRectangle(QPoint origin, QPoint end, QSize still, QSize frame) {
    // Clamping to at least 1 keeps the divisor nonzero when the still is 0 or 1 pixel wide or
    // high.
    const long long stillRight = std::max(1, still.width() - 1);
    const long long stillBottom = std::max(1, still.height() - 1);
    const long long frameRight = frame.width() - 1;
    const long long frameBottom = frame.height() - 1;
    // Multiply first, then divide: the corner pixels map onto the frame's corner pixels.
    auto x1 = static_cast<int>(std::clamp(frameRight * origin.x() / stillRight, 0LL, frameRight));
    auto y1 = static_cast<int>(std::clamp(frameBottom * origin.y() / stillBottom, 0LL, frameBottom));
    auto x2 = static_cast<int>(std::clamp(end.x() * frameRight / stillRight, 0LL, frameRight));
    auto y2 = static_cast<int>(std::clamp(end.y() * frameBottom / stillBottom, 0LL, frameBottom));
    // A drag may go up or left, so each pair of corners is ordered before the size is taken. The
    // +1 counts both edge pixels.
    if (y2 < y1) std::swap(y1, y2);
    const int left = std::min(x1, x2);
    return QRect(left, y1, std::max(x1, x2) - left + 1, y2 - y1 + 1);
}

QString VideoFilters(int rotation, bool mirrorLeftRight, bool mirrorUpDown) {
    QStringList filters;
    if (mirrorLeftRight) filters << "hflip";
    if (mirrorUpDown) filters << "vflip";
    // Flips come first and the rotation after. transpose=1 turns 90 degrees clockwise and
    // transpose=2 turns 90 degrees counter-clockwise, so two of the latter make 180. Any other
    // rotation value adds no filter.
    if (rotation == 90) filters << "transpose=1";
    if (rotation == 180) filters << "transpose=2,transpose=2";
    if (rotation == 270) filters << "transpose=2";
    return filters.join(',');
}

namespace {
QStringList CutArguments(const CutRequest& cut) {
    // With -ss placed after -i, ffmpeg finds the begin by decoding from the start of the source
    // rather than by seeking the input.
    return {"-y", "-i", cut.source, "-ss", QString::fromStdString(FormatDecimal(cut.begin)), "-t",
            QString::fromStdString(FormatDecimal(cut.length))};
}
}  // namespace

QStringList SaveVideoArguments(const CutRequest& cut, int bitrateMbits, const QString& filters) {
    QStringList arguments = CutArguments(cut);
    // Megabits become bits in long long, because a setting above 2147 would overflow int.
    arguments << "-b:v" << QString::number(static_cast<long long>(bitrateMbits) * 1000000);
    if (!filters.isEmpty()) arguments << "-vf" << filters;
    arguments << cut.output;
    return arguments;
}

QStringList SaveAudioArguments(const CutRequest& cut) { return CutArguments(cut) << cut.output; }

QString FindFfmpeg(const QString& setting) {
    // An empty setting, or one naming no executable file, falls through to the PATH search. That
    // search returns an empty string when nothing is found.
    if (!setting.isEmpty()) {
        const QFileInfo file(setting);
        if (file.isFile() && file.isExecutable()) return file.absoluteFilePath();
    }
    return QStandardPaths::findExecutable("ffmpeg");
}

}  // namespace quiltor::desktop
