/*
 * Closes the descriptor it holds on destruction, Reset or move assignment; a move leaves -1 in the
 * source, and copying is ruled out.
 */
#pragma once

#include <unistd.h>

#include <utility>

namespace linux_hid {

// Owns one file descriptor.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() { Reset(); }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        // Without this test, a self-move would close the descriptor and keep -1.
        if (this != &other) {
            Reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    void Reset() {
        if (fd_ >= 0) {
            ::close(fd_);
            // A later Reset or the destructor then cannot close a number the system has reused.
            fd_ = -1;
        }
    }

  private:
    int fd_;
};

}  // namespace linux_hid
