/*
 * Listens on a unix socket and leaves clients in the queue until Connected takes one and closes
 * it.
 */
#include "support/unix_listener.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace glim2::test {

UnixListener::UnixListener(const std::string& path) {
  fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // One byte is left out so that the zeroed address keeps its terminator; a longer path is cut.
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0) {
    ::close(fd);
    fd = -1;
  }
}

UnixListener::~UnixListener() {
  if (fd >= 0) ::close(fd);
}

bool UnixListener::Connected() const {
  pollfd waiting{fd, POLLIN, 0};
  // The zero timeout makes this a look, not a wait, so accept runs only when a client is queued.
  if (fd < 0 || ::poll(&waiting, 1, 0) != 1) return false;
  int client = ::accept(fd, nullptr, nullptr);
  if (client >= 0) ::close(client);
  return client >= 0;
}

}  // namespace glim2::test
