#include "disk/nbd_disk.h"

#include <fcntl.h>
#include <libnbd.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <regex>

namespace glim2 {

struct NbdDisk::Request {
  enum Kind { kRead, kWrite, kFlush };
  Kind kind = kRead;
  std::uint64_t offset = 0;
  std::uint32_t flags = 0;
  // The request's own buffer: an answer that comes after the caller gave up
  // waiting must not land in the caller's memory.
  std::vector<std::uint8_t> data;
  NbdDisk* owner = nullptr;
  bool done = false;  // guarded by the owner's mutex
  int error = 0;
};

namespace {

// Reads are cut into requests of at most this size, all sent at once.
constexpr std::uint64_t kRequestBytes = 256 * 1024;
// How long the end of the program waits for the server to take the
// disconnect; the editor has already given the terminal back.
constexpr std::chrono::milliseconds kDisconnectWait{2000};

void FreeRequest(void* data) { delete static_cast<std::shared_ptr<NbdDisk::Request>*>(data); }

std::string LastError(const char* fallback) {
  const char* text = nbd_get_error();
  return text != nullptr && *text != '\0' ? text : fallback;
}

int MillisecondsUntil(std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, INT32_MAX));
}

std::string SecondsText(std::chrono::milliseconds span) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", static_cast<double>(span.count()) / 1000.0);
  return text;
}

// The first line qemu-nbd wrote to its standard error, if any.
std::string FirstLine(int fd) {
  if (fd < 0) return {};
  char text[1024];
  ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
  if (got <= 0) return {};
  std::string line(text, static_cast<std::size_t>(got));
  line = line.substr(0, line.find('\n'));
  return line;
}

}  // namespace

bool IsNbdUri(const std::string& name) {
  static const std::regex scheme("^nbds?(\\+(unix|vsock))?://");
  return std::regex_search(name, scheme);
}

int CompleteRequest(void* data, int* error) {
  auto& request = *static_cast<std::shared_ptr<NbdDisk::Request>*>(data);
  NbdDisk& disk = *request->owner;
  {
    std::lock_guard lock(disk.mutex_);
    if (!request->done) {
      request->done = true;
      request->error = *error;
    }
    std::erase(disk.inFlight_, request);
  }
  disk.answered_.notify_all();
  return 1;  // retired here: nobody asks libnbd about it again
}

NbdDisk::NbdDisk(const NbdSource& source) : readOnly_(source.readOnly), timeout_(source.timeout) {
  Connect(source);
  if (!connected_) return;
  wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake_ < 0) {
    error_ = std::string("eventfd: ") + std::strerror(errno);
    connected_ = false;
    return;
  }
  loop_ = std::thread([this] { ServeLoop(); });
}

NbdDisk::~NbdDisk() {
  if (loop_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t ignored = ::write(wake_, &one, sizeof one);
    loop_.join();
  }
  if (handle_ != nullptr) {
    Disconnect();
    nbd_close(handle_);  // also waits for qemu-nbd, which ends with the connection
  }
  if (wake_ >= 0) ::close(wake_);
  if (childErrors_ >= 0) ::close(childErrors_);
}

