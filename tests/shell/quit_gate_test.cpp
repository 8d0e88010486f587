#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "shell/page_flush.hpp"

namespace {

using namespace std::chrono_literals;

// Each row: when the user asks to end, what the pages report then, and whether the program ends.
struct Step {
    std::chrono::seconds at;
    std::string unsaved;
    bool ends;
};

TEST(QuitGate, HoldsAnEndBackOnceWhileWorkIsUnsaved) {
    const std::vector<std::pair<const char*, std::vector<Step>>> cases = {
        {"nothing unsaved ends at once", {{0s, "", true}}},
        {"unsaved: held once, then the next quit ends", {{0s, "unsaved", false}, {5s, "unsaved", true}}},
        {"saved by the second quit", {{0s, "unsaved", false}, {5s, "", true}}},
        {"an end that went ahead clears the hold",
         {{0s, "unsaved", false}, {5s, "", true}, {6s, "unsaved", false}, {7s, "unsaved", true}}},
        {"a hold long ago counts no more", {{0s, "unsaved", false}, {601s, "unsaved", false}, {602s, "unsaved", true}}},
        {"within the ten minutes it still counts", {{0s, "unsaved", false}, {600s, "unsaved", true}}},
    };
    const auto start = shell::QuitGate::Clock::time_point{} + 1h;
    for (const auto& [name, steps] : cases) {
        shell::QuitGate gate;
        for (std::size_t i = 0; i < steps.size(); ++i)
            EXPECT_EQ(gate.allows(steps[i].unsaved, start + steps[i].at), steps[i].ends) << name << ", step " << i;
    }
}

}  // namespace
