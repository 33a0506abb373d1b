#include "mainwindow/file_list.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>

namespace quiltor::desktop {

void FileList::Add(const QStringList& paths) {
    entries_ += paths;
    if (current_ < 0 && !entries_.isEmpty()) current_ = 0;
}

void FileList::RemoveAt(int index) {
    entries_.removeAt(index);
    if (current_ == index) current_ = -1;
    else if (current_ > index) --current_;
}

void FileList::DeleteRows(QList<int> rows) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        if (*it >= 0 && *it < Count()) RemoveAt(*it);
}

void FileList::Clear() {
    entries_.clear();
    current_ = -1;
}

void FileList::DeleteTwins() {
    for (int i = 0; i < Count() - 1; ++i)
        for (int j = Count() - 1; j > i; --j)
            if (entries_[j] == entries_[i]) RemoveAt(j);
}

void FileList::Sort() {
    std::stable_sort(entries_.begin(), entries_.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    current_ = -1;
}

QString FileList::Caption() const { return ListCaption(Count(), current_); }

QString ListCaption(int count, int current) {
    if (count == 0) return QStringLiteral("Files list");
    return QStringLiteral("Files list (%1/%2)").arg(current + 1).arg(count);
}

QString SaveListFile(const QString& path, const QStringList& entries) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return QStringLiteral("Can't write the file list %1: %2").arg(path, file.errorString());
    for (const QString& entry : entries) {
        file.write(entry.toUtf8());
        file.write("\r\n");
    }
    if (!file.commit()) return QStringLiteral("Can't write the file list %1: %2").arg(path, file.errorString());
    return {};
}

std::optional<QStringList> LoadListFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QStringList entries;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r')) line.chop(1);
        // The last line end closes the last entry; it does not open an empty one.
        if (i == lines.size() - 1 && line.isEmpty()) break;
        entries << QString::fromUtf8(line);
    }
    return entries;
}

}  // namespace quiltor::desktop
