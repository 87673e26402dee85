#include "disk/nbd_disk.h"

#include <fcntl.h>
#include <libnbd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <filesystem>
#include <regex>

#include "disk/child_files.h"

namespace glim2 {

namespace {

using RequestPtr = NbdConnection::RequestPtr;

// Reads are cut into requests of at most this size, all sent at once.
constexpr std::uint64_t kRequestBytes = 256 * 1024;
// Connections to a server that allows several (multi-conn): more sockets and
// more of the server's threads for reads side by side.
constexpr int kConnections = 8;
// A map is asked for at most this much a request: the length is 32 bits, and
// servers need not take 4 GiB itself; 1 MiB short of it keeps any block size.
constexpr std::uint64_t kMapSectors = ((std::uint64_t{1} << 32) - (std::uint64_t{1} << 20)) / kSectorSize;
constexpr std::uint64_t kMapRequests = 128;

std::string LastError(const char* fallback) {
  const char* text = nbd_get_error();
  return text != nullptr && *text != '\0' ? text : fallback;
}

// The first line qemu-nbd wrote to its standard error, if any.
std::string FirstLine(int fd) {
  if (fd < 0) return {};
  char text[1024];
  ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
  if (got <= 0) return {};
  std::string line(text, static_cast<std::size_t>(got));
  return line.substr(0, line.find('\n'));
}

nbd_handle* NewHandle() {
  nbd_handle* handle = nbd_create();
  // A read's own buffer is cleared when it is made and reaches the caller
  // only when the answer covered all of it: libnbd need not clear it again.
  if (handle != nullptr) nbd_set_pread_initialize(handle, false);
  // Asked for before the handshake, which is where it is agreed on.
  if (handle != nullptr) nbd_add_meta_context(handle, LIBNBD_CONTEXT_BASE_ALLOCATION);
  return handle;
}

void Inheritable(const HeldFiles& files, bool inheritable) {
  for (const auto& file : files) ::fcntl(file->fd(), F_SETFD, inheritable ? 0 : FD_CLOEXEC);
}

// The URI is the user's own setting, so it may name local files such as a
// TLS key (tls-psk-file=) or certificates.
int StartUri(nbd_handle* handle, const std::string& uri) {
  nbd_set_uri_allow_local_file(handle, true);
  return nbd_aio_connect_uri(handle, uri.c_str());
}

RequestPtr NewRequest(NbdConnection::Request::Kind kind, std::uint64_t offset) {
  auto request = std::make_shared<NbdConnection::Request>();
  request->kind = kind;
  request->offset = offset;
  return request;
}

// Each request waits on its own connection; a timeout counts over any other
// failure. Every request is waited for, so that on a timeout each connection
// still holding one of them lets go of it before the caller's buffer is free.
std::uint8_t AwaitAll(const std::vector<RequestPtr>& requests, Deadline deadline, std::uint8_t failure) {
  std::uint8_t status = kStatusOk;
  for (const auto& request : requests) {
    std::uint8_t got = request->owner->Await(request, deadline, failure, kStatusTimeout);
    if (got == kStatusTimeout || status == kStatusOk) status = got;
  }
  return status;
}

}  // namespace

bool IsNbdUri(const std::string& name) {
  static const std::regex scheme("^nbds?(\\+(unix|vsock))?://");
  return std::regex_search(name, scheme);
}

NbdDisk::NbdDisk(const NbdSource& source)
    : readOnly_(source.readOnly), timeout_(source.timeout), name_(source.uri.empty() ? source.image : source.uri) {
  nbd_handle* handle = ConnectFirst(source);
  if (handle == nullptr) return;
  exportBytes_ = static_cast<std::uint64_t>(nbd_get_size(handle));
  if (exportBytes_ == 0) {
    error_ = "empty (0 bytes)";
    nbd_close(handle);
    return;
  }
  // A server may take only requests aligned to a block larger than a
  // sector (a 4Kn disk behind it); 0 or -1: it says nothing, any will do.
  std::int64_t minimum = nbd_get_block_size(handle, LIBNBD_SIZE_MINIMUM);
  if (minimum > 1 && std::has_single_bit(static_cast<std::uint64_t>(minimum)) && std::uint64_t(minimum) <= kRequestBytes)
    blockBytes_ = static_cast<std::uint64_t>(minimum);
  readOnly_ = readOnly_ || nbd_is_read_only(handle) == 1;
  fua_ = nbd_can_fua(handle) == 1;
  flush_ = nbd_can_flush(handle) == 1;
  mapped_ = nbd_can_meta_context(handle, LIBNBD_CONTEXT_BASE_ALLOCATION) == 1;
  bool more = nbd_can_multi_conn(handle) == 1 && !source.uri.empty();
  connections_.push_back(std::make_unique<NbdConnection>(handle));
  if (!connections_.back()->serving()) {
    error_ = std::string("cannot start serving the connection: ") + std::strerror(errno);
    connections_.clear();
    return;
  }
  if (more) ConnectMore(source);
}

NbdDisk::~NbdDisk() {
  connections_.clear();
  if (childErrors_ >= 0) ::close(childErrors_);
}

nbd_handle* NbdDisk::ConnectFirst(const NbdSource& source) {
  nbd_handle* handle = NewHandle();
  if (handle == nullptr) {
    error_ = LastError("cannot create an NBD handle");
    return nullptr;
  }
  int started = -1;
  pid_t server = 0;
  std::vector<OpenFileId> allowed;  // what qemu-nbd may hold open
  if (!source.uri.empty()) {
    started = StartUri(handle, source.uri);
    if (started == -1) error_ = LastError("cannot connect");
  } else {
    // An absolute path: qemu never takes it for a protocol prefix or an option.
    std::string image = std::filesystem::absolute(source.image).string();
    std::string format = "--format=" + source.imageFormat;
    std::vector<char*> argv{const_cast<char*>("qemu-nbd")};
    if (source.imageOptions.empty()) argv.push_back(format.data());
    if (source.readOnly) argv.push_back(const_cast<char*>("--read-only"));
    std::string options = source.imageOptions;
    argv.push_back(options.empty() ? image.data() : options.data());
    argv.push_back(nullptr);
    // The image's files reach qemu-nbd open: inherited only by this child.
    Inheritable(source.imageFiles, true);
    std::vector<pid_t> before = ThreadChildren();
    // What qemu-nbd writes goes to a file of its own, never onto the editor's
    // screen; its first message explains a refusal at start-up.
    childErrors_ = ::memfd_create("qemu-nbd-messages", MFD_CLOEXEC);
    int saved[2] = {-1, -1};
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
      if (childErrors_ < 0) break;
      saved[fd - STDOUT_FILENO] = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
      if (saved[fd - STDOUT_FILENO] >= 0) ::dup2(childErrors_, fd);
    }
    allowed = InheritedFiles();
    started = nbd_aio_connect_systemd_socket_activation(handle, argv.data());
    if (started == -1) error_ = LastError("cannot start qemu-nbd");
    Inheritable(source.imageFiles, false);
    for (pid_t child : ThreadChildren())
      if (std::find(before.begin(), before.end(), child) == before.end()) server = child;
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
      if (saved[fd - STDOUT_FILENO] < 0) continue;
      ::dup2(saved[fd - STDOUT_FILENO], fd);
      ::close(saved[fd - STDOUT_FILENO]);
    }
  }
  if (started != -1 && AwaitHandshake(handle, std::chrono::steady_clock::now() + timeout_, error_) &&
      nbd_get_size(handle) >= 0) {
    // The headers qemu-nbd read may name files other than those it was
    // handed, had they been rewritten in place since they were checked:
    // such a server is ended before any sector is read or written.
    if (!source.imageFilesOnly) return handle;
    error_ = server > 0 ? UncheckedOpenFile(server, allowed) : "cannot tell which process qemu-nbd is";
    if (error_.empty()) return handle;
    nbd_close(handle);
    return nullptr;
  }
  if (started != -1 && error_.empty()) error_ = LastError("the export has no size");
  std::string child = FirstLine(childErrors_);
  if (!child.empty()) error_ += " (" + child + ")";
  nbd_close(handle);
  return nullptr;
}

