#pragma once
// One value per file and process: every cell of a table opens the same file, and
// only the first to ask works the value out (the others wait for it). Keyed by the
// file's identity, size and time of change, so a recording that grows is asked again.

#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <list>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>

namespace quiltor {

template <typename T>
class PerFileCache {
public:
    explicit PerFileCache(std::size_t kept) : kept_(kept) {}

    // The value for `path`, made by `make` unless it is known or being made; a file
    // that cannot be looked at is never kept. An exception leaves `fallback` kept.
    T get(const std::string& path, const std::function<T()>& make, T fallback = T{}) {
        struct stat st {};
        if (stat(path.c_str(), &st) != 0) return make();
        const Stamp stamp{st.st_dev, st.st_ino, st.st_size,
                          static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
        std::promise<T> made;
        std::shared_future<T> ready;
        {
            std::lock_guard lock(mutex_);
            const auto it = std::find_if(values_.begin(), values_.end(), [&](const auto& e) { return e.first == stamp; });
            if (it != values_.end()) {
                values_.splice(values_.begin(), values_, it);  // most recent first
                ready = it->second;
            } else {
                values_.emplace_front(stamp, made.get_future().share());
                if (values_.size() > kept_) values_.pop_back();
            }
        }
        if (ready.valid()) return ready.get();
        try {
            T value = make();
            made.set_value(value);
            return value;
        } catch (...) {
            made.set_value(std::move(fallback));
            throw;
        }
    }

private:
    // A file as it is now: the same name written on or replaced is another file.
    using Stamp = std::tuple<dev_t, ino_t, off_t, std::int64_t>;

    const std::size_t kept_;
    std::mutex mutex_;
    std::list<std::pair<Stamp, std::shared_future<T>>> values_;
};

}  // namespace quiltor
