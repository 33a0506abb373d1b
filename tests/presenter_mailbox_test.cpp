/*
 * Checks the text protocol between the desktop program and GridPresenter and the shared-memory
 * mailbox that carries it. The protocol tests cover how command texts are matched and their
 * arguments parsed. They also cover how the open command reads fourteen to sixteen numbers before
 * a TAB and the path after it, and how position, click and key texts are written and read back.
 * The mailbox tests create the presenter's side with PresenterMailbox::create, without which
 * SendPresenterCommand and ReadPresenterResult fail. A send writes the command block and, except
 * for play and exit, waits for an acknowledgement; a read takes the click and keys off the result
 * block.
 */
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "ipc/presenter_client.h"
#include "ipc/presenter_mailbox.h"
#include "ipc/presenter_protocol.h"
#include "ipc/shared_block.h"

using namespace quiltor::ipc;
using namespace std::chrono_literals;

TEST(PresenterProtocolTest, CommandsMatchExactlyOrByPrefixWithBlank) {
    struct Case {
        const char* text;
        PresenterCommand command;
    };
    // Matching is case-sensitive. A command without an argument matches only on its own, and one
    // with an argument needs a blank after its word; "play" matches only exactly, so "play " is no
    // command.
    const Case cases[] = {
        {"exit", PresenterCommand::Exit},          {"exit now", PresenterCommand::None},
        {"close", PresenterCommand::Close},        {"Close", PresenterCommand::None},
        {"save_image a.png", PresenterCommand::SaveImage}, {"save_image", PresenterCommand::None},
        {"position 12", PresenterCommand::Position}, {"position", PresenterCommand::None},
        {"position x", PresenterCommand::Position}, {"pace 4", PresenterCommand::Pace},
        {"pace", PresenterCommand::None},          {"paces 4", PresenterCommand::None},
        {"pause", PresenterCommand::Pause},
        {"pauses", PresenterCommand::None},        {"play", PresenterCommand::Play},
        {"playx", PresenterCommand::None},         {"play ", PresenterCommand::None},
        {"open 0 1\tv.mp4", PresenterCommand::Open}, {"open", PresenterCommand::None},
        {"OK", PresenterCommand::None},            {"1234", PresenterCommand::None},
        {"", PresenterCommand::None},
    };
    for (const Case& c : cases) EXPECT_EQ(MatchPresenterCommand(c.text), c.command) << '"' << c.text << '"';

    // The argument is everything after the command word and its blank, inner blanks included.
    EXPECT_EQ(CommandArgument("save_image /tmp/a b.png", PresenterCommand::SaveImage), "/tmp/a b.png");
    // Position arguments take a leading signed number and stop at the first other character; with
    // no number at all they give 0.
    EXPECT_EQ(ParsePositionArgument("position 42"), 42);
    EXPECT_EQ(ParsePositionArgument("position -7x"), -7);
    EXPECT_EQ(ParsePositionArgument("position abc"), 0);

    // Pace arguments are held to 0..1000: negatives become 0, larger and overflowing numbers
    // become 1000, and no number gives 0.
    for (const auto& [text, pace] : {std::pair<const char*, int>{"pace 4", 4}, {"pace 0", 0}, {"pace 32x", 32},
                                     {"pace -1", 0}, {"pace 1001", 1000}, {"pace 99999999999999999999", 1000},
                                     {"pace ", 0}, {"pace abc", 0}})
        EXPECT_EQ(ParsePaceArgument(text), pace) << text;
}