void NbdDisk::ConnectMore(const NbdSource& source) {
  // Started together, so that the handshakes overlap; one that fails is left out.
  std::vector<nbd_handle*> handles;
  for (int i = 1; i < kConnections; ++i) {
    nbd_handle* handle = NewHandle();
    if (handle != nullptr && StartUri(handle, source.uri) == 0) {
      handles.push_back(handle);
    } else if (handle != nullptr) {
      nbd_close(handle);
    }
  }
  Deadline deadline = std::chrono::steady_clock::now() + timeout_;
  for (nbd_handle* handle : handles) {
    std::string ignored;
    if (!AwaitHandshake(handle, deadline, ignored) ||
        static_cast<std::uint64_t>(nbd_get_size(handle)) != exportBytes_) {
      nbd_close(handle);
      continue;
    }
    connections_.push_back(std::make_unique<NbdConnection>(handle));
    if (!connections_.back()->serving()) connections_.pop_back();
  }
}

NbdConnection& NbdDisk::NextConnection() {
  // The next connection that has not ended; the first one when all have.
  for (std::size_t tries = 0; tries < connections_.size(); ++tries) {
    NbdConnection& connection = *connections_[turn_.fetch_add(1, std::memory_order_relaxed) % connections_.size()];
    if (!connection.ended()) return connection;
  }
  return *connections_.front();
}

