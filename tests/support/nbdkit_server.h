// An nbdkit serving on a unix socket of its own, started by one test and
// stopped when it goes out of scope.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace glim2::test {

class NbdkitServer {
 public:
  // nbdkit -U SOCKET -f --exit-with-parent ARGUMENTS..., e.g.
  // {"--filter=error", "file", "disk.img", "error-pread-rate=100%"}.
  NbdkitServer(const std::string& socket, const std::vector<std::string>& arguments);
  ~NbdkitServer();
  NbdkitServer(const NbdkitServer&) = delete;
  NbdkitServer& operator=(const NbdkitServer&) = delete;

  // Whether it is listening; if not, why (in the test's failure message).
  bool ready() const { return ready_; }
  std::string Uri() const { return "nbd+unix:///?socket=" + socket_; }
  // Ends the server at once, as a crash or a lost machine would.
  void Kill();

 private:
  std::string socket_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

// nbdkit's file plugin behind its error filter: reads fail while the file
// failReads exists, writes while failWrites exists.
std::vector<std::string> FileWithErrorSwitches(const std::string& file, const std::string& failReads,
                                               const std::string& failWrites);

}  // namespace glim2::test
