#pragma once
// The file list of the "Files" tab as a plain model: entries in the order of adding,
// duplicates allowed, one current index (-1 for none), and the list file on disk.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "settings/app_paths.h"

namespace quiltor::desktop {

class FileList {
public:
    const QStringList& Entries() const { return entries_; }
    int Count() const { return static_cast<int>(entries_.size()); }
    int Current() const { return current_; }
    void SetCurrent(int index) { current_ = index >= 0 && index < Count() ? index : -1; }
    QString CurrentEntry() const { return current_ >= 0 ? entries_[current_] : QString(); }

    // Appends in the given order; when no entry is current the first one becomes current.
    void Add(const QStringList& paths);
    // Removes the given rows, walking from the last to the first. The current entry
    // stays current when it survives; otherwise no entry is current.
    void DeleteRows(QList<int> rows);
    void Clear();
    // Removes later copies of a path (exact text, letter case counts); the first stays.
    void DeleteTwins();
    // Ascending without regard to letter case; duplicates stay; afterwards no entry is current.
    void Sort();

    // "Files list" or "Files list (current + 1/count)".
    QString Caption() const;

private:
    void RemoveAt(int index);

    QStringList entries_;
    int current_ = -1;
};

QString ListCaption(int count, int current);

// One path per line, UTF-8 without a byte-order mark, lines ended by CR LF.
// Returns what failed, naming the file, or an empty text.
QString SaveListFile(const QString& path, const QStringList& entries);
// Nothing when the file does not exist, cannot be read or is not a regular file; lines
// may end in LF alone.
std::optional<QStringList> LoadListFile(const QString& path);

}  // namespace quiltor::desktop
