#pragma once

// The one owner of an open file descriptor in the whole program: it closes
// the descriptor when it goes out of scope, so that no early return leaks
// one, and a write whose close must be checked asks for `close` itself.

#include <unistd.h>

#include <utility>

namespace nimbrel_core::base {

class Fd {
public:
    Fd() = default;
    // Takes `fd` (a negative value holds nothing).
    explicit Fd(int fd) noexcept : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other)
            reset(std::exchange(other.fd_, -1));
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }

    int get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }

    // Closes what it holds (errors ignored: nothing is left to save) and
    // takes `fd` instead.
    void reset(int fd = -1) noexcept {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }
    // Hands the descriptor over to the caller, who then closes it.
    [[nodiscard]] int release() noexcept { return std::exchange(fd_, -1); }
    // Closes now and says whether that worked (`errno` tells why not): a
    // file system may report a failed write only at its close. Holding
    // nothing, there is nothing to fail.
    [[nodiscard]] bool close() noexcept {
        const int fd = std::exchange(fd_, -1);
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_ = -1;
};

} // namespace nimbrel_core::base
