// GridPresenter: shows a table of one video in a window, driven through the presenter
// mailbox by the desktop program. Takes no arguments; runs until "exit".

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include <opencv2/highgui.hpp>

#include "common/console_program.h"
#include "common/program_help.h"
#include "gridpresenter/presenter_session.h"
#include "ipc/ipc_result.h"
#include "ipc/presenter_mailbox.h"
#include "opencv_screen.h"

using namespace quiltor;

namespace {

class MailboxPort final : public PresenterPort {
public:
    explicit MailboxPort(ipc::PresenterMailbox& mailbox) : mailbox_(mailbox) {}
    std::string poll() override { return mailbox_.poll(); }
    std::string peek() override { return mailbox_.peek(); }
    void acknowledge() override { mailbox_.acknowledge(); }
    void writePosition(long step, long stepCount) override { mailbox_.writePosition(step, stepCount); }
    void writeClick(long step, long stepCount, double seconds, int eventCode) override {
        mailbox_.writeClick(step, stepCount, seconds, eventCode);
    }
    void writeKey(ipc::PresenterKey key) override { mailbox_.writeKey(key); }

private:
    ipc::PresenterMailbox& mailbox_;
};

// Writes the bytes as they are, without formatting, and flushes so each message shows at once even
// when the stream is buffered.
void Print(std::string_view text, std::FILE* stream) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

constexpr const char* kUsage =
    "Usage: GridPresenter\n"
    "Takes no arguments: QuiltorVideoPlayer starts it and drives it through its mailbox.\n";

std::string HelpText() {
    ProgramHelp help;
    help.program = "GridPresenter";
    help.usage = kUsage;
    help.about = "Shows the table of one video in a window for the desktop program QuiltorVideoPlayer, which "
                 "starts it when its Play button is pressed and sends it the table, the position and play, "
                 "pause and close through the presenter mailbox (GRID_PRESENTER_COMMAND and "
                 "GRID_PRESENTER_RESULT in the per-user folder). It needs a display.";
    help.notes = {"In the window the left button pauses and opens the source player at that moment, the middle "
                  "button zooms into the picked cell's part of the stretch and the right button goes back. A "
                  "second copy prints \"Another copy run!\" and ends with code 255."};
    help.examples = {"QuiltorVideoPlayer clip.mp4      (then Play in the Playback tab)"};
    return LayOutHelp(help);
}

}  // namespace

// Exits with 0 after a standard request, with 2 for any other argument, with 1 without a display
// or mailbox, and with -1 (seen as 255) when another copy holds the mailbox.
int main(int argc, char** argv) {
    if (AnswerStandardRequest(argc, argv, "GridPresenter", HelpText())) return 0;
    if (argc > 1) {
        Print(kUsage, stderr);
        return 2;
    }
    // Started by hand on a console it would wait for a table that never comes.
    if (!HasDisplay()) {
        Print("GridPresenter: " + NoDisplayReason("its window") +
                  "; the desktop program QuiltorVideoPlayer starts it and sends it the table\n",
              stderr);
        return 1;
    }
    auto mailbox = ipc::PresenterMailbox::create();
    if (!mailbox) {
        // Taken means a live process already holds the mailbox; any other failure is reported with
        // its message.
        if (mailbox.code() == ipc::IpcError::Taken) {
            Print("Another copy run!\n", stdout);
            return -1;
        }
        Print("GridPresenter: cannot create the mailbox: " + mailbox.message() + "\n", stderr);
        return 1;
    }

    // Order matters: the port refers to the mailbox, the session to the port and the screen, and
    // the screen is attached only once the session exists. Declared in this order, they are
    // destroyed in reverse, so nothing outlives what it refers to.
    MailboxPort port(*mailbox);
    OpenCvScreen screen;
    // The session does its printing, warnings and pauses only through these three callbacks;
    // sleepMs blocks the calling thread for the given milliseconds.
    PresenterSession session(port, screen,
                             {.print = [](std::string_view t) { Print(t, stdout); },
                              .warn = [](std::string_view t) { Print(t, stderr); },
                              .sleepMs = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }});
    screen.attach(&session);

    // Each call does one round of the session's work; the loop ends as soon as it returns false.
    while (session.runOnce()) {
    }
    // The window is closed explicitly once the loop ends; closing an unshown window does nothing.
    screen.closeWindow();
    return 0;
}
