#pragma once
// The presenter mailbox as both sides see it: the names, the two blocks' layouts,
// the command words and the texts that cross between the desktop program and
// GridPresenter.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quiltor::ipc {

inline constexpr std::string_view kPresenterMarkerName = "GRID_PRESENTER";
inline constexpr std::string_view kPresenterCommandName = "GRID_PRESENTER_COMMAND";
inline constexpr std::string_view kPresenterResultName = "GRID_PRESENTER_RESULT";

// Command block: one zero-terminated text at offset 0.
inline constexpr std::size_t kCommandBlockSize = 1000;
inline constexpr std::size_t kMaxCommandText = kCommandBlockSize - 1;
inline constexpr std::string_view kAcknowledgement = "OK";

// Result block: position text, click text (first byte 0: no click), key text (first
// byte 0: no key).
inline constexpr std::size_t kResultBlockSize = 100;
inline constexpr std::size_t kPositionOffset = 0;
inline constexpr std::size_t kClickOffset = 40;
inline constexpr std::size_t kResultFieldSize = 40;
inline constexpr std::size_t kKeyOffset = 80;
inline constexpr std::size_t kKeyFieldSize = 20;

// Mouse event codes of the click text.
inline constexpr int kLeftButtonPressed = 1;
inline constexpr int kRightButtonPressed = 2;
inline constexpr int kMiddleButtonPressed = 3;

enum class PresenterCommand { Exit, Close, SaveImage, Position, Pace, Pause, Play, Open, None };

// Matches a command text, case-sensitive, in the order exit, close, save_image,
// position, pace, pause, play, open. Prefix commands need their trailing blank.
PresenterCommand MatchPresenterCommand(std::string_view text);

// The text behind a prefix command's keyword and blank ("save_image ", "position ",
// "open "); empty for the other commands.
std::string_view CommandArgument(std::string_view text, PresenterCommand command);

// "position %d": the integer after the keyword, 0 when there are no digits.
int ParsePositionArgument(std::string_view text);

// The pace N: every cell plays N seconds of its source per second, that is
// N x fps / Speed steps a second; 0 steps as fast as the table can be shown.
inline constexpr int kMostPace = 1000;
// A pace as the presenter takes it: below 0 is 0, above kMostPace is kMostPace.
int KeptPace(std::int64_t pace);
// "pace %d": the kept pace after the keyword, 0 when there are no digits.
int ParsePaceArgument(std::string_view text);

// The fourteen numbers, the optional fifteenth and sixteenth and the video path of an
// "open" command.
struct OpenCommand {
    std::int64_t framesBegin = 0;  // first and last source frame, inclusive
    std::int64_t framesEnd = 0;
    int cols = 0;
    int rows = 0;
    int width = 0;
    int height = 0;
    int blocks = 0;
    int rotate = 0;
    int hmirror = 0;
    int vmirror = 0;
    int speed = 0;
    int border = 0;
    int borderColor = 0;  // 0x00BBGGRR
    int pause = 0;        // milliseconds after each played step
    // 1: each cell shows its source time. Senders that predate it give fourteen
    // numbers, and their tables show no time.
    int stamp = 0;
    // The pace (see KeptPace). Senders that predate it give fourteen or fifteen numbers,
    // and their tables step as fast as they can.
    int pace = 0;
    // Everything after the first TAB; nothing when the text has no TAB.
    std::optional<std::string> videoName;
};

// Reads the numbers as the scan "%li %li %i %i ..." does from offset 5: the frames in
// decimal, the other twelve also in hexadecimal (0x) or octal (leading 0). Numbers
// missing or unreadable from the first bad one on stay 0. The fifteenth and sixteenth
// are read only from before the TAB, so a path that begins with a digit is never taken
// for them.
OpenCommand ParseOpenCommand(std::string_view text);

// The "open" text the desktop program sends: all sixteen numbers in decimal.
std::string FormatOpenCommand(const OpenCommand& command);

// "%li %li" and "%f %d", written without regard to the locale.
std::string FormatPositionText(long step, long stepCount);
std::string FormatClickText(double seconds, int eventCode);

struct PositionText {
    long step = 0;
    long stepCount = 0;
};
std::optional<PositionText> ParsePositionText(std::string_view text);

struct ClickText {
    double seconds = 0;
    int eventCode = 0;
};
std::optional<ClickText> ParseClickText(std::string_view text);

// A key pressed in GridPresenter's window that the desktop program acts on, as it
// does on the same key in its "Playback" tab.
enum class PresenterKey { Space, Left, Right, Up, Down, Escape };

// The key text: the keys pressed since the desktop program last took them off, oldest
// first, each as its word ("space", "left", "right", "up", "down", "esc") followed by
// one blank, e.g. "right right up ". It holds at most kKeyFieldSize - 1 characters: a
// key that does not fit is dropped, the desktop takes them off every 200 ms.
std::string_view PresenterKeyWord(PresenterKey key);
// `keys` with `key` added when it fits; unchanged otherwise.
std::string AppendKeyText(std::string_view keys, PresenterKey key);
// The keys of a key text in order; unknown words are passed over.
std::vector<PresenterKey> ParseKeyText(std::string_view text);

// The presenter's memory of the last command text it looked at: a text equal to it is
// not dispatched again. "play" is forgotten at once so it acts at every poll.
class CommandHandshake {
public:
    bool isNew(std::string_view text) const { return text != remembered_; }
    void finish(std::string_view text);
    const std::string& remembered() const { return remembered_; }

private:
    std::string remembered_ = "1234";  // matches no command
};

}  // namespace quiltor::ipc
