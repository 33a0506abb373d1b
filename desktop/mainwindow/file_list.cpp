/*
 * Holds the file list as plain entries with one current index, and reads and writes the list file.
 * Each removal goes through RemoveAt, which keeps the current index pointing at the same entry or
 * sets it to -1.
 */
#include "mainwindow/file_list.h"

#include <algorithm>

#include "common/safe_file.h"

namespace quiltor::desktop {

void FileList::Add(const QStringList& paths) {
    entries_ += paths;
    // The current entry is set only when none was current before, so adding to a list keeps the
    // entry that was current.
    if (current_ < 0 && !entries_.isEmpty()) current_ = 0;
}

void FileList::RemoveAt(int index) {
    entries_.removeAt(index);
    // Removing a row before the current one shifts the index down. For example, with current 3,
    // removing row 1 makes it 2.
    if (current_ == index) current_ = -1;
    else if (current_ > index) --current_;
}

void FileList::DeleteRows(QList<int> rows) {
    // Sorting and removing repeats makes the walk from the end work. For example, rows {2, 0, 2}
    // become {0, 2}, then row 2 is removed before row 0, so row 0 still points at the same entry.
    // Rows out of range are skipped.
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
    // j runs down from the end, so each removal shifts only entries already checked. Count is read
    // again on each pass.
    for (int i = 0; i < Count() - 1; ++i)
        for (int j = Count() - 1; j > i; --j)
            if (entries_[j] == entries_[i]) RemoveAt(j);
}

void FileList::Sort() {
    // A stable sort keeps entries that differ only in letter case in the order they had.
    std::stable_sort(entries_.begin(), entries_.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    current_ = -1;
}

QString FileList::Caption() const { return ListCaption(Count(), current_); }

QString ListCaption(int count, int current) {
    if (count == 0) return QStringLiteral("Files list");
    // With no current entry the first number is 0. For example, a count of 5 with current -1 gives
    // "Files list (0/5)".
    return QStringLiteral("Files list (%1/%2)").arg(current + 1).arg(count);
}

QString SaveListFile(const QString& path, const QStringList& entries) {
    QByteArray text;
    // Every entry, including the last, ends with CR LF.
    for (const QString& entry : entries) text += entry.toUtf8() + "\r\n";
    const auto written = WriteFileAtomically(path.toStdString(), std::string_view(text.constData(), text.size()));
    if (!written) return QStringLiteral("The file list was not saved: %1").arg(QString::fromStdString(written.message()));
    return {};
}

std::optional<QStringList> LoadListFile(const QString& path) {
    const auto text = ReadRegularFile(path.toStdString());
    if (!text) return std::nullopt;
    QStringList entries;
    const QList<QByteArray> lines = QByteArray::fromStdString(*text).split('\n');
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