TEST(PresenterProtocolTest, OpenCommandReadsFourteenNumbersAndThePath) {
    // With fourteen numbers, stamp and pace default to 0, and the path keeps its own TAB because
    // only the first TAB separates it.
    const OpenCommand c =
        ParseOpenCommand("open 0 5999 4 4 1280 720 1 0 0 0 1 2 16777215 0\t/videos/a\tb.mp4");
    EXPECT_EQ(c.framesBegin, 0);
    EXPECT_EQ(c.framesEnd, 5999);
    EXPECT_EQ(c.cols, 4);
    EXPECT_EQ(c.rows, 4);
    EXPECT_EQ(c.width, 1280);
    EXPECT_EQ(c.height, 720);
    EXPECT_EQ(c.blocks, 1);
    EXPECT_EQ(c.speed, 1);
    EXPECT_EQ(c.border, 2);
    EXPECT_EQ(c.borderColor, 16777215);
    EXPECT_EQ(c.pause, 0);
    EXPECT_EQ(c.videoName, "/videos/a\tb.mp4") << "the path is everything after the first TAB";
    EXPECT_EQ(c.stamp, 0) << "fourteen numbers: no time in the cells";
    EXPECT_EQ(c.pace, 0) << "fourteen numbers: as fast as the table can be shown";
    // Formatting always writes all sixteen numbers, the defaults included.
    EXPECT_EQ(FormatOpenCommand(c), "open 0 5999 4 4 1280 720 1 0 0 0 1 2 16777215 0 0 0\t/videos/a\tb.mp4");

    // The fifteenth number asks for each cell's time; it is never read from the path.
    EXPECT_EQ(ParseOpenCommand("open 0 99 2 2 64 48 1 0 0 0 1 0 0 0 1\tv").stamp, 1);
    // The stamp is read only from before the first TAB, so a path starting with a digit is never
    // taken for it, and a blank just before the TAB leaves it 0.
    EXPECT_EQ(ParseOpenCommand("open 0 99 2 2 64 48 1 0 0 0 1 0 0 0 1").stamp, 1);
    EXPECT_EQ(ParseOpenCommand("open 0 99 2 2 64 48 1 0 0 0 1 0 0 0\t1 hour.avi").stamp, 0);
    EXPECT_EQ(ParseOpenCommand("open 0 99 2 2 64 48 1 0 0 0 1 0 0 0 \t1.avi").stamp, 0);
    OpenCommand stamped = ParseOpenCommand("open 0 99 2 2 64 48 1 0 0 0 1 0 0 0 1\tv");
    EXPECT_EQ(stamped.pace, 0) << "fifteen numbers: as fast as the table can be shown";
    EXPECT_EQ(FormatOpenCommand(stamped), "open 0 99 2 2 64 48 1 0 0 0 1 0 0 0 1 0\tv");

    // The sixteenth number is the pace, also read only from before the TAB.
    struct PaceCase {
        const char* text;
        int stamp, pace;
    };
    // The pace is read like the table numbers, so 0x10 is 16, and it is clamped to 0..1000. An "x"
    // where the stamp belongs stops the scan and leaves both 0. Each parsed pace survives a format
    // and a new parse unchanged.
    for (const PaceCase& c : {PaceCase{"open 0 99 2 2 64 48 1 0 0 0 1 0 0 0 0 4\tv", 0, 4},
                              PaceCase{"open 0 99 2 2 64 48 1 0 0 0 1 0 0 0 1 32\tv", 1, 32},
                              PaceCase{"open 0 99 2 2 64 48 1 0 0 0 1 0 0 0 1 8", 1, 8},
                              PaceCase{"open 0 99 2 2 64 48 1 0 0 0 1 0 0 0 0 0x10\tv", 0, 16},
                              PaceCase{"open 0 99 2 2 64 48 1 0 0 0 1 0 0 0 0 -2\tv", 0, 0},
                              PaceCase{"open 0 99 2 2 64 48 1 0 0 0 1 0 0 0 0 5000\tv", 0, 1000},
                              PaceCase{"open 0 99 2 2 64 48 1 0 0 0 1 0 0 0 1\t4 hours.avi", 1, 0},
                              PaceCase{"open 0 99 2 2 64 48 1 0 0 0 1 0 0 0 \t1 4.avi", 0, 0},
                              PaceCase{"open 0 99 2 2 64 48 1 0 0 0 1 0 0 0 x 4\tv", 0, 0}}) {
        const OpenCommand open = ParseOpenCommand(c.text);
        EXPECT_EQ(open.stamp, c.stamp) << c.text;
        EXPECT_EQ(open.pace, c.pace) << c.text;
        EXPECT_EQ(ParseOpenCommand(FormatOpenCommand(open)).pace, c.pace) << "sent as read: " << c.text;
    }

    // The twelve table numbers also read as hexadecimal and octal; the frames do not.
    const OpenCommand h = ParseOpenCommand("open 010 0x20 0x3 010 640 480 1 90 1 0 2 0 0xff 017\tv");
    EXPECT_EQ(h.framesBegin, 10);
    EXPECT_EQ(h.framesEnd, 0) << "\"%li\" stops at the x";
    EXPECT_EQ(h.cols, 0) << "and the rest of the scan fails with it";

    // With decimal frames, the table numbers read 0x3 as 3, 010 as octal 8, 0xff as 255 and 017 as
    // 15.
    const OpenCommand o = ParseOpenCommand("open 10 20 0x3 010 640 480 1 90 1 0 2 0 0xff 017\tv");
    EXPECT_EQ(o.cols, 3);
    EXPECT_EQ(o.rows, 8);
    EXPECT_EQ(o.rotate, 90);
    EXPECT_EQ(o.hmirror, 1);
    EXPECT_EQ(o.borderColor, 255);
    EXPECT_EQ(o.pause, 15);

    // Without a TAB there is no path, yet the numbers are still read.
    const OpenCommand noTab = ParseOpenCommand("open 0 99 2 2 64 48 1 0 0 0 1 0 0 0");
    EXPECT_FALSE(noTab.videoName.has_value());
    EXPECT_EQ(noTab.rows, 2);

    // Numbers too large for an int saturate instead of wrapping; 4294967295 keeps all 32 bits in
    // borderColor.
    const OpenCommand huge = ParseOpenCommand("open 0 99 99999999999 2 64 48 1 0 0 0 1 0 4294967295 0\tv");
    EXPECT_EQ(huge.cols, 2147483647) << "saturated, not wrapped into a small table";
    EXPECT_EQ(static_cast<unsigned>(huge.borderColor), 0xFFFFFFFFu);
}

