# Every library and tool the build uses, looked up once; the folders' CMakeLists.txt link the
# imported targets made here.

include_guard(GLOBAL)

find_package(PkgConfig REQUIRED)
# The window, the web view and the tray.
pkg_check_modules(GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
pkg_check_modules(APPINDICATOR REQUIRED IMPORTED_TARGET ayatana-appindicator3-0.1)
# X11: Xlib for pointer, geometry and focus; XCB where a window's facts are asked for in one batch,
# one round trip, and for key grabs sent as checked requests on the Xlib connection; XRandR for
# the monitors; XTest only for the tests' synthetic input.
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
pkg_check_modules(X11_XCB REQUIRED IMPORTED_TARGET x11-xcb)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb xcb-res)
pkg_check_modules(XRANDR REQUIRED IMPORTED_TARGET xrandr)
pkg_check_modules(XTST REQUIRED IMPORTED_TARGET xtst)
# Pictures of the screen and of windows: the pixels through MIT-SHM (Xext), covered windows
# through XComposite, thumbnails scaled by XRender and redrawn on XDamage.
pkg_check_modules(XCAPTURE REQUIRED IMPORTED_TARGET xext xcomposite xrender xdamage xfixes)
# Keys and buttons (XInput2) and the characters of keysyms (xkbcommon) for the capture combination
# and typing; the clipboard's owner changes come through XFixes above.
pkg_check_modules(XI REQUIRED IMPORTED_TARGET xi)
pkg_check_modules(XKBCOMMON REQUIRED IMPORTED_TARGET xkbcommon)
pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0)
# AT-SPI: the text fields of other programs (a browser's address bar).
pkg_check_modules(ATSPI REQUIRED IMPORTED_TARGET atspi-2)
# GIO: desktop entries, URL-scheme handlers, default applications.
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
pkg_check_modules(GIO_UNIX REQUIRED IMPORTED_TARGET gio-unix-2.0)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
# The updater's feed and downloads.
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
# Base64 encoding by table look-ups, fast enough for a long recording's WAV.
pkg_check_modules(STRINGENCODERS REQUIRED IMPORTED_TARGET stringencoders)
# The microphones, through the desktop's sound server (PulseAudio, or PipeWire's server for it).
pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET libpulse)
pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
# RE2: address patterns matched in time linear in the address.
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
# JPEG through libjpeg-turbo; PNG's deflate stream through zlib; libspng reads PNGs back in tests.
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
pkg_check_modules(SPNG REQUIRED IMPORTED_TARGET spng)
find_package(ZLIB REQUIRED)

find_package(nlohmann_json 3.10 REQUIRED)
find_package(Threads REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(PIVRA_NODE node REQUIRED)
find_program(PIVRA_GPERF gperf REQUIRED)
# The stand-in watcher of the tray test needs GLib's Python bindings, which only the system's
# Python has.
find_program(PIVRA_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(PIVRA_DBUS_RUN_SESSION dbus-run-session)

if(BUILD_TESTING)
  find_package(GTest REQUIRED)
  # The voice tests read the recordings' WAV files back with a reader of their own.
  pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
  # The updater's tests make their keys and signatures with it.
  find_program(PIVRA_MINISIGN minisign REQUIRED)
endif()
find_package(benchmark REQUIRED)
