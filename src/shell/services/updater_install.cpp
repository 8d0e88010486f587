#include "shell/services/updater_install.hpp"

#include <elf.h>
#include <fcntl.h>
#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "shell/services/updater_feed.hpp"

namespace shell::updater {

namespace fs = std::filesystem;

namespace {

#if defined(__x86_64__)
constexpr int kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr int kMachine = EM_AARCH64;
#endif

std::string system_error(const std::string& what) { return what + ": " + std::strerror(errno); }

[[noreturn]] void not_writable(const fs::path& folder) {
    throw UpdateError("this copy of Pivra is in a folder you cannot write (" + folder.string() +
                      "); update it through your system's package manager");
}

void sync_folder(const fs::path& folder) {
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) throw UpdateError(system_error("the update was installed but its folder could not be synced"));
    const int rc = ::fsync(dir);
    ::close(dir);
    if (rc != 0) throw UpdateError(system_error("the update was installed but its folder could not be synced"));
}

}  // namespace

void check_folder_writable(const fs::path& folder) {
    if (::access(folder.c_str(), W_OK) != 0) not_writable(folder);
}

StagedFile::StagedFile(const fs::path& folder) {
    if (sodium_init() < 0) throw UpdateError("the signature library could not start");
    for (int attempt = 0; attempt < 8 && fd_ < 0; ++attempt) {
        unsigned char random[8];
        randombytes_buf(random, sizeof random);
        char hex[2 * sizeof random + 1];
        sodium_bin2hex(hex, sizeof hex, random, sizeof random);
        path_ = folder / (std::string(kStagingPrefix) + hex);
        fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ < 0 && errno != EEXIST) {
            if (errno == EACCES || errno == EPERM || errno == EROFS) not_writable(folder);
            throw UpdateError(system_error("the update could not be staged"));
        }
    }
    if (fd_ < 0) throw UpdateError("the update could not be staged: no free name");
}

StagedFile::~StagedFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!installed_) ::unlink(path_.c_str());
}

void StagedFile::write(std::span<const unsigned char> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            throw UpdateError(system_error("the update could not be staged"));
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
}

void StagedFile::install_over(const fs::path& executable) {
    if (installed_) throw UpdateError("this update is already installed");
    check_executable();
    struct stat old {};
    if (::stat(executable.c_str(), &old) != 0) throw UpdateError(system_error("the running program's file is gone"));
    if (::fchmod(fd_, old.st_mode & 07777) != 0 || ::fsync(fd_) != 0)
        throw UpdateError(system_error("the update could not be prepared"));
    if (::rename(path_.c_str(), executable.c_str()) != 0) {
        if (errno == EACCES || errno == EPERM || errno == EROFS) not_writable(executable.parent_path());
        throw UpdateError(system_error("the update could not be installed"));
    }
    installed_ = true;
    sync_folder(executable.parent_path());
}

void StagedFile::check_executable() const {
    unsigned char header[sizeof(Elf64_Ehdr)] = {};
    const ssize_t n = ::pread(fd_, header, sizeof header, 0);
    if (n < 0 || !is_executable_for_this_machine({header, static_cast<std::size_t>(n)}))
        throw UpdateError("the update is not a program for this machine");
}

MappedFile::MappedFile(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw UpdateError(system_error("the staged update could not be read"));
    size_ = static_cast<std::size_t>(st.st_size);
    if (size_ == 0) return;
    void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) throw UpdateError(system_error("the staged update could not be read"));
    data_ = static_cast<const unsigned char*>(p);
}

MappedFile::~MappedFile() {
    if (data_) ::munmap(const_cast<unsigned char*>(data_), size_);
}

void remove_leftovers(const fs::path& folder) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(kStagingPrefix)) continue;
        struct stat st {};
        // Only this user's own plain files; never through a link.
        if (::lstat(entry.path().c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
            ::unlink(entry.path().c_str());
    }
}

bool is_executable_for_this_machine(std::span<const unsigned char> header) {
    if (header.size() < sizeof(Elf64_Ehdr) || std::memcmp(header.data(), ELFMAG, SELFMAG) != 0) return false;
    Elf64_Ehdr eh;
    std::memcpy(&eh, header.data(), sizeof eh);
    return eh.e_ident[EI_CLASS] == ELFCLASS64 && eh.e_ident[EI_DATA] == ELFDATA2LSB &&
           (eh.e_type == ET_EXEC || eh.e_type == ET_DYN) && eh.e_machine == kMachine;
}

}  // namespace shell::updater
