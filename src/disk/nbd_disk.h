// Disk services over a Network Block Device connection made with libnbd:
// an NBD URI, or an image in a container format (qcow2, VMDK, ...) served
// by a qemu-nbd that libnbd starts as a child through socket activation
// and that ends with the connection.
//
// An export whose size is no multiple of 512 has a partial last sector, as an
// image file has; requests are aligned to the server's minimum block size,
// and a single-sector write inside a larger block reads, changes and writes
// that block.
//
// Reads from any number of threads are all in flight at once, spread over
// several connections where the server allows it; every request waits at
// most the timeout for its answer, and after a timeout the drive's
// connections are ended, so that later requests fail at once.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "disk/disk_services.h"
#include "disk/held_file.h"
#include "disk/nbd_connection.h"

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
  // The image as qemu-nbd opens it when set (see ListImageFiles): options
  // that name each file as /dev/fd/N of a descriptor here, which qemu-nbd
  // inherits; else image and imageFormat.
  std::string imageOptions;
  HeldFiles imageFiles;
  // qemu-nbd may hold open no regular file or device but imageFiles: one
  // that does is ended before it serves (see ListImageFiles).
  bool imageFilesOnly = false;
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

  bool ExtensionsPresent() override { return !connections_.empty(); }
  bool GetDeviceInfo(DriveParameters& parameters) override;
  std::uint8_t ExtendedRead(const DiskAddressPacket& packet) override;
  std::uint8_t ExtendedWrite(const DiskAddressPacket& packet) override;
  // A read-only export refuses before anything is recorded for the write.
  std::uint8_t WriteRefusal() const override { return writable() ? kStatusOk : kStatusWriteProtected; }
  // Any count of sectors, split into requests that are all in flight at once;
  // callers on several threads have all their requests in flight together.
  std::uint8_t ReadSectors(SectorNumber lba, std::uint32_t count, std::uint8_t* buffer) override;
  // The block status of base:allocation where the server offers it: what it
  // says reads back as zeros is a hole. Without it, or when the server fails
  // to answer, all of it is data.
  DataMap MapData(SectorNumber lba, SectorNumber count) override;
  // The URI or image as named, and libnbd's words on why it cannot be reached.
  DriveFault Fault() const override { return {name_, error_}; }

  const std::string& error() const { return error_; }
  bool writable() const { return !connections_.empty() && !readOnly_; }
  bool fua() const { return fua_; }
  // Connections in use: more than one where the server allows it (multi-conn).
  std::size_t connections() const { return connections_.size(); }

 private:
  nbd_handle* ConnectFirst(const NbdSource& source);
  void ConnectMore(const NbdSource& source);
  NbdConnection& NextConnection();
  std::uint8_t Finished(std::uint8_t status);
  // Sectors of the export, a partial last one counted.
  std::uint64_t Sectors() const;
  // The server's whole blocks that hold bytes [start, end) of the export,
  // the last one cut at the export's end.
  std::pair<std::uint64_t, std::uint64_t> BlocksAround(std::uint64_t start, std::uint64_t end) const;
  // Bytes [start, end) of the drive into buffer; zeros past the export's end.
  std::uint8_t ReadRange(std::uint64_t start, std::uint64_t end, std::uint8_t* buffer);

  bool readOnly_ = false;
  bool fua_ = false;
  bool flush_ = false;
  bool mapped_ = false;  // the server answers base:allocation
  std::uint64_t exportBytes_ = 0;
  std::uint64_t blockBytes_ = 1;  // the server's minimum block size: requests are aligned to it
  std::chrono::milliseconds timeout_;
  std::string name_;
  std::string error_;
  int childErrors_ = -1;  // what qemu-nbd writes to its standard error
  std::vector<std::unique_ptr<NbdConnection>> connections_;
  std::atomic<std::size_t> turn_{0};
  // Read buffers of answered requests, kept for the next ones: a scan's
  // threads would otherwise each leave freed buffers in a heap of their own.
  std::mutex spareMutex_;
  std::vector<std::vector<std::uint8_t>> spare_;
};

}  // namespace glim2
