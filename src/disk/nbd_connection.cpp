#include "disk/nbd_connection.h"

#include <libnbd.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace glim2 {

namespace {

// How long the end of the program waits for the server to take the
// disconnect; the editor has already given the terminal back.
constexpr std::chrono::milliseconds kDisconnectWait{2000};

int MillisecondsUntil(Deadline deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, INT32_MAX));
}

// libnbd checks neither that a read's chunks cover the whole request nor
// that they do not overlap, and calls its completion a success even when
// the reply ends early; a simple reply comes as one chunk of all of it.
bool WhollyFilled(std::vector<std::pair<std::size_t, std::size_t>>& filled, std::size_t length) {
  std::sort(filled.begin(), filled.end());
  std::size_t next = 0;
  for (auto [start, count] : filled) {
    if (count == 0) continue;
    if (start != next) return false;  // a gap, or a part answered twice
    next += count;
  }
  return next == length;
}

int ChunkArrived(void* data, const void*, std::size_t count, std::uint64_t offset, unsigned status, int* error) {
  auto& request = **static_cast<NbdConnection::RequestPtr*>(data);
  if (status != LIBNBD_READ_DATA && status != LIBNBD_READ_HOLE) return 0;  // the error fails the read
  if (offset < request.offset || offset - request.offset > request.data.size() ||
      count > request.data.size() - (offset - request.offset)) {
    *error = EPROTO;
    return -1;
  }
  request.filled.emplace_back(static_cast<std::size_t>(offset - request.offset), count);
  return 0;
}

int CompleteRequest(void* data, int* error) {
  auto& request = *static_cast<NbdConnection::RequestPtr*>(data);
  int failure = *error;
  if (failure == 0 && request->kind == NbdConnection::Request::kRead &&
      !WhollyFilled(request->filled, request->data.size()))
    failure = EIO;
  request->owner->Answered(request, failure);
  return 1;  // retired here: nobody asks libnbd about it again
}

void FreeRequest(void* data) { delete static_cast<NbdConnection::RequestPtr*>(data); }

void Wake(int fd) {
  std::uint64_t one = 1;
  [[maybe_unused]] ssize_t ignored = ::write(fd, &one, sizeof one);
}

}  // namespace

bool AwaitHandshake(nbd_handle* handle, Deadline deadline, std::string& error) {
  while (nbd_aio_is_connecting(handle)) {
    int left = MillisecondsUntil(deadline);
    if (left == 0) {
      error = "no answer from the server in time";
      return false;
    }
    if (nbd_poll(handle, left) == -1) {
      const char* text = nbd_get_error();
      error = text != nullptr && *text != '\0' ? text : "the connection failed";
      return false;
    }
  }
  if (nbd_aio_is_ready(handle)) return true;
  error = "the server ended the connection";
  return false;
}

NbdConnection::NbdConnection(nbd_handle* handle) : handle_(handle) {
  wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake_ >= 0) thread_ = std::thread([this] { Serve(); });
}

NbdConnection::~NbdConnection() {
  if (thread_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    Wake(wake_);
    thread_.join();
  }
  // After a timeout the socket is not read again: answers still due would
  // land in buffers that are gone.
  if (!abandoned_ && nbd_aio_is_ready(handle_) && nbd_aio_disconnect(handle_, 0) == 0) {
    Deadline deadline = std::chrono::steady_clock::now() + kDisconnectWait;
    while (!nbd_aio_is_closed(handle_) && !nbd_aio_is_dead(handle_)) {
      int left = MillisecondsUntil(deadline);
      if (left == 0 || nbd_poll(handle_, left) <= 0) break;
    }
  }
  // A qemu-nbd that stopped answering might not end with the connection
  // either, and closing waits for it: it is asked to end, and woken should
  // it have been stopped, so that it can.
  if (abandoned_ && nbd_kill_subprocess(handle_, SIGTERM) == 0) nbd_kill_subprocess(handle_, SIGCONT);
  nbd_close(handle_);  // also waits for a server it started, which ends with the connection
  if (wake_ >= 0) ::close(wake_);
}

void NbdConnection::Submit(const RequestPtr& request) {
  request->owner = this;
  {
    std::lock_guard lock(mutex_);
    if (dead_ || !thread_.joinable()) {
      request->done = true;
      request->error = ENOTCONN;
      return;
    }
    submitted_.push_back(request);
  }
  Wake(wake_);
}

