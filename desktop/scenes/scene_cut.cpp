#include "scenes/scene_cut.h"

namespace quiltor::desktop {

QStringList CutArguments(const SceneRow& row, int bitrateMbits, const QString& output) {
    return {"-i",
            QString::fromStdString(row[kColumnFile]),
            "-ss",
            QString::fromStdString(row[kColumnPosition]),
            "-t",
            QString::fromStdString(row[kColumnDuration]),
            "-b:v",
            QString::number(static_cast<long long>(bitrateMbits) * 1000000),
            output};
}

QString FfmpegProgram(const std::string& setting) {
    return setting.empty() ? QStringLiteral("ffmpeg") : QString::fromStdString(setting);
}

}  // namespace quiltor::desktop
