// The doorbell is an eventfd: a ring makes it readable until the sleeper reads it back.

#include "platform/doorbell.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace platform {

Doorbell::Doorbell() : handle_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

Doorbell::~Doorbell() {
    if (handle_ >= 0) ::close(handle_);
}

void Doorbell::ring() noexcept {
    if (handle_ < 0) return;
    const std::uint64_t one = 1;
    // Only a full counter refuses, and a full counter is still rung.
    [[maybe_unused]] const ssize_t written = ::write(handle_, &one, sizeof one);
}

void Doorbell::answer() noexcept {
    if (handle_ < 0) return;
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(handle_, &count, sizeof count);
}

}  // namespace platform