TEST(PresenterProtocolTest, ResultTextsIgnoreTheLocale) {
    // Seconds are written with a dot and six decimals whatever the locale; a text that does not
    // start with its numbers parses to nothing.
    EXPECT_EQ(FormatPositionText(374, 375), "374 375");
    EXPECT_EQ(FormatClickText(75.4, 1), "75.400000 1");
    EXPECT_EQ(FormatClickText(0, 3), "0.000000 3");
    const auto click = ParseClickText("75.400000 2");
    ASSERT_TRUE(click);
    EXPECT_DOUBLE_EQ(click->seconds, 75.4);
    EXPECT_EQ(click->eventCode, 2);
    EXPECT_FALSE(ParseClickText("x 1"));
    const auto position = ParsePositionText("10 375");
    ASSERT_TRUE(position);
    EXPECT_EQ(position->step, 10);
    EXPECT_EQ(position->stepCount, 375);
    EXPECT_FALSE(ParsePositionText(""));
}

TEST(PresenterProtocolTest, KeyTextsNameTheKeysInOrderAndFitTheirField) {
    using K = PresenterKey;
    struct Case {
        std::vector<K> pressed;
        std::string text;  // as written
    };
    // Each key is written as its word and a blank. A key whose word would bring the text to
    // kKeyFieldSize is dropped, so reading back gives the first keys pressed, as many as were
    // kept.
    const Case cases[] = {
        {{K::Space}, "space "},
        {{K::Left, K::Right, K::Up, K::Down}, "left right up down "},
        {{K::Escape, K::Escape}, "esc esc "},
        {{K::Right, K::Right, K::Right, K::Up}, "right right right "},  // the fourth would not fit
        {{K::Space, K::Space, K::Space, K::Space}, "space space space "},
        {{K::Up, K::Up, K::Up, K::Up, K::Up, K::Up, K::Up}, "up up up up up up "},
    };
    for (const Case& c : cases) {
        std::string text;
        for (K key : c.pressed) text = AppendKeyText(text, key);
        EXPECT_EQ(text, c.text);
        EXPECT_LT(text.size(), kKeyFieldSize);
        const std::vector<K> read = ParseKeyText(text);
        EXPECT_EQ(read, std::vector<K>(c.pressed.begin(), c.pressed.begin() + static_cast<long>(read.size())))
            << c.text;
    }
    // Unknown words and doubled blanks are passed over.
    EXPECT_EQ(ParseKeyText("left bogus  right"), (std::vector<K>{K::Left, K::Right})) << "unknown words passed over";
    EXPECT_TRUE(ParseKeyText("").empty());
}

