// An NBD server on a unix socket of its own, started by one test and
// stopped when it goes out of scope: nbdkit, or the test's own server that
// answers reads in chunks no ordinary server sends.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace glim2::test {

class SocketServer {
 public:
  // Runs the command (found on PATH) and waits until the socket is there.
  SocketServer(const std::string& socket, const std::vector<std::string>& command);
  ~SocketServer();
  SocketServer(const SocketServer&) = delete;
  SocketServer& operator=(const SocketServer&) = delete;

  // Whether it is listening; if not, why (in the test's failure message).
  bool ready() const { return ready_; }
  std::string Uri() const { return "nbd+unix:///?socket=" + socket_; }
  // Ends the server at once, as a crash or a lost machine would.
  void Kill();

 protected:
  // Whether a client connecting now is taken.
  bool Accepts() const;
  bool ready_ = false;

 private:
  std::string socket_;
  pid_t pid_ = -1;
};

class NbdkitServer : public SocketServer {
 public:
  // nbdkit -U SOCKET -f --exit-with-parent ARGUMENTS..., e.g.
  // {"--filter=error", "file", "disk.img", "error-pread-rate=100%"}.
  NbdkitServer(const std::string& socket, const std::vector<std::string>& arguments);
};

// tests/support/nbd_chunk_server.py serving the file read-only: reads that
// begin at byte `from` or later are answered as `mode` says (see the script).
class ChunkServer : public SocketServer {
 public:
  ChunkServer(const std::string& socket, const std::string& file, const std::string& mode, std::uint64_t from = 0);
};

// nbdkit's file plugin behind its error filter: reads fail while the file
// failReads exists, writes while failWrites exists.
std::vector<std::string> FileWithErrorSwitches(const std::string& file, const std::string& failReads,
                                               const std::string& failWrites);

}  // namespace glim2::test
