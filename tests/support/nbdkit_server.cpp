#include "support/nbdkit_server.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace glim2::test {

namespace {

std::vector<std::string> NbdkitCommand(const std::string& socket, const std::vector<std::string>& arguments) {
  // -f keeps nbdkit in the foreground, so the forked pid is the server itself and can be signalled
  // and waited for.
  std::vector<std::string> words{"nbdkit", "-U", socket, "-f", "--exit-with-parent"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  return words;
}

}  // namespace

SocketServer::SocketServer(const std::string& socket, const std::vector<std::string>& command) : socket_(socket) {
  // A socket left by an earlier server would look ready before this one listens.
  ::unlink(socket.c_str());
  std::vector<std::string> words = command;
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ == 0) {
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  // Both servers make the socket once they bind (nbdkit) or listen; a busy
  // machine may take long to start either.
  for (int i = 0; i < 2400 && pid_ > 0; ++i) {
    struct stat info {};
    if (::stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) {
      ready_ = true;
      return;
    }
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
}

SocketServer::~SocketServer() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
  ::unlink(socket_.c_str());
}

void SocketServer::Kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  // The destructor now returns at once, so the socket file stays behind after a Kill.
  pid_ = -1;
}

bool SocketServer::Accepts() const {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socket_.size() >= sizeof(address.sun_path)) return false;
  socket_.copy(address.sun_path, socket_.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  ::close(fd);
  return connected;
}

NbdkitServer::NbdkitServer(const std::string& socket, const std::vector<std::string>& arguments)
    : SocketServer(socket, NbdkitCommand(socket, arguments)) {
  // nbdkit's socket is there from bind, a moment before it listens: a client
  // then would be refused. nbdkit takes a connection that closes at once.
  for (int i = 0; i < 2400 && ready_ && !Accepts(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  ready_ = ready_ && Accepts();
}

ChunkServer::ChunkServer(const std::string& socket, const std::string& file, const std::string& mode,
                         std::uint64_t from)
    : SocketServer(socket, {"python3", std::string(GLIM2_SOURCE_DIR) + "/tests/support/nbd_chunk_server.py", socket,
                            file, mode, std::to_string(from)}) {}

std::vector<std::string> FileWithErrorSwitches(const std::string& file, const std::string& failReads,
                                               const std::string& failWrites) {
  // The error filter injects failures only while the named trigger file exists, so a test can
  // switch read or write errors on and off by creating or deleting it while the server runs.
  return {"--filter=error", "file", file, "error-pread-rate=100%", "error-pread-file=" + failReads,
          "error-pwrite-rate=100%", "error-pwrite-file=" + failWrites};
}

}  // namespace glim2::test
