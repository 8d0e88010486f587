#pragma once
// What the machine has: installed memory and logical processors.

#include <cstdint>
#include <string>
#include <variant>

namespace platform {

// A reading, or the system's error text when it cannot be had.
template <class T>
using Reading = std::variant<T, std::string>;

// Installed memory in bytes.
Reading<std::uint64_t> installed_memory();

// Logical processors online.
Reading<std::uint32_t> online_processors();

// The installed memory from the text of a meminfo file (its "MemTotal:" line, in KiB).
Reading<std::uint64_t> memory_from_meminfo(const std::string& text);

}  // namespace platform
