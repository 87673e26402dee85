// A unix socket that takes connections and never says a word: a server that
// does not answer, or a witness that tells whether anyone connected.
#pragma once
#include <string>

namespace glim2::test {

struct UnixListener {
  explicit UnixListener(const std::string& path);
  ~UnixListener();
  UnixListener(const UnixListener&) = delete;
  UnixListener& operator=(const UnixListener&) = delete;

  // Whether a connection is waiting to be taken (it is taken, and closed).
  bool Connected() const;

  int fd = -1;  // -1 when the socket could not be made
};

}  // namespace glim2::test
