#include "shell/screen_below.hpp"

#include <algorithm>
#include <cstring>

namespace shell {

namespace {

using Rect = ScreenBelow::Rect;

// The part of `a` inside `b`; a side of 0 when they do not meet.
Rect meet(const Rect& a, const Rect& b) {
    const std::int64_t left = std::max<std::int64_t>(a.x, b.x);
    const std::int64_t top = std::max<std::int64_t>(a.y, b.y);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t{a.x} + a.width, std::int64_t{b.x} + b.width);
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{a.y} + a.height, std::int64_t{b.y} + b.height);
    if (right <= left || bottom <= top) return {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top), 0, 0};
    return {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top), static_cast<std::int32_t>(right - left),
            static_cast<std::int32_t>(bottom - top)};
}

// Copies `part` (screen pixels, inside both pictures' places) from one picture to the other.
void copy_part(const common::Picture& from, const Rect& from_at, common::Picture& to, const Rect& to_at,
               const Rect& part) {
    const std::size_t bytes = static_cast<std::size_t>(part.width) * 4;
    for (std::int32_t y = part.y; y < part.y + part.height; ++y)
        std::memcpy(to.row(y - to_at.y) + static_cast<std::size_t>(part.x - to_at.x) * 4,
                    from.row(y - from_at.y) + static_cast<std::size_t>(part.x - from_at.x) * 4, bytes);
}

// Whether a picture really is of the place it is said to be of.
bool fits(const common::Picture& picture, const Rect& at) {
    return !picture.empty() && picture.width == at.width && picture.height == at.height;
}

}  // namespace

void ScreenBelow::set_window(std::uint64_t handle, const Rect& area) {
    std::lock_guard lock(mutex_);
    window_ = handle;
    if (area == area_ && fits(pixels_, area_)) return;
    area_ = area;
    pixels_ = common::Picture(area.width, area.height);
    covered_.clear();
}

std::uint64_t ScreenBelow::window() const {
    std::lock_guard lock(mutex_);
    return window_;
}

void ScreenBelow::keep(const common::Picture& fresh, const Rect& fresh_at, const std::vector<Rect>& parts) {
    if (!fits(fresh, fresh_at)) return;
    std::lock_guard lock(mutex_);
    if (pixels_.empty()) return;
    for (const Rect& part : parts) {
        const Rect inside = meet(meet(part, fresh_at), area_);
        if (inside.width > 0) copy_part(fresh, fresh_at, pixels_, area_, inside);
    }
}

void ScreenBelow::cover(std::vector<Rect> covered) {
    std::lock_guard lock(mutex_);
    covered_ = std::move(covered);
}

void ScreenBelow::clear() {
    std::lock_guard lock(mutex_);
    covered_.clear();
}

bool ScreenBelow::covers_anything() const {
    std::lock_guard lock(mutex_);
    return !covered_.empty();
}

void ScreenBelow::fill_in(common::Picture& picture, const Rect& at) const {
    if (!fits(picture, at)) return;
    std::lock_guard lock(mutex_);
    if (pixels_.empty()) return;
    const Rect reach = meet(at, area_);
    if (reach.width == 0) return;
    for (const Rect& part : covered_) {
        const Rect inside = meet(part, reach);
        if (inside.width > 0) copy_part(pixels_, area_, picture, at, inside);
    }
}

common::Picture ScreenBelow::kept(const Rect& at) const {
    common::Picture picture(at.width, at.height);
    if (picture.empty()) return picture;
    std::lock_guard lock(mutex_);
    const Rect inside = meet(at, area_);
    if (inside.width > 0 && !pixels_.empty()) copy_part(pixels_, area_, picture, at, inside);
    return picture;
}

void ScreenBelow::with_kept(const std::function<void(const common::Picture&, const Rect&)>& use) const {
    std::lock_guard lock(mutex_);
    use(pixels_, area_);
}

}  // namespace shell
