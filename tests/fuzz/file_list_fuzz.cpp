// "files.list": the list read from any file is saved and reads back unchanged.

#include <QFile>
#include <fstream>

#include "fuzz_support.h"
#include "mainwindow/file_list.h"

using namespace quiltor;
using namespace quiltor::desktop;

// Any bytes saved as files.list must load without failure, give entries free of line feeds, save
// without an error text, and load back to the same list.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::PrivateFolder() + "/files.list";
    {
        // The inner scope closes the stream, so the bytes are flushed before LoadListFile opens
        // the file.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const QString file = QString::fromStdString(path);
    const auto entries = LoadListFile(file);
    FUZZ_CHECK(entries.has_value());
    for (const QString& entry : *entries) FUZZ_CHECK(!entry.contains(QLatin1Char('\n')));

    FUZZ_CHECK(SaveListFile(file, *entries).isEmpty());
    const auto again = LoadListFile(file);
    FUZZ_CHECK(again.has_value() && *again == *entries);
    return 0;
}
