#include "sound_server.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace testing_audio {

namespace {

pid_t spawn(const std::vector<std::string>& argv, int out_fd, char** env, bool with_errors = false) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out_fd >= 0) posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
    if (out_fd >= 0 && with_errors) posix_spawn_file_actions_adddup2(&actions, out_fd, STDERR_FILENO);
    std::vector<std::string> args = argv;
    std::vector<char*> pointers;
    for (auto& a : args) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, pointers[0], &actions, nullptr, pointers.data(), env);
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
}

int wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

Ran run_program(const std::vector<std::string>& argv) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    const pid_t pid = spawn(argv, out[1], environ);
    ::close(out[1]);
    Ran ran;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        ran.output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    if (pid > 0) ran.status = wait_for(pid);
    return ran;
}

SoundServer::SoundServer() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pivra-sound.XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    folder_ = pattern;
    std::filesystem::create_directories(folder_ / "run");
    std::filesystem::create_directories(folder_ / "home");
    ::chmod((folder_ / "run").c_str(), 0700);

    const std::string script = (folder_ / "server.pa").string();
    std::ofstream(script) << "load-module module-native-protocol-unix auth-anonymous=1 socket="
                          << (folder_ / "native").string() << "\n"
                          << "load-module module-null-sink sink_name=pivra_null\n";

    std::vector<std::string> environment = {"XDG_RUNTIME_DIR=" + (folder_ / "run").string(),
                                            "HOME=" + (folder_ / "home").string(), "PATH=/usr/bin:/bin"};
    std::vector<char*> env;
    for (auto& e : environment) env.push_back(e.data());
    env.push_back(nullptr);
    const int log = ::open((folder_ / "server.log").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    pid_ = spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--realtime=no",
                  "--high-priority=no", "--disable-shm=yes", "--log-target=stderr", "--log-level=error", "-F", script},
                 log, env.data(), true);
    if (log >= 0) ::close(log);
    if (pid_ < 0) throw std::runtime_error("cannot start pulseaudio");
    ::setenv("PULSE_SERVER", address().c_str(), 1);
    for (int i = 0; i < 100; ++i) {
        if (std::filesystem::exists(folder_ / "native") && pactl({"info"}).status == 0) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    throw std::runtime_error("pulseaudio did not come up");
}

SoundServer::~SoundServer() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

Ran SoundServer::pactl(const std::vector<std::string>& arguments) const {
    std::vector<std::string> argv = {"pactl", "-s", address()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run_program(argv);
}

SoundServer::PipeSource SoundServer::add_pipe_source(const std::string& name, const std::string& description,
                                                     const std::string& format, int rate, int channels) const {
    PipeSource source;
    source.fifo = folder_ / (name + ".fifo");
    const Ran loaded =
        pactl({"load-module", "module-pipe-source", "source_name=" + name, "file=" + source.fifo.string(),
               "format=" + format, "rate=" + std::to_string(rate), "channels=" + std::to_string(channels),
               "source_properties='device.description=\"" + description + "\"'"});
    if (loaded.status != 0) throw std::runtime_error("cannot load the pipe source " + name);
    source.module = static_cast<std::uint32_t>(std::stoul(loaded.output));
    return source;
}

void SoundServer::set_default_source(const std::string& name) const {
    if (pactl({"set-default-source", name}).status != 0) throw std::runtime_error("set-default-source");
}

int SoundServer::record_streams() const {
    const Ran listed = pactl({"list", "short", "source-outputs"});
    int lines = 0;
    for (char c : listed.output) lines += c == '\n';
    return lines;
}

Feeder::Feeder(const std::filesystem::path& fifo, std::size_t bytes_per_second, bool drop_when_unread)
    : fd_(::open(fifo.c_str(), O_WRONLY | O_CLOEXEC | (drop_when_unread ? O_NONBLOCK : 0))),
      bytes_per_second_(bytes_per_second),
      drop_when_unread_(drop_when_unread) {
    if (fd_ < 0) throw std::runtime_error("cannot open the source's FIFO");
}

Feeder::~Feeder() {
    if (fd_ >= 0) ::close(fd_);
}

void Feeder::feed(const std::vector<unsigned char>& bytes) {
    // Pieces of 10 ms stay under PIPE_BUF, so the server never reads a part of one.
    const std::size_t piece = bytes_per_second_ / 100;
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t at = 0, n = 0; at < bytes.size(); at += piece, ++n) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(10) * n);
        const std::size_t length = std::min(piece, bytes.size() - at);
        const ssize_t written = ::write(fd_, bytes.data() + at, length);
        if (written < 0 && drop_when_unread_ && errno == EAGAIN) continue;
        if (written != static_cast<ssize_t>(length)) throw std::runtime_error("short write to the FIFO");
    }
}

std::vector<unsigned char> speech(const std::filesystem::path& folder, const std::string& encoding, int bits, int rate,
                                  int channels, int pad_seconds) {
    const auto wav = folder / "speech.wav";
    const auto raw = folder / ("speech-" + encoding + std::to_string(rate) + "-" + std::to_string(pad_seconds) + ".raw");
    if (!std::filesystem::exists(wav) &&
        run_program({"espeak-ng", "-w", wav.string(), "Hello world. This is a dictation test."}).status != 0)
        throw std::runtime_error("espeak-ng failed");
    std::vector<std::string> sox = {"sox", "-V1", wav.string(), "-t", "raw", "-e", encoding, "-b", std::to_string(bits),
                                    "-c", std::to_string(channels), "-r", std::to_string(rate), raw.string()};
    if (pad_seconds > 0) sox.insert(sox.end(), {"pad", std::to_string(pad_seconds), std::to_string(pad_seconds)});
    if (run_program(sox).status != 0) throw std::runtime_error("sox failed");
    std::ifstream in(raw, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace testing_audio
