#pragma once

// Makes the calling thread's file accesses those of an ordinary user, so that a test run as
// root meets the permission refusals that user would; restored when it goes out of scope.
// setfsuid acts on the calling thread only and drops root's right to override file modes.

#include <sys/fsuid.h>

namespace linux_test {

inline constexpr unsigned kNobody = 65534;

class UnprivilegedFiles {
  public:
    UnprivilegedFiles() : previous_(setfsuid(kNobody)) {}
    ~UnprivilegedFiles() { setfsuid(previous_); }
    UnprivilegedFiles(const UnprivilegedFiles&) = delete;
    UnprivilegedFiles& operator=(const UnprivilegedFiles&) = delete;

  private:
    int previous_;
};

}  // namespace linux_test
