#include "common/log.hpp"

#include <unistd.h>
#include <mutex>
#include <string>

namespace common {

void log_line(std::string_view line) {
    static std::mutex mutex;
    std::string text(line);
    text.push_back('\n');
    std::lock_guard lock(mutex);
    const char* data = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(STDERR_FILENO, data, left);
        if (n <= 0) return;  // nowhere to log to; never fail the caller for it
        data += n;
        left -= static_cast<size_t>(n);
    }
}

}  // namespace common
