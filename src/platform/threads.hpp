#pragma once
// Process-wide set-up of the windowing system that must happen before any other thread starts.

namespace platform {

// Makes the X11 client library safe for use from several threads, and installs an error handler
// that never ends the process: window handles from the page or from other programs may be stale.
void init_windowing_threads();

// Installs that error handler again; the toolkit replaces it with one that aborts when it opens
// its display.
void keep_x_errors_harmless();

}  // namespace platform
