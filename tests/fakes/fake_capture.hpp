#pragma once
// The screen's pictures, the area selection and the thumbnails as the capture tests script them.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/area_selection.hpp"
#include "platform/screen_capture.hpp"
#include "platform/thumbnails.hpp"

namespace capture_fakes {

using platform::WindowRect;

// A screen filled with one colour per grab (blue, green, red bytes), counting its calls.
class FakeScreenCapture final : public platform::ScreenCapture {
public:
    std::set<platform::WindowHandle> windows;
    bool compositor = false;
    std::string screen_error, window_error, without_error;
    std::vector<WindowRect> screen_grabs, window_grabs, grabs_without;
    std::vector<platform::WindowHandle> left_out;
    unsigned char blue = 10, green = 20, red = 30;

    platform::Grab grab_screen(const WindowRect& rect) override {
        screen_grabs.push_back(rect);
        return filled(rect, screen_error);
    }
    platform::Grab grab_screen_without(const WindowRect& rect, platform::WindowHandle window) override {
        grabs_without.push_back(rect);
        left_out.push_back(window);
        return filled(rect, compositor ? without_error : "no compositing manager runs");
    }
    bool is_window(platform::WindowHandle window) override { return windows.count(window) != 0; }
    bool compositing() override { return compositor; }
    platform::Grab grab_window(platform::WindowHandle, const WindowRect& rect) override {
        window_grabs.push_back(rect);
        return filled(rect, window_error);
    }

private:
    platform::Grab filled(const WindowRect& rect, const std::string& error) {
        if (!error.empty()) return {{}, error};
        common::Picture picture(rect.width, rect.height);
        for (std::size_t i = 0; i < picture.bgrx.size(); i += 4)
            picture.bgrx[i] = blue, picture.bgrx[i + 1] = green, picture.bgrx[i + 2] = red;
        return {std::move(picture), {}};
    }
};

// Keeps the selection open until the test ends it with finish().
class FakeAreaSelection final : public platform::AreaSelection {
public:
    int starts = 0;
    int closes = 0;
    std::shared_ptr<const common::Picture> frozen;
    std::function<void(platform::AreaChoice)> done;

    void start(std::shared_ptr<const common::Picture> picture, const WindowRect&,
               std::function<void(platform::AreaChoice)> on_done) override {
        ++starts;
        frozen = std::move(picture);
        done = std::move(on_done);
    }
    void close() override {
        ++closes;
        finish({});
    }
    void finish(platform::AreaChoice choice) {
        if (auto call = std::exchange(done, nullptr)) call(std::move(choice));
    }
};

class FakeThumbnails final : public platform::Thumbnails {
public:
    std::string create_error, place_error, remove_error;
    Id next = 100;
    std::set<Id> live;  // made and not removed
    std::vector<std::pair<Id, WindowRect>> placed;

    Made create(platform::WindowHandle, platform::WindowHandle) override {
        if (!create_error.empty()) return {0, create_error};
        live.insert(++next);
        return {next, {}};
    }
    common::Failure place(Id id, const WindowRect& rect) override {
        placed.emplace_back(id, rect);
        return place_error.empty() ? common::Failure() : common::Failure(place_error);
    }
    common::Failure remove(Id id) override {
        live.erase(id);
        return remove_error.empty() ? common::Failure() : common::Failure(remove_error);
    }
};

}  // namespace capture_fakes