void NbdDisk::Connect(const NbdSource& source) {
  handle_ = nbd_create();
  if (handle_ == nullptr) {
    error_ = LastError("cannot create an NBD handle");
    return;
  }
  int started = -1;
  if (!source.uri.empty()) {
    started = nbd_aio_connect_uri(handle_, source.uri.c_str());
    if (started == -1) error_ = LastError("cannot connect");
  } else {
    // An absolute path: qemu never takes it for a protocol prefix or an option.
    std::string image = std::filesystem::absolute(source.image).string();
    std::string format = "--format=" + source.imageFormat;
    std::vector<char*> argv{const_cast<char*>("qemu-nbd"), format.data()};
    if (source.readOnly) argv.push_back(const_cast<char*>("--read-only"));
    argv.push_back(image.data());
    argv.push_back(nullptr);
    // qemu-nbd's messages go to a file of their own, never onto the editor's
    // screen; the first of them explains a refusal at start-up.
    childErrors_ = ::memfd_create("qemu-nbd-errors", MFD_CLOEXEC);
    int savedErrors = childErrors_ >= 0 ? ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3) : -1;
    if (savedErrors >= 0) ::dup2(childErrors_, STDERR_FILENO);
    started = nbd_aio_connect_systemd_socket_activation(handle_, argv.data());
    if (started == -1) error_ = LastError("cannot start qemu-nbd");
    if (savedErrors >= 0) {
      ::dup2(savedErrors, STDERR_FILENO);
      ::close(savedErrors);
    }
  }
  if (started == -1) return;
  auto deadline = std::chrono::steady_clock::now() + timeout_;
  while (nbd_aio_is_connecting(handle_)) {
    int left = MillisecondsUntil(deadline);
    if (left == 0) {
      error_ = "no answer from the server within " + SecondsText(timeout_);
      return;
    }
    if (nbd_poll(handle_, left) == -1) {
      error_ = LastError("the connection failed");
      break;
    }
  }
  if (!nbd_aio_is_ready(handle_)) {
    if (error_.empty()) error_ = "the server ended the connection";
    std::string child = FirstLine(childErrors_);
    if (!child.empty()) error_ += " (" + child + ")";
    return;
  }
  std::int64_t size = nbd_get_size(handle_);
  if (size < 0) {
    error_ = LastError("the export has no size");
    return;
  }
  exportBytes_ = static_cast<std::uint64_t>(size);
  readOnly_ = readOnly_ || nbd_is_read_only(handle_) == 1;
  fua_ = nbd_can_fua(handle_) == 1;
  flush_ = nbd_can_flush(handle_) == 1;
  connected_ = true;
}

void NbdDisk::Disconnect() {
  if (!nbd_aio_is_ready(handle_) && !nbd_aio_is_processing(handle_)) return;
  if (nbd_aio_disconnect(handle_, 0) == -1) return;
  auto deadline = std::chrono::steady_clock::now() + std::min(timeout_, kDisconnectWait);
  while (!nbd_aio_is_closed(handle_) && !nbd_aio_is_dead(handle_)) {
    int left = MillisecondsUntil(deadline);
    if (left == 0 || nbd_poll(handle_, left) <= 0) return;
  }
}

bool NbdDisk::GetDeviceInfo(DriveParameters& parameters) {
  if (!connected_) return false;
  // A tail shorter than a sector is out of reach, as on a local drive.
  parameters.sectorCount = exportBytes_ / kSectorSize;
  parameters.physSectorsPerTrack = 63;
  parameters.bytesPerSector = kSectorSize;
  return true;
}

void NbdDisk::Submit(const std::shared_ptr<Request>& request) {
  request->owner = this;
  {
    std::lock_guard lock(mutex_);
    if (dead_) {
      request->done = true;
      request->error = ENOTCONN;
      return;
    }
    submitted_.push_back(request);
  }
  std::uint64_t one = 1;
  [[maybe_unused]] ssize_t ignored = ::write(wake_, &one, sizeof one);
}

std::uint8_t NbdDisk::Await(const std::vector<std::shared_ptr<Request>>& requests,
                            std::chrono::steady_clock::time_point deadline, std::uint8_t failure) {
  std::unique_lock lock(mutex_);
  std::uint8_t status = kStatusOk;
  for (const auto& request : requests) {
    if (!answered_.wait_until(lock, deadline, [&] { return request->done; })) return kStatusTimeout;
    if (request->error != 0 && status == kStatusOk) status = failure;
  }
  return status;
}