bool NbdConnection::ended() {
  std::lock_guard lock(mutex_);
  return dead_;
}

std::uint8_t NbdConnection::Await(const RequestPtr& request, Deadline deadline, std::uint8_t failure,
                                  std::uint8_t timeoutStatus) {
  std::unique_lock lock(mutex_);
  if (!request->answered.wait_until(lock, deadline, [&] { return request->done; })) {
    Abandon(lock);
    return timeoutStatus;
  }
  return request->error != 0 ? failure : 0;
}

void NbdConnection::End() {
  std::unique_lock lock(mutex_);
  if (thread_.joinable()) Abandon(lock);
}

void NbdConnection::Abandon(std::unique_lock<std::mutex>& lock) {
  abandon_ = true;
  Wake(wake_);
  letGo_.wait(lock, [&] { return abandoned_; });
}

void NbdConnection::Answered(const RequestPtr& request, int error) {
  std::lock_guard lock(mutex_);
  if (!request->done) {
    request->done = true;
    request->error = error;
  }
  std::erase(inFlight_, request);
  request->answered.notify_all();
}

void NbdConnection::Issue(const RequestPtr& request) {
  {
    std::lock_guard lock(mutex_);
    inFlight_.push_back(request);
  }
  nbd_completion_callback completion{CompleteRequest, new RequestPtr(request), FreeRequest};
  std::int64_t cookie = -1;
  switch (request->kind) {
    case Request::kRead:
      cookie = nbd_aio_pread_structured(handle_, request->data.data(), request->data.size(), request->offset,
                                        {ChunkArrived, new RequestPtr(request), FreeRequest}, completion, 0);
      break;
    case Request::kWrite:
      cookie = nbd_aio_pwrite(handle_, request->data.data(), request->data.size(), request->offset, completion,
                              request->flags);
      break;
    case Request::kFlush:
      cookie = nbd_aio_flush(handle_, completion, 0);
      break;
  }
  if (cookie == -1) Answered(request, nbd_get_errno() != 0 ? nbd_get_errno() : EIO);
}

void NbdConnection::FailAll() {
  std::lock_guard lock(mutex_);
  FailAllLocked();
}

void NbdConnection::FailAllLocked() {
  dead_ = true;
  for (auto* list : {&inFlight_, &submitted_}) {
    for (auto& request : *list) {
      request->done = true;
      request->error = ENOTCONN;
      request->answered.notify_all();
    }
    list->clear();
  }
}

void NbdConnection::Serve() {
  for (;;) {
    std::vector<RequestPtr> batch;
    bool dead = false;
    {
      std::lock_guard lock(mutex_);
      if (abandon_ && !abandoned_) {
        abandoned_ = true;
        FailAllLocked();
        letGo_.notify_all();
      }
      if (stopping_) {
        // A caller may still wait to hear that the connection is let go.
        abandoned_ = abandoned_ || abandon_;
        letGo_.notify_all();
        return;
      }
      batch.swap(submitted_);
      dead = dead_;
    }
    for (const auto& request : batch) Issue(request);
    if (!dead && (nbd_aio_is_dead(handle_) || nbd_aio_is_closed(handle_))) {
      FailAll();
      dead = true;
    }
    pollfd fds[2] = {{wake_, POLLIN, 0}, {dead ? -1 : nbd_aio_get_fd(handle_), 0, 0}};
    unsigned direction = dead ? 0 : nbd_aio_get_direction(handle_);
    if (direction & LIBNBD_AIO_DIRECTION_READ) fds[1].events |= POLLIN;
    if (direction & LIBNBD_AIO_DIRECTION_WRITE) fds[1].events |= POLLOUT;
    if (::poll(fds, 2, -1) < 0) continue;  // EINTR: look again
    if (fds[0].revents & POLLIN) {
      std::uint64_t count;
      [[maybe_unused]] ssize_t ignored = ::read(wake_, &count, sizeof count);
    }
    // As nbd_poll does it: a hang-up is read to learn what happened.
    int result = 0;
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      result = nbd_aio_notify_read(handle_);
    } else if (fds[1].revents & POLLOUT) {
      result = nbd_aio_notify_write(handle_);
    } else if (fds[1].revents & (POLLERR | POLLNVAL)) {
      FailAll();
    }
    if (result == -1 && nbd_aio_is_dead(handle_)) FailAll();
  }
}

}  // namespace glim2
