#pragma once
// Staging a downloaded update beside the running executable and installing it by rename.
//
// The program is one file (its web interface inside), so replacing that file is the whole
// installation. rename(2) within one folder is atomic: the running process keeps its old file
// open and the next start runs the new one. The staging file therefore lives in the executable's
// own folder, private to this user until it is installed.

#include <filesystem>
#include <span>
#include <string>

namespace shell::updater {

inline constexpr std::string_view kStagingPrefix = ".pivra-update-";

// A file ".pivra-update-" + random hex in the folder, created exclusively with mode 0600. It is
// removed again unless it has been installed.
class StagedFile {
public:
    // Throws UpdateError (the package-manager text when the folder cannot be written).
    explicit StagedFile(const std::filesystem::path& folder);
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    void write(std::span<const unsigned char> bytes);
    const std::filesystem::path& path() const { return path_; }
    int fd() const { return fd_; }
    bool installed() const { return installed_; }

    // Throws UpdateError unless the file is an ELF executable of this build's machine.
    void check_executable() const;

    // Replaces `executable` with this file: it must be an ELF executable of this machine; it takes
    // the old file's mode, is synced, renamed over the path, and the folder is synced. Throws
    // UpdateError; the executable is untouched then.
    void install_over(const std::filesystem::path& executable);

private:
    std::filesystem::path path_;
    int fd_ = -1;
    bool installed_ = false;
};

// The whole staged file, mapped read-only, for a signature over the file itself.
class MappedFile {
public:
    explicit MappedFile(int fd);  // throws UpdateError
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    std::span<const unsigned char> bytes() const { return {data_, size_}; }

private:
    const unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
};

// Fails with the text that points to the system's package manager when this user cannot write
// the folder (a packaged copy).
void check_folder_writable(const std::filesystem::path& folder);

// Removes the staging files an interrupted run left in the folder.
void remove_leftovers(const std::filesystem::path& folder);

// Whether the bytes begin an ELF executable for this build's machine.
bool is_executable_for_this_machine(std::span<const unsigned char> header);

}  // namespace shell::updater