std::uint8_t NbdDisk::Finished(std::uint8_t status) {
  // A server that let one request go unanswered that long is not waited for
  // again on any connection: every later request fails at once.
  if (status == kStatusTimeout)
    for (auto& connection : connections_) connection->End();
  return status;
}

bool NbdDisk::GetDeviceInfo(DriveParameters& parameters) {
  if (!ExtensionsPresent()) return false;
  // A tail shorter than a sector counts as a sector, as on a local drive.
  parameters.sectorCount = Sectors();
  parameters.physSectorsPerTrack = 63;
  parameters.bytesPerSector = kSectorSize;
  return true;
}

std::uint64_t NbdDisk::Sectors() const { return (exportBytes_ + kSectorSize - 1) / kSectorSize; }

std::pair<std::uint64_t, std::uint64_t> NbdDisk::BlocksAround(std::uint64_t start, std::uint64_t end) const {
  return {start / blockBytes_ * blockBytes_,
          std::min((end + blockBytes_ - 1) / blockBytes_ * blockBytes_, exportBytes_)};
}

std::uint8_t NbdDisk::ReadRange(std::uint64_t start, std::uint64_t end, std::uint8_t* buffer) {
  // The bytes past the export's end are zeros; the rest is read in whole
  // blocks of the server's, all requests in flight at once.
  std::uint64_t inside = std::min(end, exportBytes_);
  auto [from, to] = BlocksAround(start, inside);
  Deadline deadline = std::chrono::steady_clock::now() + timeout_;
  std::vector<RequestPtr> requests;
  for (std::uint64_t offset = from; offset < to; offset += kRequestBytes) {
    RequestPtr request = NewRequest(NbdConnection::Request::kRead, offset);
    {
      std::lock_guard<std::mutex> lock(spareMutex_);
      if (!spare_.empty()) {
        request->data = std::move(spare_.back());
        spare_.pop_back();
      }
    }
    request->data.resize(std::min(kRequestBytes, to - offset));
    NextConnection().Submit(request);
    requests.push_back(request);
  }
  std::uint8_t status = Finished(AwaitAll(requests, deadline, kStatusReadError));
  // Only a read answered whole reaches the caller's buffer.
  for (const auto& request : requests) {
    std::uint64_t first = std::max(request->offset, start);
    std::uint64_t last = std::min(request->offset + request->data.size(), inside);
    if (status == kStatusOk && first < last)
      std::copy_n(request->data.begin() + static_cast<std::ptrdiff_t>(first - request->offset), last - first,
                  buffer + (first - start));
  }
  // No connection holds them any more (AwaitAll waited for every one): their
  // buffers serve the next reads, as many as a scan keeps in flight.
  {
    std::lock_guard<std::mutex> lock(spareMutex_);
    for (const auto& request : requests) {
      if (spare_.size() >= 2 * kConnections) break;
      request->data.clear();
      spare_.push_back(std::move(request->data));
    }
  }
  if (status != kStatusOk) return status;
  std::fill(buffer + (inside - start), buffer + (end - start), std::uint8_t{0});
  return kStatusOk;
}

std::uint8_t NbdDisk::ReadSectors(SectorNumber first, std::uint32_t count, std::uint8_t* buffer) {
  if (!ExtensionsPresent()) return kStatusReadError;
  std::uint64_t sectors = Sectors();
  auto lba = static_cast<std::uint64_t>(first);
  if (first < 0 || lba > sectors || count > sectors - lba) return kStatusSectorNotFound;
  return ReadRange(lba * kSectorSize, (lba + count) * kSectorSize, buffer);
}

