#include "mainwindow/logic/area_selection.h"

#include <cctype>
#include <cstring>
#include <new>
#include <vector>

#include "common/text.h"
#include "ipc/shared_block.h"

namespace quiltor::desktop {

namespace {

// The words of a text separated by blanks.
std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        const std::size_t start = i;
        while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    return words;
}

bool StartsNumber(std::string_view word, bool real) {
    if (!word.empty() && (word[0] == '-' || word[0] == '+')) word.remove_prefix(1);
    if (real && word.size() > 1 && word[0] == '.') word.remove_prefix(1);
    return !word.empty() && std::isdigit(static_cast<unsigned char>(word[0]));
}

}  // namespace

AreaSelection::AreaSelection(PixelPumpLink& link, MessageSink& messages) : link_(link), messages_(messages) {}

int AreaSelection::Open(const std::string& path) {
    link_.EnsureRunning();
    std::string result;
    const std::string command = "open " + path;
    const int code = link_.RunExchange([&] { return link_.SendCommand(command, result); });
    if (code != 0) {
        messages_.ShowMessage("Error code: " + std::to_string(code));
        return code;
    }
    AcceptDescription(result);
    return code;
}

void AreaSelection::AcceptDescription(std::string_view description) {
    // As a scan of "%d %d %li %lf" does: the fields up to the first unreadable word.
    const auto words = Words(description);
    std::atomic<int>* const integers[] = {&width_, &height_, &frameCount_};
    std::size_t i = 0;
    for (; i < 3 && i < words.size() && StartsNumber(words[i], false); ++i) *integers[i] = ParseLeadingInt(words[i]);
    if (i == 3 && words.size() > 3 && StartsNumber(words[3], true)) fps_ = ParseLeadingDouble(words[3]);

    opened_ = true;
    {
        std::lock_guard<std::mutex> hold(pictureLock_);
        picture_.Resize(width_, height_);
    }
    beginFrame_ = 0;
    endFrame_ = frameCount_ - 1;
    currentFrame_ = frameCount_ / 2;
    busy_ = false;
}

int AreaSelection::ReadFrame(int frame) {
    if (!opened_) return kReadNotOpened;
    if (busy_.exchange(true)) return kReadBusy;
    const ReadOutcome outcome = link_.RunExchange([&] { return Exchange(frame); });
    busy_ = false;
    if (!outcome.message.empty()) messages_.ShowMessage(outcome.message);
    return outcome.code;
}

AreaSelection::ReadOutcome AreaSelection::Exchange(int frame) {
    std::string result;
    const int code = link_.SendCommand("read " + std::to_string(frame) + " 1", result);
    if (code != 0) return {code, {}};
    if (!result.empty()) return {kReadFailed, {}};

    auto area = ipc::SharedBlock::open(ipc::PumpDataName(link_.Tag()));
    if (!area) return {kReadDone, {}};  // no data area: the picture stays as it was
    const int width = width_;
    const int height = height_;
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
    std::vector<unsigned char> copy;
    {
        auto view = area->map(bytes);
        if (!view) return {kReadDone, "Map error"};
        try {
            copy.resize(bytes);
        } catch (const std::bad_alloc&) {
            return {kReadDone, "Copy memory error"};
        }
        std::memcpy(copy.data(), view->data(), bytes);
    }
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    std::lock_guard<std::mutex> hold(pictureLock_);
    for (int r = 0; r < height; ++r) {
        unsigned char* row = picture_.Row(r);
        if (!row || picture_.RowBytes() != rowBytes)
            return {kReadDone, "ScanLine error: " + std::to_string(r) + " " + std::to_string(height)};
        std::memcpy(row, copy.data() + rowBytes * static_cast<std::size_t>(r), rowBytes);
    }
    return {kReadDone, {}};
}

Picture24 AreaSelection::Picture() const {
    std::lock_guard<std::mutex> hold(pictureLock_);
    return picture_;
}

}  // namespace quiltor::desktop
