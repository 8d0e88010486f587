#pragma once
// Reads a call's named arguments out of its payload, one key at a time in the order the command
// asks for them: the one reader of the program's commands and the shell's services. The first
// argument that cannot be read throws ArgumentError with the whole failure text,
// "invalid args `key` for command `command`: " + reason; the caller answers it and the body goes
// no further.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/ipc.hpp"

namespace shell {

class ArgumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ArgumentReader {
public:
    // payload must outlive the reader.
    ArgumentReader(std::string_view command, const Payload& payload);

    std::string_view command() const { return command_; }

    // The optional readers take a missing key and null alike as absent.
    std::string text(std::string_view key);
    std::optional<std::string> optional_text(std::string_view key);
    bool boolean(std::string_view key);
    std::optional<bool> optional_boolean(std::string_view key);
    double number(std::string_view key);
    std::optional<double> optional_number(std::string_view key);
    std::optional<std::int32_t> optional_int32(std::string_view key);
    std::uint64_t unsigned64(std::string_view key);
    std::uint32_t process_id(std::string_view key);
    std::uint64_t window_handle(std::string_view key);
    std::vector<std::string> texts(std::string_view key);
    // An object (null when absent or null), for a command that reads its members itself.
    const ArgsJson* optional_object(std::string_view key);
    // Any value, as sent (null when absent).
    const ArgsJson* optional_value(std::string_view key);

    // Fails the call over key with a reason of the command's own.
    [[noreturn]] void fail(std::string_view key, const std::string& reason) const;

protected:
    // The value under key; null when an optional key is missing. Throws for a missing required key
    // and for any key of a bytes payload.
    const ArgsJson* find(std::string_view key, bool required) const;
    // "expected <what>, found <how the value looks>".
    static std::string expected(std::string_view what, const ArgsJson& found);

private:
    std::string_view command_;
    const ArgsJson* object_ = nullptr;  // null when the payload is not a JSON object
    bool bytes_ = false;
};

// Runs body(reader) over the call's arguments and gives back its outcome; an argument that cannot
// be read gives back the reader's failure.
template <class Body>
Outcome with_arguments(std::string_view command, const Payload& payload, Body&& body) {
    try {
        ArgumentReader reader(command, payload);
        return std::forward<Body>(body)(reader);
    } catch (const ArgumentError& e) {
        return failure(e.what());
    }
}

}  // namespace shell
