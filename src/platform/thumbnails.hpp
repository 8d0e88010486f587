#pragma once
// Live thumbnails: a small picture of one top-level window (the source) kept up to date inside a
// top-level window of this program (the destination). The program draws them itself.

#include <cstdint>
#include <string>

#include "common/failure.hpp"
#include "platform/window_system.hpp"

namespace platform {

class Thumbnails {
public:
    using Id = std::uint64_t;

    struct Made {
        Id id = 0;
        std::string error;  // empty when the thumbnail was made
    };

    virtual ~Thumbnails() = default;

    // Makes a thumbnail of the source for the destination, not shown yet. The source must be a
    // top-level window, the destination a top-level window of this program.
    virtual Made create(WindowHandle source, WindowHandle destination) = 0;

    // Shows the whole source, scaled, in `rect` of the destination (pixels from its top-left
    // corner); it takes no input.
    virtual common::Failure place(Id id, const WindowRect& rect) = 0;

    // Takes the thumbnail away.
    virtual common::Failure remove(Id id) = 0;
};

class NoThumbnails final : public Thumbnails {
public:
    Made create(WindowHandle, WindowHandle) override { return {0, "no display"}; }
    common::Failure place(Id, const WindowRect&) override { return "no display"; }
    common::Failure remove(Id) override { return "no display"; }
};

// The program's thumbnails, drawn by one thread of their own (started on first use).
Thumbnails& thumbnails();

}  // namespace platform
