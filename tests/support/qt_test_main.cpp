/*
 * Gives each Qt Test process a temp root of its own, with ipc, config and runtime folders, and
 * points TMPDIR, QUILTOR_IPC_DIR, XDG_RUNTIME_DIR and QUILTOR_CONFIG_DIR into it. It then runs the
 * body and removes the root unless QUILTOR_KEEP_TEST_FILES is set.
 */
#include "qt_test_main.h"

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace quiltor::testing {

int RunQtTestProcess(int argc, char** argv, const std::function<int(int&, char**)>& body) {
    const char* base = std::getenv("TMPDIR");
    std::string root = std::string(base && *base ? base : "/tmp") + "/quiltor-qtest-XXXXXX";
    // Exit status 2 means that no root could be made and nothing ran.
    if (!mkdtemp(root.data())) return 2;
    namespace fs = std::filesystem;
    fs::create_directory(root + "/ipc");
    fs::permissions(root + "/ipc", fs::perms::owner_all);
    fs::create_directory(root + "/config");
    fs::create_directory(root + "/runtime");
    // Qt expects XDG_RUNTIME_DIR to be owner-only and warns when it is not.
    fs::permissions(root + "/runtime", fs::perms::owner_all);
    setenv("TMPDIR", root.c_str(), 1);
    setenv("QUILTOR_IPC_DIR", (root + "/ipc").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
    setenv("QUILTOR_CONFIG_DIR", (root + "/config").c_str(), 1);
    // The final 0 keeps a platform the caller already chose.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);

    const int result = body(argc, argv);

    if (!std::getenv("QUILTOR_KEEP_TEST_FILES")) {
        std::error_code ignored;
        // Removal errors are ignored, so the test's own result is what the process returns.
        fs::remove_all(root, ignored);
    }
    return result;
}

}  // namespace quiltor::testing
