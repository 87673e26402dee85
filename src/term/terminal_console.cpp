#include "term/terminal_console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include "base/write_all.h"
#include "term/terminal_signals.h"

namespace glim2 {
namespace {

constexpr auto kFrameInterval = std::chrono::milliseconds{33};
// Far below what a typist notices, far above the time a scan takes per block.
constexpr auto kKeyTestInterval = std::chrono::milliseconds{1};

termios RawSettings(termios t) {
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

}  // namespace

void OpenMissingStandardStreams() {
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is fd itself, since those below it are open.
    if (open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) != fd) std::_Exit(1);
  }
}

TerminalConsole::TerminalConsole(int inputFd, int outputFd, KeyDecoderOptions options)
    : input_(inputFd), output_(outputFd) {
  keys_.options = options;
}

TerminalConsole::~TerminalConsole() { Stop(); }

void TerminalConsole::Start() {
  if (started_) return;
  haveSettings_ = tcgetattr(input_, &saved_) == 0;
  termios raw = RawSettings(saved_);
  ArmTerminalSignals(input_, output_, haveSettings_ ? &saved_ : nullptr, haveSettings_ ? &raw : nullptr);
  if (haveSettings_) tcsetattr(input_, TCSANOW, &raw);
  WriteAll(output_, kEnterFullScreen);
  started_ = true;
  shown_ = ShownScreen{};
  shown_.bells.taken = screen.bells;
  noticeShown_ = false;
  UpdateSize();
}

void TerminalConsole::Stop() {
  if (!started_) return;
  RingWaitingBells();
  RestoreTerminal();
  DisarmTerminalSignals();
  started_ = false;
}

void TerminalConsole::UpdateSize() {
  winsize size{};
  if (ioctl(output_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    if (size.ws_col != columns_ || size.ws_row != rows_) shown_.valid = false;
    columns_ = size.ws_col;
    rows_ = size.ws_row;
  }
}

void TerminalConsole::Present() {
  TerminalClock::time_point now = TerminalClock::now();
  lastPresent_ = now;
  if (!started_) return;
  UpdateSize();  // also where no SIGWINCH comes (the terminal is not our controlling one)
  if (TooSmall()) {
    std::string out = noticeShown_ ? std::string() : SmallTerminalNotice(columns_, rows_);
    noticeShown_ = true;
    shown_.valid = false;
    // The bells still sound: they tell of what has happened, not of the screen.
    TakeBells(shown_.bells, screen.bells);
    out += DueBell(shown_.bells, now);
    WriteAll(output_, out);
    return;
  }
  noticeShown_ = false;
  WriteAll(output_, FrameUpdate(screen, shown_, now));
}

void TerminalConsole::RingWaitingBells() {
  TakeBells(shown_.bells, screen.bells);
  while (std::optional<std::chrono::milliseconds> wait = UntilNextBell(shown_.bells, TerminalClock::now())) {
    std::this_thread::sleep_for(*wait);
    WriteAll(output_, DueBell(shown_.bells, TerminalClock::now()));
  }
}

void TerminalConsole::PresentThrottled() {
  if (TerminalClock::now() - lastPresent_ >= kFrameInterval) Present();
}

void TerminalConsole::TakeInput() {
  char buffer[4096];
  ssize_t n = read(input_, buffer, sizeof buffer);
  if (n > 0) {
    FeedInput(keys_, std::string_view(buffer, static_cast<std::size_t>(n)), TerminalClock::now());
    if (keys_.breakPressed) EndOnBreak();
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    inputEnded_ = true;  // end of file, or EIO once the terminal is gone
    SettleInput(keys_, TerminalClock::now() + kEscapeWait);
  }
}

void TerminalConsole::Wait(int timeoutMs) {
  // A waiting bell ends the wait when its turn comes; the caller's next
  // Present sends it.
  if (std::optional<std::chrono::milliseconds> bell = UntilNextBell(shown_.bells, TerminalClock::now())) {
    int bellMs = static_cast<int>(bell->count());
    if (timeoutMs < 0 || bellMs < timeoutMs) timeoutMs = bellMs;
  }
  pollfd fds[2] = {{input_, POLLIN, 0}, {ResizeEventFd(), POLLIN, 0}};
  int ready = poll(fds, fds[1].fd >= 0 ? 2 : 1, timeoutMs);
  if (ready <= 0) return;  // time-out or a signal
  if (fds[1].fd >= 0 && (fds[1].revents & POLLIN)) {
    DrainResizeEvents();
    // The window may have shrunk and grown back to the size last seen; what
    // it shows may then be cut, so all is drawn again.
    shown_.valid = false;
    UpdateSize();
  }
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) TakeInput();
  if (fds[0].revents & POLLNVAL) inputEnded_ = true;
}

KeyCode TerminalConsole::ReadKey() {
  for (;;) {
    std::chrono::milliseconds wait = SettleInput(keys_, TerminalClock::now());
    // While the terminal is too small the keys wait, so that none acts unseen.
    if (!keys_.keys.empty() && !TooSmall()) {
      KeyCode key = keys_.keys.front();
      keys_.keys.pop_front();
      return key;
    }
    if (inputEnded_) {
      // Nobody is left to hear the bells still waiting.
      shown_.bells = BellQueue{screen.bells};
      return kEndOfInput;
    }
    Present();
    if (!keys_.keys.empty() && !TooSmall()) continue;  // the window has grown meanwhile
    Wait(keys_.pending.empty() ? -1 : static_cast<int>(wait.count()) + 1);
  }
}

bool TerminalConsole::KeyPressedThrottled() {
  if (!keys_.keys.empty() || inputEnded_) return true;
  TerminalClock::time_point now = TerminalClock::now();
  if (now - lastKeyTest_ < kKeyTestInterval) return false;
  lastKeyTest_ = now;
  return KeyPressed();
}

bool TerminalConsole::KeyPressed() {
  PresentThrottled();
  if (!inputEnded_) Wait(0);
  SettleInput(keys_, TerminalClock::now());
  return !keys_.keys.empty() || inputEnded_;
}

}  // namespace glim2
