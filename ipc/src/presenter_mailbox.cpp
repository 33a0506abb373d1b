#include "ipc/presenter_mailbox.h"

#include <algorithm>
#include <cstring>

#include "ipc/presenter_protocol.h"
#include "ipc/settled_text.h"

namespace quiltor::ipc {

namespace {

// Copies a text and its terminator into a field, cut to fit.
void PutField(unsigned char* field, std::size_t size, const std::string& text) {
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(field, text.data(), n);
    field[n] = 0;
}

}  // namespace

PresenterMailbox::PresenterMailbox(InstanceMarker marker, SharedBlock command, SharedBlock result,
                                   BlockMapping commandView, BlockMapping resultView)
    : marker_(std::move(marker)),
      command_(std::move(command)),
      result_(std::move(result)),
      commandView_(std::move(commandView)),
      resultView_(std::move(resultView)) {}

IpcResult<PresenterMailbox> PresenterMailbox::create() {
    using Result = IpcResult<PresenterMailbox>;
    auto marker = InstanceMarker::create(kPresenterMarkerName);
    if (!marker) return Result::failure(marker.code(), marker.message());
    // Only the marker tells of another presenter; a block held without it is an error.
    auto blockFailure = [](IpcError code, const std::string& message) {
        return Result::failure(code == IpcError::Taken ? IpcError::SystemError : code, message);
    };
    auto command = SharedBlock::create(kPresenterCommandName, kCommandBlockSize);
    if (!command) return blockFailure(command.code(), command.message());
    auto result = SharedBlock::create(kPresenterResultName, kResultBlockSize);
    if (!result) return blockFailure(result.code(), result.message());
    // The presenter's own blocks have their full size, so they stay mapped for its life.
    auto commandView = command->map(kCommandBlockSize);
    if (!commandView) return Result::failure(commandView.code(), commandView.message());
    auto resultView = result->map(kResultBlockSize);
    if (!resultView) return Result::failure(resultView.code(), resultView.message());
    return PresenterMailbox(std::move(*marker), std::move(*command), std::move(*result), std::move(*commandView),
                            std::move(*resultView));
}

std::string PresenterMailbox::poll() const {
    // A client may be writing at this moment, and a half-written text would be taken
    // for a command of its own; only a changed text is worth waiting on.
    std::string text = ReadText(commandView_.data(), kMaxCommandText + 1);
    if (text == lastPolled_) return text;
    lastPolled_ = ReadSettledText(commandView_.data(), kMaxCommandText + 1);
    return lastPolled_;
}

std::string PresenterMailbox::peek() const { return ReadText(commandView_.data(), kMaxCommandText + 1); }

void PresenterMailbox::acknowledge() {
    unsigned char* text = commandView_.data();
    text[0] = 'O';
    text[1] = 'K';
    text[2] = 0;
}

void PresenterMailbox::writePosition(long step, long stepCount) {
    PutField(resultView_.data() + kPositionOffset, kResultFieldSize, FormatPositionText(step, stepCount));
}

void PresenterMailbox::writeClick(long step, long stepCount, double seconds, int eventCode) {
    unsigned char buffer[kKeyOffset] = {};
    PutField(buffer + kPositionOffset, kResultFieldSize, FormatPositionText(step, stepCount));
    PutField(buffer + kClickOffset, kResultFieldSize, FormatClickText(seconds, eventCode));
    std::memcpy(resultView_.data(), buffer, sizeof buffer);
}

void PresenterMailbox::writeKey(PresenterKey key) {
    unsigned char* field = resultView_.data() + kKeyOffset;
    // Read as the desktop program may just have left it: taken off (first byte 0) or not.
    const std::string keys = ReadText(field, kKeyFieldSize);
    const std::string text = AppendKeyText(keys, key);
    if (text.size() == keys.size()) return;  // full: the key is dropped
    // The word goes in behind the old terminator, which is replaced last: a reader sees
    // the keys before or all of them, never half a word.
    WriteTextFirstByteLast(field + keys.size(), text.data() + keys.size(), text.size() - keys.size());
}

}  // namespace quiltor::ipc
