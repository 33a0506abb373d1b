#pragma once
// What the fuzz targets share: the input as text or words, a check that ends the run
// with the broken rule, and a private folder for the targets that need files or names.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace quiltor::fuzz {

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The input's lines (LF), the last one without its line end; an empty input has none.
inline std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.emplace_back(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return lines;
}

// A rule of the parser that the input broke: the fuzzer keeps the input as a crash.
[[noreturn]] inline void Broken(const char* rule, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: broken: %s\n", file, line, rule);
    std::abort();
}
#define FUZZ_CHECK(rule) ((rule) ? (void)0 : ::quiltor::fuzz::Broken(#rule, __FILE__, __LINE__))

// A folder of this process, made once, in memory where the system has /dev/shm, and
// removed when the run ends. Its path is also set as QUILTOR_IPC_DIR, so named blocks
// stay private too.
inline const std::string& PrivateFolder() {
    // Kept apart from the string, which may be destroyed before the removal runs.
    static char removeAtExit[4096];
    static const std::string folder = [] {
        const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::getenv("TMPDIR");
        std::string path = std::string(base && *base ? base : "/tmp") + "/quiltor-fuzz-XXXXXX";
        if (path.size() >= sizeof removeAtExit || !mkdtemp(path.data()))
            Broken("a private folder can be made", __FILE__, __LINE__);
        setenv("QUILTOR_IPC_DIR", path.c_str(), 1);
        path.copy(removeAtExit, path.size());
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(removeAtExit, ignored);
        });
        return path;
    }();
    return folder;
}

}  // namespace quiltor::fuzz
