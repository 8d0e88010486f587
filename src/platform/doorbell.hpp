#pragma once
// A doorbell that any thread rings to wake another that sleeps in a wait of the OS layer (for
// input, or for a change of the desktop). Rings before the wait are kept until it answers them.

namespace platform {

class Doorbell {
public:
    Doorbell();
    ~Doorbell();
    Doorbell(const Doorbell&) = delete;
    Doorbell& operator=(const Doorbell&) = delete;

    // From any thread; never blocks.
    void ring() noexcept;

    // Takes back every ring so far.
    void answer() noexcept;

    // What a wait of the OS layer watches; -1 when the system gave no doorbell, and then a wait
    // that should hear it must not sleep.
    int handle() const { return handle_; }

private:
    int handle_ = -1;
};

}  // namespace platform
