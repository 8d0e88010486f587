#pragma once
// Live thumbnails of other programs' windows inside windows of ours, remembered by source window
// in DWM_THUMBNAILS (one map, one lock, for the whole process).

#include <string_view>

#include "platform/thumbnails.hpp"
#include "shell/ipc.hpp"

namespace windows_taskbar {

inline constexpr std::string_view kRegisterFailed = "DwmRegisterThumbnail failed: ";
inline constexpr std::string_view kMapLockFailed = "thumbnail map lock failed: ";
inline constexpr std::string_view kUpdateFailed = "DwmUpdateThumbnailProperties failed: ";
inline constexpr std::string_view kUnregisterFailed = "DwmUnregisterThumbnail failed: ";

// Where a thumbnail is drawn in its destination.
inline constexpr platform::WindowRect kThumbnailRect{0, 0, 200, 112};

// true, or an error text. A source registered again loses its earlier thumbnail, which could
// otherwise never be removed.
shell::Outcome register_dwm_thumbnail(platform::Thumbnails& thumbnails, platform::WindowHandle source,
                                      platform::WindowHandle destination);

// true when the source's thumbnail was removed, false when it had none, or an error text.
shell::Outcome unregister_dwm_thumbnail(platform::Thumbnails& thumbnails, platform::WindowHandle source);

}  // namespace windows_taskbar