TEST(PresenterProtocolTest, HandshakeDispatchesEachTextOnceButPlayEveryTime) {
    // The handshake starts out remembering "1234", so even an empty text is new. finish remembers
    // a text so it is not dispatched twice. After finish("OK") a repeated pause counts as new, and
    // finishing play remembers "", so play is dispatched every time.
    CommandHandshake h;
    EXPECT_EQ(h.remembered(), "1234");
    EXPECT_TRUE(h.isNew(""));
    h.finish("pause");
    EXPECT_FALSE(h.isNew("pause")) << "the same text is not dispatched again";
    EXPECT_TRUE(h.isNew("OK"));
    h.finish("OK");
    EXPECT_TRUE(h.isNew("pause")) << "a repeat after the presenter saw its own OK is new";
    h.finish("play");
    EXPECT_TRUE(h.isNew("play"));
    EXPECT_EQ(h.remembered(), "");
}

TEST(PresenterMailboxTest, NoPresenterMeansMinusOneAtOnce) {
    // With no mailbox created, the send fails at once and clears the stale reply, and there is no
    // result block to read.
    std::string reply = "stale";
    EXPECT_EQ(SendPresenterCommand("pause", reply), kSendNoPresenter);
    EXPECT_EQ(reply, "");
    EXPECT_FALSE(ReadPresenterResult());
}

TEST(PresenterMailboxTest, BlocksOfTheWrongSizeAreNotUsed) {
    // Blocks of these names made by something else, too short for their layouts.
    auto command = SharedBlock::create("GRID_PRESENTER_COMMAND", 100);
    auto result = SharedBlock::create("GRID_PRESENTER_RESULT", 40);
    ASSERT_TRUE(command && result);
    std::string reply;
    EXPECT_EQ(SendPresenterCommand("pause", reply), kSendMapFailed);
    EXPECT_FALSE(ReadPresenterResult());
    auto presenter = PresenterMailbox::create();
    EXPECT_FALSE(presenter);
    EXPECT_NE(presenter.code(), IpcError::Taken) << "not another presenter";
}

TEST(PresenterMailboxTest, SecondMailboxIsRefused) {
    // The first mailbox holds the block names; a second create reports Taken and leaves the first
    // working.
    auto first = PresenterMailbox::create();
    ASSERT_TRUE(first) << first.message();
    auto second = PresenterMailbox::create();
    EXPECT_FALSE(second);
    EXPECT_EQ(second.code(), IpcError::Taken);
    std::string reply;
    EXPECT_EQ(SendPresenterCommand("play", reply), kSendDone) << "the first is unaffected";
}

TEST(PresenterMailboxTest, SendWaitsForTheAcknowledgement) {
    auto mailbox = PresenterMailbox::create();
    ASSERT_TRUE(mailbox) << mailbox.message();
    std::string reply;

    // "exit" and "play" do not wait and stay in the block.
    for (const char* text : {"play", "exit"}) {
        // With nothing acknowledging, play and exit still return kSendDone, and the presenter's
        // poll finds the text.
        EXPECT_EQ(SendPresenterCommand(text, reply), kSendDone);
        EXPECT_EQ(mailbox->poll(), text);
    }
    // A longer earlier text leaves bytes behind the terminator; they are never read.
    EXPECT_EQ(SendPresenterCommand("save_image /a/long/path.png", reply, {0ms, 1ms, 1}), kSendNoAnswer);
    // Nothing answers the save_image send, so it ends with kSendNoAnswer. The later, shorter play
    // then polls as play alone, because reading stops at its terminator.
    EXPECT_EQ(SendPresenterCommand("play", reply), kSendDone);
    EXPECT_EQ(mailbox->poll(), "play");

    std::atomic<bool> stop{false};
    // The thread acknowledges only "pause", so that send's reply becomes "OK"; "pauses" stays
    // unanswered and its reply is cleared.
    std::thread presenter([&] {
        while (!stop) {
            if (mailbox->poll() == "pause") mailbox->acknowledge();
            std::this_thread::sleep_for(10ms);
        }
    });
    EXPECT_EQ(SendPresenterCommand("pause", reply), kSendDone);
    EXPECT_EQ(reply, "OK");
    EXPECT_EQ(SendPresenterCommand("pauses", reply, {100ms, 100ms, 3}), kSendNoAnswer);
    EXPECT_EQ(reply, "");
    // The mailbox is the presenter's, polled by one thread only: that one ends first.
    stop = true;
    presenter.join();
    EXPECT_EQ(mailbox->poll(), "pauses") << "the block keeps the unanswered text";

    // 999 characters fit the command block and 1000 do not. A text with an embedded NUL is refused
    // too, and a refused text leaves the block's earlier text as it was.
    EXPECT_EQ(SendPresenterCommand(std::string(999, 'a'), reply, {0ms, 1ms, 1}), kSendNoAnswer);
    EXPECT_EQ(mailbox->poll(), std::string(999, 'a'));
    EXPECT_EQ(SendPresenterCommand(std::string(1000, 'a'), reply), kSendUnfit) << "never cut";
    EXPECT_EQ(SendPresenterCommand(std::string("pa\0se", 5), reply), kSendUnfit);
    EXPECT_EQ(mailbox->poll(), std::string(999, 'a')) << "nothing of an unfit text is written";
}

