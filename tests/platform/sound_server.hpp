#pragma once
// A private sound server for one test: PulseAudio started as a child with its own runtime and home
// folders and socket, a null sink and pipe sources fed from the test, stopped by its PID. The test
// process's libpulse clients reach it through PULSE_SERVER.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testing_audio {

struct Ran {
    int status = -1;  // the exit status; -1 when it did not exit normally
    std::string output;
};

// Runs a program (found on PATH) without a shell and waits for it, with its standard output.
Ran run_program(const std::vector<std::string>& argv);

class SoundServer {
public:
    SoundServer();  // throws when the server does not come up
    ~SoundServer();
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    const std::filesystem::path& folder() const { return folder_; }
    std::string address() const { return "unix:" + (folder_ / "native").string(); }

    // pactl against this server; its output.
    Ran pactl(const std::vector<std::string>& arguments) const;

    // Loads a pipe source fed through the returned FIFO; the module's index.
    struct PipeSource {
        std::uint32_t module = 0;
        std::filesystem::path fifo;
    };
    PipeSource add_pipe_source(const std::string& name, const std::string& description, const std::string& format,
                               int rate, int channels) const;
    void set_default_source(const std::string& name) const;
    // How many record streams the server has.
    int record_streams() const;

private:
    std::filesystem::path folder_;
    pid_t pid_ = -1;
};

// Writes bytes into a FIFO in 10 ms pieces at the pace of the audio they hold. The server reads a
// pipe source only while something records from it; with drop_when_unread a piece it does not
// take is dropped instead of waiting for it.
class Feeder {
public:
    Feeder(const std::filesystem::path& fifo, std::size_t bytes_per_second, bool drop_when_unread = false);
    ~Feeder();
    void feed(const std::vector<unsigned char>& bytes);  // returns once all is written

private:
    int fd_ = -1;
    std::size_t bytes_per_second_;
    bool drop_when_unread_;
};

// Speech made by espeak-ng and converted by sox into raw audio of the given encoding, with
// pad_seconds of silence at each end.
std::vector<unsigned char> speech(const std::filesystem::path& folder, const std::string& encoding, int bits, int rate,
                                  int channels, int pad_seconds = 0);

}  // namespace testing_audio
