#include "term/terminal_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

#include "base/write_all.h"
#include "term/terminal_output.h"

namespace glim2 {
namespace {

// SIGPIPE: the output went to a pipe whose reader has gone; the input may
// still be the terminal, left raw unless restored. SIGTSTP stops glim2 with
// the terminal as it was; SIGCONT takes the full screen back.
constexpr std::array<int, 8> kSignals = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH};

// Static because signal handlers can reach nothing else.
struct SignalState {
  bool armed = false;
  int input = -1;
  int output = -1;
  bool haveSettings = false;
  termios settings{};
  termios raw{};
  std::array<int, 2> resizePipe = {-1, -1};
  std::array<struct sigaction, kSignals.size()> previous{};
};
SignalState state;

void OnSignal(int signal) {
  int savedErrno = errno;
  switch (signal) {
    case SIGINT:
      EndOnBreak();
    case SIGWINCH:
      RequestRedraw();
      break;
    case SIGTSTP:
      // SIGSTOP, not SIGTSTP: a stop signal's default is dropped in an
      // orphaned process group, which would leave glim2 running unseen.
      RestoreTerminal();
      raise(SIGSTOP);
      break;
    case SIGCONT:
      ResumeTerminal();
      break;
    default:  // SIGTERM, SIGHUP, SIGPIPE, SIGQUIT
      RestoreTerminal();
      std::signal(signal, SIG_DFL);
      raise(signal);  // delivered when the handler returns
      break;
  }
  errno = savedErrno;
}

}  // namespace

void RequestRedraw() {
  if (state.resizePipe[1] >= 0) {
    ssize_t written = write(state.resizePipe[1], "w", 1);  // a full pipe already says it
    (void)written;
  }
}

void ResumeTerminal() {
  if (!state.armed) return;
  if (state.haveSettings) tcsetattr(state.input, TCSADRAIN, &state.raw);
  WriteAll(state.output, kEnterFullScreen);
  RequestRedraw();
}

void ArmTerminalSignals(int inputFd, int outputFd, const termios* saved, const termios* raw) {
  if (state.armed) DisarmTerminalSignals();
  state.input = inputFd;
  state.output = outputFd;
  state.haveSettings = saved != nullptr;
  if (saved) state.settings = *saved;
  if (raw) state.raw = *raw;
  int fds[2];
  if (pipe(fds) == 0) {
    for (int fd : fds) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    for (int fd : fds) fcntl(fd, F_SETFD, FD_CLOEXEC);
    state.resizePipe = {fds[0], fds[1]};
  }
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int s : kSignals) sigaddset(&action.sa_mask, s);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &action, &state.previous[i]);
  state.armed = true;
}

void DisarmTerminalSignals() {
  if (!state.armed) return;
  for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &state.previous[i], nullptr);
  for (int& fd : state.resizePipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  state.armed = false;
}

int ResizeEventFd() { return state.resizePipe[0]; }

void DrainResizeEvents() {
  char buffer[64];
  while (state.resizePipe[0] >= 0 && read(state.resizePipe[0], buffer, sizeof buffer) > 0) {
  }
}

void RestoreTerminal() {
  if (!state.armed) return;
  WriteAll(state.output, kLeaveFullScreen);
  if (state.haveSettings) tcsetattr(state.input, TCSADRAIN, &state.settings);
}

void EndOnBreak() {
  if (state.haveSettings) tcflush(state.input, TCIFLUSH);
  RestoreTerminal();
  WriteAll(state.output, "^C\r\n");
  _exit(255);
}

}  // namespace glim2
