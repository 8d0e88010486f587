#include "shell/ipc.hpp"

namespace shell {

Reply::Reply(std::string command, Sink sink) : command_(std::move(command)), sink_(std::move(sink)) {}

Reply::~Reply() {
    if (claim()) sink_(false, Json("command " + command_ + " ended without an answer"));
}

bool Reply::claim() {
    bool expected = false;
    return answered_.compare_exchange_strong(expected, true);
}

void Reply::resolve(Json value) {
    if (claim()) sink_(true, value);
}

void Reply::reject(Json error) {
    if (claim()) sink_(false, error);
}

}  // namespace shell
