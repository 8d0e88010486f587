#include "platform/hardware.hpp"

#include <errno.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

namespace platform {

Reading<std::uint64_t> memory_from_meminfo(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.starts_with("MemTotal:")) continue;
        std::istringstream fields(line.substr(9));
        unsigned long long kib = 0;
        std::string unit;
        if (!(fields >> kib >> unit) || unit != "kB" || kib > std::numeric_limits<std::uint64_t>::max() / 1024) break;
        return static_cast<std::uint64_t>(kib) * 1024;
    }
    return std::string("the installed memory cannot be read: no MemTotal in kB");
}

Reading<std::uint64_t> installed_memory() {
    std::ifstream file("/proc/meminfo");
    if (!file) return std::string("/proc/meminfo: ") + std::strerror(errno);
    std::ostringstream text;
    text << file.rdbuf();
    return memory_from_meminfo(text.str());
}

Reading<std::uint32_t> online_processors() {
    errno = 0;
    const long count = ::sysconf(_SC_NPROCESSORS_ONLN);
    if (count < 1) return std::string("the processors cannot be counted: ") + std::strerror(errno ? errno : ENOSYS);
    return static_cast<std::uint32_t>(count);
}

}  // namespace platform