TEST(PresenterMailboxTest, ClicksAreTakenOffAndASecondClickOverwritesTheFirst) {
    auto mailbox = PresenterMailbox::create();
    ASSERT_TRUE(mailbox) << mailbox.message();

    // With a mailbox but nothing written yet, the block reads with no position and no click.
    auto empty = ReadPresenterResult();
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->step) << "no position written yet";
    EXPECT_FALSE(empty->clicked);

    mailbox->writePosition(9, 375);
    // writeClick also writes the position; the second click replaces the first, so one read gives
    // step 11 and the right-button pick.
    mailbox->writeClick(10, 375, 75.4, kLeftButtonPressed);
    mailbox->writeClick(11, 375, 80.125, kRightButtonPressed);

    auto first = ReadPresenterResult();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->step, 11);
    EXPECT_EQ(first->stepCount, 375);
    EXPECT_TRUE(first->clicked);
    EXPECT_DOUBLE_EQ(first->clickSeconds, 80.125);
    EXPECT_EQ(first->clickCode, kRightButtonPressed);

    mailbox->writePosition(12, 375);  // leaves the (now empty) click alone
    // Passing false skips the position; the mailbox still holds it for the next full read.
    auto second = ReadPresenterResult(false);
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->clicked) << "the reader took the click off";
    EXPECT_FALSE(second->step) << "the position is skipped when not asked for";
    EXPECT_EQ(ReadPresenterResult()->step, 12);

    // A click text that fills its field never spills into the reserved bytes.
    mailbox->writeClick(1, 2, 1e30, kMiddleButtonPressed);
    // 1e30 with six decimals is far longer than the click field, yet the write stays inside its
    // field: byte 79 stays 0 and the click still reads as one.
    auto block = SharedBlock::open("GRID_PRESENTER_RESULT");
    auto view = block->map(100);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->data()[79], 0);
    EXPECT_TRUE(ReadPresenterResult()->clicked);
}

TEST(PresenterMailboxTest, KeysAreWrittenBesideTheClickAndTakenOffTogether) {
    auto mailbox = PresenterMailbox::create();
    ASSERT_TRUE(mailbox) << mailbox.message();
    using K = PresenterKey;
    EXPECT_TRUE(ReadPresenterResult()->keys.empty());

    mailbox->writeKey(K::Right);
    mailbox->writeKey(K::Right);
    // Keys collect in their own field in the order written, and click and position writes leave
    // them alone; one read takes keys and click off together.
    mailbox->writeClick(10, 375, 75.4, kMiddleButtonPressed);  // leaves the keys alone
    mailbox->writeKey(K::Space);
    mailbox->writePosition(11, 375);
    auto first = ReadPresenterResult();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->keys, (std::vector<K>{K::Right, K::Right, K::Space}));
    EXPECT_TRUE(first->clicked);
    EXPECT_EQ(first->clickCode, kMiddleButtonPressed);
    EXPECT_EQ(first->step, 11);

    auto second = ReadPresenterResult();
    EXPECT_TRUE(second->keys.empty()) << "taken off";
    EXPECT_FALSE(second->clicked);

    // Keys alone are taken off too; the next ones start the field again.
    mailbox->writeKey(K::Escape);
    // Keys alone are taken off too, and the field then starts empty; of eight downs only three fit
    // and the rest are dropped.
    EXPECT_EQ(ReadPresenterResult(false)->keys, std::vector<K>{K::Escape});
    for (int n = 0; n < 8; ++n) mailbox->writeKey(K::Down);
    EXPECT_EQ(ReadPresenterResult()->keys, std::vector<K>(3, K::Down)) << "what does not fit is dropped";
    mailbox->writeKey(K::Up);
    EXPECT_EQ(ReadPresenterResult()->keys, std::vector<K>{K::Up});
    // Taking the keys off leaves the position at 11.
    EXPECT_EQ(ReadPresenterResult()->step, 11) << "the position stays as it was";
}
