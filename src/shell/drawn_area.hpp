#pragma once
// The part of a drawn picture that shows on a screen without a compositing manager: there a
// window's pixels are not blended with what lies below them, so a pixel that the page leaves
// transparent or nearly so would show black. Only pixels of enough alpha are shown.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "shell/window.hpp"

namespace shell {

// From this alpha on a pixel is shown. At half coverage showing the pixel (blended with black)
// and hiding it (the screen below shows) are equally far from the blend a compositor would make;
// below it the pixel is mostly what lies under it, so shadows and faint edges go, not turn dark.
inline constexpr std::uint8_t kShownAlpha = 128;

// Rectangles covering exactly the pixels of `area` whose alpha is at least `threshold`, in the
// coordinates that `area` is given in. `pixels` is the area's top-left pixel: 32-bit ARGB in the
// machine's byte order (cairo's ARGB32), rows `stride` bytes apart. The rectangles come sorted by
// top edge and then left edge, in bands: consecutive rows with the same runs make one rectangle.
std::vector<Rect> drawn_bands(const unsigned char* pixels, std::size_t stride, Rect area,
                              std::uint8_t threshold = kShownAlpha);

}  // namespace shell