DataMap NbdDisk::MapData(SectorNumber lba, SectorNumber count) {
  DataMap all = DiskServices::MapData(lba, count);
  const std::uint64_t sectors = exportBytes_ / kSectorSize;
  if (!mapped_ || !ExtensionsPresent() || lba < 0 || count < 1 || static_cast<std::uint64_t>(lba) >= sectors)
    return all;
  // A long span as several requests all in flight at once: one round trip.
  const std::uint64_t asked = std::min({static_cast<std::uint64_t>(count), sectors - lba, kMapSectors * kMapRequests});
  std::vector<RequestPtr> requests;
  for (std::uint64_t done = 0; done < asked; done += kMapSectors) {
    RequestPtr request = NewRequest(NbdConnection::Request::kMap, (lba + done) * kSectorSize);
    request->length = std::min(kMapSectors, asked - done) * kSectorSize;
    NextConnection().Submit(request);
    requests.push_back(request);
  }
  if (Finished(AwaitAll(requests, std::chrono::steady_clock::now() + timeout_, kStatusReadError)) != kStatusOk)
    return all;
  // Extents in bytes: a sector only partly read back as zeros is data. The
  // answer ends where the first short one does.
  DataMap map;
  std::uint64_t at = static_cast<std::uint64_t>(lba) * kSectorSize;
  for (const RequestPtr& request : requests) {
    const std::uint64_t end = request->offset + request->length;
    for (std::size_t i = 0; i + 1 < request->extents.size() && at < end; i += 2) {
      std::uint64_t next = std::min(end, at + request->extents[i]);
      if (!(request->extents[i + 1] & LIBNBD_STATE_ZERO)) AddDataBytes(map, at, next);
      at = next;
    }
    if (at < end) break;
  }
  map.reach = static_cast<SectorNumber>(at / kSectorSize);
  if (map.reach <= lba) return all;
  if (!map.data.empty()) map.data.back().end = std::min(map.data.back().end, map.reach);
  return map;
}

std::uint8_t NbdDisk::ExtendedRead(const DiskAddressPacket& packet) {
  if (packet.blockCount < 1 || packet.blockCount > kMaxBlockSectors) return kStatusBadCommand;
  return ReadSectors(static_cast<SectorNumber>(packet.startLba), packet.blockCount, packet.buffer);
}

std::uint8_t NbdDisk::ExtendedWrite(const DiskAddressPacket& packet) {
  if (!writable()) return kStatusWriteProtected;
  if (packet.blockCount != 1) return kStatusBadCommand;
  if (packet.startLba >= Sectors()) return kStatusSectorNotFound;
  // Only the bytes inside the export, in whole blocks of the server's: the
  // blocks around the sector are read, changed and written back.
  std::uint64_t start = packet.startLba * kSectorSize;
  std::uint64_t end = std::min(start + kSectorSize, exportBytes_);
  auto [from, to] = BlocksAround(start, end);
  RequestPtr write = NewRequest(NbdConnection::Request::kWrite, from);
  write->data.resize(to - from);
  if (from != start || to != end) {
    std::uint8_t status = ReadRange(from, to, write->data.data());
    if (status != kStatusOk) return status == kStatusTimeout ? status : kStatusWriteFault;
  }
  std::copy(packet.buffer, packet.buffer + (end - start), write->data.begin() + static_cast<std::ptrdiff_t>(start - from));
  NbdConnection& connection = NextConnection();
  // "Written" means on the server's storage: forced unit access where the
  // server offers it, else a flush once the write is answered.
  write->flags = fua_ ? LIBNBD_CMD_FLAG_FUA : 0;
  connection.Submit(write);
  std::uint8_t status = Finished(AwaitAll({write}, std::chrono::steady_clock::now() + timeout_, kStatusWriteFault));
  if (status != kStatusOk || fua_ || !flush_) return status;
  RequestPtr flush = NewRequest(NbdConnection::Request::kFlush, 0);
  connection.Submit(flush);
  return Finished(AwaitAll({flush}, std::chrono::steady_clock::now() + timeout_, kStatusWriteFault));
}

}  // namespace glim2
