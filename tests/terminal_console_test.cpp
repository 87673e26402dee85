// The terminal side of the console: the frames it writes, the keys it
// assembles over time, and the whole console on a pseudo-terminal.
#include "term/terminal_console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>

#include "base/cp866.h"

namespace glim2 {
namespace {

using namespace std::chrono_literals;

// Every byte below 20h that leaves must be ESC opening a CSI, or BEL.
void ExpectNoStrayControls(const std::string& out) {
  for (std::size_t i = 0; i < out.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(out[i]);
    if (b >= 0x20 || b == '\a') continue;
    ASSERT_EQ(b, 0x1b) << "control byte " << int(b) << " at " << i;
    ASSERT_LT(i + 1, out.size());
    EXPECT_EQ(out[i + 1], '[') << "at " << i;
  }
}

TEST(TerminalFrame, EveryCodeGoesOutAsAGlyph) {
  ScreenModel model;
  for (int code = 0; code < 256; ++code) model.cells[code / 80][code % 80] = static_cast<std::uint8_t>(code);
  model.Write("\a");
  ShownScreen shown;
  std::string out = FrameUpdate(model, shown);
  ExpectNoStrayControls(out);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\a'), 1);
  EXPECT_NE(out.find("\x1b[H\x1b[2J"), std::string::npos);  // the first frame clears
  EXPECT_NE(out.find(model.RowUtf8(1)), std::string::npos);
  EXPECT_NE(out.find(model.RowUtf8(4)), std::string::npos);
  EXPECT_EQ(out.find("\x1b[0m"), std::string::npos);  // no attribute, ever
  for (std::size_t at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 1)) {
    std::size_t end = out.find_first_not_of("0123456789;?", at + 2);
    EXPECT_NE(out[end], 'm') << "SGR at " << at;
  }
}

TEST(TerminalFrame, OnlyChangedRowsAreWritten) {
  ScreenModel model;
  ShownScreen shown;
  FrameUpdate(model, shown);
  EXPECT_EQ(FrameUpdate(model, shown), "");  // nothing changed, nothing sent

  model.MoveCursor(1, 7);
  model.Write("Сектор"_dos);
  model.MoveCursor(10, 3);
  std::string out = FrameUpdate(model, shown);
  EXPECT_NE(out.find("\x1b[7;1HСектор"), std::string::npos);
  EXPECT_EQ(out.find("\x1b[1;1H"), std::string::npos);
  EXPECT_EQ(std::count(out.begin(), out.end(), 'H'), 2);  // the row, then the cursor
  EXPECT_TRUE(out.ends_with("\x1b[3;10H\x1b[?25h"));

  model.MoveCursor(2, 2);
  EXPECT_EQ(FrameUpdate(model, shown), "\x1b[2;2H");
  shown.valid = false;  // after a resize
  std::string redraw = FrameUpdate(model, shown);
  EXPECT_TRUE(redraw.starts_with("\x1b[H\x1b[2J\x1b[?25l\x1b[1;1H"));
  EXPECT_NE(redraw.find("\x1b[25;1H"), std::string::npos);
}

TEST(TerminalInput, LoneEscWaitsAndSequencesJoinAcrossReads) {
  TerminalInput input;
  auto t = TerminalClock::now();
  FeedInput(input, "\x1b", t);
  EXPECT_TRUE(input.keys.empty());
  EXPECT_GT(SettleInput(input, t + 10ms).count(), 0);
  FeedInput(input, "[1;2", t + 20ms);
  FeedInput(input, "Q", t + 40ms);
  ASSERT_EQ(input.keys.size(), 1u);
  EXPECT_EQ(input.keys.front(), kShiftF2);

  FeedInput(input, "\x1b", t + 100ms);
  SettleInput(input, t + 120ms);
  EXPECT_EQ(input.keys.size(), 1u);
  SettleInput(input, t + 151ms);
  ASSERT_EQ(input.keys.size(), 2u);
  EXPECT_EQ(input.keys.back(), kEsc);

  FeedInput(input, "\x13", t + 200ms);  // Ctrl-S, then a long pause: still a prefix
  SettleInput(input, t + 900ms);
  FeedInput(input, "\x1b[1;5D2", t + 5s);
  ASSERT_EQ(input.keys.size(), 4u);
  EXPECT_EQ(input.keys[2], kCtrlLeft);  // Shift adds nothing to an arrow
  EXPECT_EQ(input.keys[3], '2');
}

TEST(TerminalInput, CtrlCDropsTheKeysBeforeIt) {
  TerminalInput input;
  FeedInput(input, "ab\x1b[A\x03zz", TerminalClock::now());
  EXPECT_TRUE(input.breakPressed);
  EXPECT_TRUE(input.keys.empty());
}

// A pseudo-terminal: the console on its slave side, the test at the master.
struct Pty {
  int master = -1;
  int slave = -1;
  Pty(int columns = 80, int rows = 25) {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master);
    unlockpt(master);
    slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    Resize(columns, rows);
  }
  ~Pty() {
    close(slave);
    close(master);
  }
  void Resize(int columns, int rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    ioctl(slave, TIOCSWINSZ, &size);
  }
  void Type(std::string_view bytes) {
    ASSERT_EQ(write(master, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  std::string Drain() {
    std::string out;
    char buffer[8192];
    pollfd p{master, POLLIN, 0};
    while (poll(&p, 1, 50) > 0) {
      ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }
};

bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cflag == b.c_cflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

TEST(TerminalConsole, RawModeKeysAndRestore) {
  Pty pty;
  termios before{};
  ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
  {
    TerminalConsole console(pty.slave, pty.slave);
    console.Start();
    termios raw{};
    tcgetattr(pty.slave, &raw);
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_TRUE(pty.Drain().starts_with(kEnterFullScreen));

    console.Write("\x01\x1f\x7f"_dos);
    pty.Type("\x1b[1;5Qи\x1b");
    EXPECT_EQ(console.ReadKey(), kCtrlF2);
    std::string frame = pty.Drain();
    EXPECT_NE(frame.find("☺▼⌂"), std::string::npos);  // flushed before the wait
    ExpectNoStrayControls(frame);
    EXPECT_EQ(console.ReadKey(), 0xA8);
    EXPECT_EQ(console.ReadKey(), kEsc);  // after the short wait
    EXPECT_FALSE(console.KeyPressed());
    pty.Type("x");
    EXPECT_TRUE(console.KeyPressed());
    EXPECT_EQ(console.ReadKey(), 'x');
    console.Stop();
    EXPECT_TRUE(pty.Drain().ends_with(kLeaveFullScreen));
  }
  termios after{};
  tcgetattr(pty.slave, &after);
  EXPECT_TRUE(SameSettings(before, after));
}

TEST(TerminalConsole, SmallWindowShowsANoticeAndKeepsTheKeys) {
  Pty pty(60, 20);
  TerminalConsole console(pty.slave, pty.slave);
  console.Start();
  console.Write("abc");
  console.Present();
  std::string notice = pty.Drain();
  EXPECT_NE(notice.find("Окно меньше 80x25 (сейчас 60x20): увеличьте его"), std::string::npos);
  EXPECT_EQ(notice.find("abc"), std::string::npos);
  pty.Type("q");
  EXPECT_TRUE(console.KeyPressed());  // typed keys wait, none is lost
  pty.Resize(100, 30);
  EXPECT_EQ(console.ReadKey(), 'q');
  EXPECT_NE(pty.Drain().find("\x1b[H\x1b[2J"), std::string::npos);  // redrawn in full
  console.Present();
  EXPECT_EQ(pty.Drain(), "");
  console.Stop();
}

long BellsIn(const std::string& out) { return std::count(out.begin(), out.end(), '\a'); }

// Bells rung in one step sound one by one while the console waits for a key,
// and a key typed meanwhile is not held up by the bells still waiting.
TEST(TerminalConsole, BellsSoundApartWithoutHoldingUpKeys) {
  Pty pty;
  TerminalConsole console(pty.slave, pty.slave);
  console.Start();
  pty.Drain();
  console.Write("\a\a\a");
  std::thread typist([&] {
    std::this_thread::sleep_for(800ms);
    pty.Type("x");
  });
  EXPECT_EQ(console.ReadKey(), 'x');
  typist.join();
  EXPECT_EQ(BellsIn(pty.Drain()), 3);

  console.Write("\a\a");
  pty.Type("y");
  EXPECT_EQ(console.ReadKey(), 'y');  // at once: only the first of the two has gone
  EXPECT_EQ(BellsIn(pty.Drain()), 1);
}

// Of two bells rung together one goes with the frame, or with the notice of a
// window too small to show it (the bells tell of what happened, not of the
// screen); the other waits its turn, and leaving rings it.
TEST(TerminalConsole, LeavingRingsTheBellsStillWaiting) {
  struct Window {
    int columns, rows;
    const char* shown;
  };
  for (const Window& window : {Window{80, 25, "x"}, Window{60, 20, "Окно меньше 80x25"}}) {
    Pty pty(window.columns, window.rows);
    TerminalConsole console(pty.slave, pty.slave);
    console.Start();
    console.Write("x\a\a");
    auto before = TerminalClock::now();
    console.Present();
    std::string first = pty.Drain();
    EXPECT_NE(first.find(window.shown), std::string::npos) << window.columns;
    EXPECT_EQ(BellsIn(first), 1) << window.columns;
    console.Stop();
    EXPECT_GE(TerminalClock::now() - before, kBellSpacing) << window.columns;
    std::string last = pty.Drain();
    EXPECT_EQ(BellsIn(last), 1) << window.columns;
    EXPECT_LT(last.find('\a'), last.find(kLeaveFullScreen)) << window.columns;
  }
}

TEST(TerminalConsoleDeathTest, CtrlCEndsWith255) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Pty pty;
        TerminalConsole console(pty.slave, pty.slave);
        console.Start();
        pty.Type("a\x03");
        console.ReadKey();
        console.ReadKey();
      },
      testing::ExitedWithCode(255), "");
}

// The end of input is a value, told again on every later read, so that each
// loop waiting for keys ends in turn and the program's own end runs.
TEST(TerminalConsole, TheEndOfInputIsAKeyValueToldAgainAndAgain) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  int screen = open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(screen, 0);
  TerminalConsole console(fds[0], screen);
  console.Start();
  ASSERT_EQ(write(fds[1], "q", 1), 1);
  close(fds[1]);
  EXPECT_EQ(console.ReadKey(), 'q');
  EXPECT_EQ(console.ReadKey(), kEndOfInput);
  EXPECT_EQ(console.ReadKey(), kEndOfInput);
  EXPECT_TRUE(console.KeyPressed());
  EXPECT_EQ(console.ReadLine(), std::nullopt);
  console.Stop();
  close(fds[0]);
  close(screen);
}

// A scan asks once per block; the terminal is asked at a bounded rate, but a
// typed key is still seen by a scan that goes on asking, and one already
// taken in is told at once.
TEST(TerminalConsole, TheThrottledKeyTestSeesATypedKey) {
  Pty pty;
  TerminalConsole console(pty.slave, pty.slave);
  console.Start();
  EXPECT_FALSE(console.KeyPressedThrottled());
  pty.Type("z");
  bool seen = false;
  for (int i = 0; i < 2000 && !seen; ++i) {
    seen = console.KeyPressedThrottled();
    if (!seen) std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  EXPECT_TRUE(seen);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(console.KeyPressedThrottled());
  EXPECT_EQ(console.ReadKey(), 'z');
  console.Stop();
}

}  // namespace
}  // namespace glim2
