#include "platform/detached_thread.hpp"

#include <pthread.h>

#include <string>
#include <thread>

namespace platform {

namespace {
constexpr std::size_t kMaxNameBytes = 15;
}

void start_detached_thread(std::string_view name, std::function<void()> body) {
    std::thread thread([body = std::move(body)] {
        try {
            body();
        } catch (...) {
            // A detached thread must not take the process with it.
        }
    });
    const std::string short_name(name.substr(0, kMaxNameBytes));
    pthread_setname_np(thread.native_handle(), short_name.c_str());
    thread.detach();
}

}  // namespace platform
