// Disk services over a Network Block Device connection made with libnbd:
// an NBD URI, or an image in a container format (qcow2, VMDK, ...) served
// by a qemu-nbd that libnbd starts as a child through socket activation
// and that ends with the connection.
//
// One thread of its own owns the connection and keeps every submitted
// request in flight at once; callers on any thread wait for their own
// answer, at most the timeout. A request that times out fails; its answer,
// should it come later, lands in a buffer of its own and is dropped.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "disk/disk_services.h"

struct nbd_handle;

namespace glim2 {

// The BIOS status of a request without an answer in time.
constexpr std::uint8_t kStatusTimeout = 0x80;
constexpr std::chrono::seconds kDefaultNbdTimeout{30};

// nbd://, nbds://, nbd+unix://, nbds+unix://, nbd+vsock://, nbds+vsock://.
bool IsNbdUri(const std::string& name);

struct NbdSource {
  std::string uri;          // an NBD URI, or
  std::string image;        // an image file served by qemu-nbd
  std::string imageFormat;  // its format, as qemu names it
  bool readOnly = false;    // refuse every write, and serve the image read-only
  std::chrono::milliseconds timeout = kDefaultNbdTimeout;
};

class NbdDisk : public DiskServices {
 public:
  // Connects at once; on failure ExtensionsPresent() is false and error() says why.
  explicit NbdDisk(const NbdSource& source);
  ~NbdDisk() override;
  NbdDisk(const NbdDisk&) = delete;
  NbdDisk& operator=(const NbdDisk&) = delete;

  bool ExtensionsPresent() override { return connected_; }
  bool GetDeviceInfo(DriveParameters& parameters) override;
  std::uint8_t ExtendedRead(const DiskAddressPacket& packet) override;
  std::uint8_t ExtendedWrite(const DiskAddressPacket& packet) override;
  // Any count of sectors, split into requests that are all in flight at once;
  // callers on several threads have all their requests in flight together.
  std::uint8_t ReadSectors(SectorNumber lba, std::uint32_t count, std::uint8_t* buffer) override;

  const std::string& error() const { return error_; }
  bool writable() const { return connected_ && !readOnly_; }
  bool fua() const { return fua_; }

  struct Request;

 private:
  void Connect(const NbdSource& source);
  void ServeLoop();
  void Submit(const std::shared_ptr<Request>& request);
  // Waits for every request until the deadline; the first failing status.
  std::uint8_t Await(const std::vector<std::shared_ptr<Request>>& requests,
                     std::chrono::steady_clock::time_point deadline, std::uint8_t failure);
  void Issue(const std::shared_ptr<Request>& request);
  void FailAll();
  void Disconnect();
  friend int CompleteRequest(void* data, int* error);

  nbd_handle* handle_ = nullptr;
  bool connected_ = false;
  bool readOnly_ = false;
  bool fua_ = false;
  bool flush_ = false;
  std::uint64_t exportBytes_ = 0;
  std::chrono::milliseconds timeout_;
  std::string error_;
  int wake_ = -1;        // eventfd: new requests, or the end
  int childErrors_ = -1;  // what qemu-nbd writes to its standard error

  std::mutex mutex_;
  std::condition_variable answered_;
  std::vector<std::shared_ptr<Request>> submitted_;  // not yet handed to libnbd
  std::vector<std::shared_ptr<Request>> inFlight_;   // handed over, no answer yet
  bool dead_ = false;
  bool stopping_ = false;
  std::thread loop_;
};

}  // namespace glim2