std::uint8_t NbdDisk::ReadSectors(SectorNumber first, std::uint32_t count, std::uint8_t* buffer) {
  std::uint64_t sectors = exportBytes_ / kSectorSize;
  if (!connected_) return kStatusReadError;
  auto lba = static_cast<std::uint64_t>(first);
  if (first < 0 || lba > sectors || count > sectors - lba) return kStatusSectorNotFound;
  auto deadline = std::chrono::steady_clock::now() + timeout_;
  std::vector<std::shared_ptr<Request>> requests;
  for (std::uint64_t done = 0, total = std::uint64_t{count} * kSectorSize; done < total; done += kRequestBytes) {
    auto request = std::make_shared<Request>();
    request->offset = lba * kSectorSize + done;
    request->data.resize(std::min(kRequestBytes, total - done));
    requests.push_back(request);
    Submit(request);
  }
  std::uint8_t status = Await(requests, deadline, kStatusReadError);
  if (status != kStatusOk) return status;
  for (const auto& request : requests)
    std::memcpy(buffer + (request->offset - lba * kSectorSize), request->data.data(), request->data.size());
  return kStatusOk;
}

std::uint8_t NbdDisk::ExtendedRead(const DiskAddressPacket& packet) {
  if (packet.blockCount < 1 || packet.blockCount > kMaxBlockSectors) return kStatusBadCommand;
  return ReadSectors(static_cast<SectorNumber>(packet.startLba), packet.blockCount, packet.buffer);
}

std::uint8_t NbdDisk::ExtendedWrite(const DiskAddressPacket& packet) {
  if (!writable()) return kStatusWriteProtected;
  if (packet.blockCount != 1) return kStatusBadCommand;
  if (packet.startLba >= exportBytes_ / kSectorSize) return kStatusSectorNotFound;
  auto write = std::make_shared<Request>();
  write->kind = Request::kWrite;
  write->offset = packet.startLba * kSectorSize;
  write->data.assign(packet.buffer, packet.buffer + kSectorSize);
  // "Written" means on the server's storage: forced unit access where the
  // server offers it, else a flush once the write is answered.
  write->flags = fua_ ? LIBNBD_CMD_FLAG_FUA : 0;
  Submit(write);
  std::uint8_t status = Await({write}, std::chrono::steady_clock::now() + timeout_, kStatusWriteFault);
  if (status != kStatusOk || fua_ || !flush_) return status;
  auto flush = std::make_shared<Request>();
  flush->kind = Request::kFlush;
  Submit(flush);
  return Await({flush}, std::chrono::steady_clock::now() + timeout_, kStatusWriteFault);
}

void NbdDisk::Issue(const std::shared_ptr<Request>& request) {
  {
    std::lock_guard lock(mutex_);
    inFlight_.push_back(request);
  }
  nbd_completion_callback completion{CompleteRequest, new std::shared_ptr<Request>(request), FreeRequest};
  std::int64_t cookie = -1;
  switch (request->kind) {
    case Request::kRead:
      cookie = nbd_aio_pread(handle_, request->data.data(), request->data.size(), request->offset, completion, 0);
      break;
    case Request::kWrite:
      cookie = nbd_aio_pwrite(handle_, request->data.data(), request->data.size(), request->offset, completion,
                              request->flags);
      break;
    case Request::kFlush:
      cookie = nbd_aio_flush(handle_, completion, 0);
      break;
  }
  if (cookie != -1) return;
  int error = nbd_get_errno() != 0 ? nbd_get_errno() : EIO;
  CompleteRequest(&const_cast<std::shared_ptr<Request>&>(request), &error);
}

void NbdDisk::FailAll() {
  {
    std::lock_guard lock(mutex_);
    dead_ = true;
    for (auto* list : {&inFlight_, &submitted_}) {
      for (auto& request : *list) {
        request->done = true;
        request->error = ENOTCONN;
      }
      list->clear();
    }
  }
  answered_.notify_all();
}

void NbdDisk::ServeLoop() {
  for (;;) {
    std::vector<std::shared_ptr<Request>> batch;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      batch.swap(submitted_);
    }
    for (const auto& request : batch) Issue(request);
    bool dead = nbd_aio_is_dead(handle_) || nbd_aio_is_closed(handle_);
    if (dead) FailAll();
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
      result = -1;
    }
    if (result == -1 && nbd_aio_is_dead(handle_)) FailAll();
    if (fds[1].revents & (POLLERR | POLLNVAL)) FailAll();
  }
}

}  // namespace glim2
