#pragma once
// The open-file dialog. Main thread only: it is a window of the toolkit's.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace platform {

class FilePicker {
public:
    virtual ~FilePicker() = default;

    // Shows the dialog for choosing an application (programs, scripts, AppImages; local files
    // only) and returns at once. `done` runs on the main thread once the dialog closed, with the
    // chosen file's path, or nothing when the user cancelled. While the dialog is open, the window
    // `keep_below` (one of ours; 0 for none) lies just below it, however high it lay before.
    virtual void choose_executable(std::uint64_t keep_below, std::function<void(std::optional<std::string>)> done) = 0;
};

// Without a desktop there is nothing to choose from.
class NoFilePicker final : public FilePicker {
public:
    void choose_executable(std::uint64_t, std::function<void(std::optional<std::string>)> done) override {
        done(std::nullopt);
    }
};

FilePicker& file_picker();

}  // namespace platform
