// One NBD connection made with libnbd, and the thread of its own that serves
// it: requests submitted from any thread are all in flight at once, and each
// caller waits for its own answers, at most until its deadline. A request
// that times out fails and ends the connection: once the caller returns, no
// late answer can land in its buffer, and later requests fail at once.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct nbd_handle;

namespace glim2 {

using Deadline = std::chrono::steady_clock::time_point;

// Polls a handle whose connection has been started until the handshake is
// done; false with the reason when it fails or the deadline passes.
bool AwaitHandshake(nbd_handle* handle, Deadline deadline, std::string& error);

class NbdConnection {
 public:
  struct Request {
    enum Kind { kRead, kWrite, kFlush };
    Kind kind = kRead;
    std::uint64_t offset = 0;
    std::uint32_t flags = 0;
    // What a write sends; what a read receives, cleared before it is sent.
    std::vector<std::uint8_t> data;
    // The parts of data that a read's answer filled, as (start, length): it
    // counts as read only when they cover all of it once each. Touched by
    // the serving thread alone until the request is done.
    std::vector<std::pair<std::size_t, std::size_t>> filled;
    NbdConnection* owner = nullptr;
    // Guarded by the owner's mutex.
    bool done = false;
    int error = 0;
    std::condition_variable answered;
  };
  using RequestPtr = std::shared_ptr<Request>;

  // Takes over a handle whose handshake is done, and starts serving it.
  explicit NbdConnection(nbd_handle* handle);
  // Stops the thread, says goodbye to the server (briefly) and closes.
  ~NbdConnection();
  NbdConnection(const NbdConnection&) = delete;
  NbdConnection& operator=(const NbdConnection&) = delete;

  bool serving() const { return thread_.joinable(); }
  // The connection has ended: the server went away, or a request timed out.
  bool ended();
  // Ends it: the serving thread lets go of it, and waiting requests fail.
  void End();

  void Submit(const RequestPtr& request);
  // Waits for the request until the deadline: 0, timeoutStatus, or failure
  // when it was answered with an error. On a timeout the serving thread lets
  // go of the connection before this returns.
  std::uint8_t Await(const RequestPtr& request, Deadline deadline, std::uint8_t failure, std::uint8_t timeoutStatus);
  // Called by libnbd, on the serving thread, when a request is answered.
  void Answered(const RequestPtr& request, int error);

 private:
  void Serve();
  void Issue(const RequestPtr& request);
  void FailAll();
  void FailAllLocked();
  void Abandon(std::unique_lock<std::mutex>& lock);

  nbd_handle* handle_;
  int wake_ = -1;  // eventfd: new requests, or the end
  std::mutex mutex_;
  std::vector<RequestPtr> submitted_;  // not yet handed to libnbd
  std::vector<RequestPtr> inFlight_;   // handed over, no answer yet
  bool dead_ = false;
  bool stopping_ = false;
  bool abandon_ = false;    // a caller timed out: stop reading from the socket
  bool abandoned_ = false;  // the serving thread no longer touches the handle
  std::condition_variable letGo_;
  std::thread thread_;
};

}  // namespace glim2
