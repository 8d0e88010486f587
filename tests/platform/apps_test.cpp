// The installed applications on the real desktop layer (GIO's desktop entries, the toolkit's icon
// theme, GLib's spawning), over fixture XDG folders made for the test: entries, a small hicolor
// theme, programs and documents. GIO reads the folders' locations once per process, so they are set
// before anything else runs.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "common/base64.hpp"
#include "common/image_codec.hpp"
#include "lib/apps.hpp"
#include "lib/dispatcher.hpp"
#include "lib/fake_host.hpp"
#include "platform/apps.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kRoot = fs::temp_directory_path() / ("pivra-apps-" + std::to_string(::getpid()));

void write(const fs::path& file, const std::string& text, bool executable = false) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
    if (executable) ::chmod(file.c_str(), 0755);
}

void write_png(const fs::path& file, int size) {
    fs::create_directories(file.parent_path());
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, size, size);
    gdk_pixbuf_fill(pixbuf, 0x3366ccff);
    gdk_pixbuf_save(pixbuf, file.c_str(), "png", nullptr, nullptr);
    g_object_unref(pixbuf);
}

// A PNG of one bit a pixel, all black: a few kilobytes on disk that a decoder turns into
// width x height pixels of three bytes each (a picture bomb when both are large).
void write_bit_png(const fs::path& file, std::uint32_t width, std::uint32_t height) {
    auto chunk = [](std::string& out, const char* type, const std::string& data) {
        auto be = [&](std::uint32_t v) {
            for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xff);
        };
        be(static_cast<std::uint32_t>(data.size()));
        const std::string body = std::string(type, 4) + data;
        out += body;
        be(static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
    };
    std::string header;
    for (std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) header += static_cast<char>((v >> shift) & 0xff);
    header += std::string("\x01\x00\x00\x00\x00", 5);  // bit depth 1, greyscale, no interlace
    const std::string row(1 + (width + 7) / 8, '\0');
    z_stream z{};
    deflateInit(&z, 9);
    std::string idat;
    std::vector<unsigned char> out(1 << 16);
    for (std::uint32_t y = 0; y <= height; ++y) {
        const bool last = y == height;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
        z.avail_in = last ? 0 : static_cast<uInt>(row.size());
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            idat.append(reinterpret_cast<char*>(out.data()), out.size() - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    std::string png = "\x89PNG\r\n\x1a\n";
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", idat);
    chunk(png, "IEND", "");
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << png;
}

std::string entry(const std::string& name, const std::string& exec, const std::string& extra = "") {
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n" + extra;
}

fs::path bin(const std::string& name) { return kRoot / "bin" / name; }

// The fixture, made once before any test touches GIO.
const bool kFixture = [] {
    const fs::path user = kRoot / "user", system = kRoot / "system", config = kRoot / "config";
    const fs::path apps = system / "applications";
    write(bin("exact"), "#!/bin/sh\n", true);
    write(kRoot / "opt/real-binary", "#!/bin/sh\n", true);
    fs::create_directories(kRoot / "bin");
    fs::create_symlink(kRoot / "opt/real-binary", bin("wrapper"));
    write(kRoot / "opt/byname", "#!/bin/sh\n", true);
    write(bin("start-byname"), "#!/bin/sh\n", true);
    write(bin("we\"ird $x `y` z"), "#!/bin/sh\n", true);
    write(bin("write-marker"), "#!/bin/sh\necho \"$PWD\" > '" + (kRoot / "marker").string() + "'\n", true);
    write(kRoot / "docs/note.txt", "plain words\n");
    write(kRoot / "docs/we\"ird $x `y` z.txt", "plain words\n");
    write(kRoot / "docs/secret.txt", "not a picture\n");

    write(apps / "alpha.desktop", entry("Alpha", bin("exact").string(), "Icon=pngapp\nName[fr]=Alpha en français\n"));
    write(apps / "wrapped.desktop", entry("Wrapped", bin("wrapper").string(), "Icon=svgapp\n"));
    write(apps / "byname.desktop", entry("By Name", bin("start-byname").string(), "Icon=pngapp\n"));
    write(apps / "nodisplay.desktop", entry("No Display", "true", "NoDisplay=true\n"));
    write(apps / "hidden.desktop", entry("Hidden", "true", "Hidden=true\n"));
    write(apps / "notshowin.desktop", entry("Not Here", "true", "NotShowIn=PivraTest;\n"));
    write(apps / "tryexec.desktop", entry("Try", "true", "TryExec=/nowhere/at/all\n"));
    write(apps / "override.desktop", entry("System Copy", "true"));
    write(user / "applications/override.desktop", entry("user copy", "true", "Icon=svgapp\n"));
    write(apps / "textfile.desktop", entry("Text Icon", "true", "Icon=" + (kRoot / "docs/secret.txt").string() + "\n"));
    write(apps / "noicon.desktop", entry("beta", "true"));
    // Pictures that must never be decoded: 20,000 x 20,000 pixels in 50 KB (given as a file and as
    // a theme's icon), and a FIFO that no one writes to. And a large one that is an icon all the same.
    write_bit_png(kRoot / "pictures/bomb.png", 20000, 20000);
    write(apps / "bomb.desktop",
          entry("Bomb", "true", "NoDisplay=true\nIcon=" + (kRoot / "pictures/bomb.png").string() + "\n"));
    write(apps / "themebomb.desktop", entry("Theme Bomb", "true", "NoDisplay=true\nIcon=bombapp\n"));
    fs::create_directories(kRoot / "pictures");
    ::mkfifo((kRoot / "pictures/fifo.png").c_str(), 0600);
    write(apps / "fifo.desktop",
          entry("Fifo", "true", "NoDisplay=true\nIcon=" + (kRoot / "pictures/fifo.png").string() + "\n"));
    write_bit_png(kRoot / "pictures/large.png", 4096, 2048);
    write(apps / "large.desktop",
          entry("Large", "true", "NoDisplay=true\nIcon=" + (kRoot / "pictures/large.png").string() + "\n"));
    write(apps / "marker.desktop", entry("Marker", bin("write-marker").string(), "NoDisplay=true\n"));

    const fs::path theme = system / "icons/hicolor";
    write(theme / "index.theme",
          "[Icon Theme]\nName=Hicolor\nDirectories=32x32/apps,48x48/apps,128x128/apps,512x512/apps,scalable/apps,"
          "32x32/mimetypes\n"
          "[32x32/apps]\nSize=32\nType=Fixed\n[48x48/apps]\nSize=48\nType=Fixed\n[128x128/apps]\nSize=128\n"
          "Type=Fixed\n[512x512/apps]\nSize=512\nType=Fixed\n[scalable/apps]\nSize=64\nMinSize=8\nMaxSize=512\n"
          "Type=Scalable\n[32x32/mimetypes]\nSize=32\nType=Fixed\n");
    write_png(theme / "48x48/apps/pngapp.png", 48);
    write_png(theme / "128x128/apps/pngapp.png", 128);
    write_png(theme / "512x512/apps/pngapp.png", 512);
    write(theme / "scalable/apps/svgapp.svg",
          "<svg xmlns='http://www.w3.org/2000/svg' width='64' height='64'><rect width='64' height='64' "
          "fill='#c36'/></svg>\n");
    write_png(theme / "32x32/apps/application-x-executable.png", 32);
    write_bit_png(theme / "48x48/apps/bombapp.png", 20000, 20000);
    write_png(theme / "32x32/mimetypes/text-x-generic.png", 32);

    // Content types come from the system's MIME database, which is no application.
    if (fs::exists("/usr/share/mime")) fs::create_directory_symlink("/usr/share/mime", system / "mime");

    setenv("XDG_DATA_HOME", user.c_str(), 1);
    setenv("XDG_DATA_DIRS", system.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("XDG_CONFIG_DIRS", config.c_str(), 1);
    setenv("XDG_CURRENT_DESKTOP", "PivraTest", 1);
    setenv("LANGUAGE", "fr", 1);
    std::atexit([] { fs::remove_all(kRoot); });
    return true;
}();

struct Answered {
    bool ok = false;
    common::Json value;
};

// Runs a command on a host with the real catalogue, launcher and icons, its tasks and timers too.
Answered call(const std::string& name, shell::Payload payload) {
    pivra::testing::FakeHost host;
    host.catalogue = &platform::app_catalogue();
    host.launcher = &platform::app_launcher();
    host.icons = &platform::icon_renderer();
    pivra::testing::Call c(name, std::move(payload));
    pivra::dispatch(host, c.request);
    c.release();
    host.run_tasks();
    host.advance(0ms);
    if (c.answers->size() != 1) return {false, "answered " + std::to_string(c.answers->size()) + " times"};
    return {c.answers->front().ok, c.answers->front().value};
}

// The side of the PNG in a data URL; 0 when it is not one.
int png_side(const common::Json& value) {
    constexpr std::string_view kPrefix = "data:image/png;base64,";
    if (!value.is_string()) return 0;
    const std::string text = value.get<std::string>();
    if (!text.starts_with(kPrefix)) return 0;
    const auto bytes = common::base64_decode(std::string_view(text).substr(kPrefix.size()));
    if (!bytes || bytes->size() < 8 || std::string(bytes->begin(), bytes->begin() + 8) != "\x89PNG\r\n\x1a\n") return 0;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    int side = 0;
    if (gdk_pixbuf_loader_write(loader, bytes->data(), bytes->size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr))
        side = gdk_pixbuf_get_width(gdk_pixbuf_loader_get_pixbuf(loader));
    g_object_unref(loader);
    return side;
}

// The marker program's line, once it has written it.
bool wait_for_marker() {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    for (;;) {
        std::ifstream marker(kRoot / "marker");
        std::string line;
        if (std::getline(marker, line) && !line.empty()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
}

TEST(InstalledApps, ListsTheShownEntriesInTheUsersLanguage) {
    ASSERT_TRUE(kFixture);
    const auto answer = call("get_start_apps", common::Json::object());
    ASSERT_TRUE(answer.ok);
    // No display, hidden, not shown in this desktop, and a missing TryExec are all left out; the
    // user's own entry wins over the system's copy.
    EXPECT_EQ(common::dump_json(answer.value),
              R"([{"name":"Alpha en français","appid":"alpha.desktop"},{"name":"beta","appid":"noicon.desktop"},)"
              R"({"name":"By Name","appid":"byname.desktop"},{"name":"Text Icon","appid":"textfile.desktop"},)"
              R"({"name":"user copy","appid":"override.desktop"},{"name":"Wrapped","appid":"wrapped.desktop"}])");
}

TEST(InstalledApps, ApplicationPictures) {
    ASSERT_TRUE(kFixture);
    const std::string long_id(10000, 'a');
    struct Case {
        std::string aumid;
        int side;  // 0: null
    };
    const Case cases[] = {
        {"alpha.desktop", 128},     // the largest PNG up to 256 px
        {"override.desktop", 256},  // the SVG drawn at 256 px
        {"", 0},                    // not even looked up
        {" ", 0},
        {"unknown.desktop", 0},
        {"../system/applications/alpha.desktop", 0},
        {"alpha", 0},
        {std::string("alpha.desktop\0x", 15), 0},
        {long_id, 0},
        {"noicon.desktop", 0},
        {"textfile.desktop", 0},  // an icon that is a text file is no picture
        {"nodisplay.desktop", 0},
        {"bomb.desktop", 0},       // more pixels than any icon: refused at its header
        {"themebomb.desktop", 0},  // the same in the theme
        {"fifo.desktop", 0},       // never waited on
        {"large.desktop", 256},    // 4096 x 2048: drawn within 256 px
    };
    for (const auto& c : cases) {
        const auto started = std::chrono::steady_clock::now();
        const auto answer = call("get_uwp_icon", shell::Json{{"aumid", c.aumid}});
        SCOPED_TRACE(c.aumid.substr(0, 60));
        // Decoding 20,000 x 20,000 pixels takes a gigabyte and tens of seconds; a refusal at the
        // header takes milliseconds, and the bound leaves a loaded machine ample room.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
        ASSERT_TRUE(answer.ok) << answer.value;
        if (c.side == 0)
            EXPECT_TRUE(answer.value.is_null()) << answer.value.dump().substr(0, 80);
        else
            EXPECT_EQ(png_side(answer.value), c.side);
    }
    EXPECT_FALSE(call("get_uwp_icon", common::Json::object()).ok);
}

// A worker asks while the main loop runs (as the commands do): the theme is asked on the main
// thread and the picture comes back to the worker.
TEST(InstalledApps, PicturesForAWorkerWhileTheMainLoopRuns) {
    ASSERT_TRUE(kFixture);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    std::optional<std::string> themed, file;
    std::thread worker([&] {
        themed = platform::icon_renderer().png("pngapp", 48, platform::IconFit::exactly);
        file = platform::icon_renderer().png((kRoot / "pictures/large.png").string(), 64, platform::IconFit::exactly);
        g_main_context_invoke(
            nullptr,
            +[](gpointer l) {
                g_main_loop_quit(static_cast<GMainLoop*>(l));
                return G_SOURCE_REMOVE;
            },
            loop);
    });
    g_main_loop_run(loop);
    worker.join();
    g_main_loop_unref(loop);
    ASSERT_TRUE(themed && file);
    EXPECT_EQ(png_side(common::png_data_url(*themed)), 48);
    EXPECT_EQ(png_side(common::png_data_url(*file)), 64);
}

TEST(InstalledApps, FilePictures) {
    ASSERT_TRUE(kFixture);
    struct Case {
        const char* what;
        std::string path;
        std::string icon;  // what stands for it; "" for no picture
    };
    const Case cases[] = {
        {"a program an entry starts", bin("exact").string(), "pngapp"},
        {"the real binary behind an entry's wrapper", (kRoot / "opt/real-binary").string(), "svgapp"},
        {"a program with an entry of its name", (kRoot / "opt/byname").string(), "pngapp"},
        {"a program of no entry", bin("we\"ird $x `y` z").string(), "application-x-executable"},
        {"a document", (kRoot / "docs/note.txt").string(), "text"},
        {"a document of an odd name", (kRoot / "docs/we\"ird $x `y` z.txt").string(), "text"},
        {"missing", (kRoot / "docs/gone.txt").string(), ""},
        {"relative", "bin/exact", ""},
        {"empty", "", ""},
        {"a NUL in the path", bin("exact").string() + std::string("\0x", 2), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto icon = pivra::icon_for_file(c.path, platform::app_catalogue());
        if (c.icon.empty()) {
            EXPECT_FALSE(icon) << *icon;
        } else {
            ASSERT_TRUE(icon);
            EXPECT_NE(icon->find(c.icon), std::string::npos) << *icon;
        }
        const auto answer = call("get_process_icon", shell::Json{{"path", c.path}});
        ASSERT_TRUE(answer.ok) << answer.value;
        if (c.icon.empty())
            EXPECT_TRUE(answer.value.is_null());
        else
            EXPECT_EQ(png_side(answer.value), pivra::kFileIconSize);
    }
}

TEST(InstalledApps, LaunchesAnEntry) {
    ASSERT_TRUE(kFixture);
    fs::remove(kRoot / "marker");
    const auto answer = call("launch_application", shell::Json{{"process", "ignored"}, {"aumid", "marker.desktop"}});
    ASSERT_TRUE(answer.ok);
    EXPECT_TRUE(wait_for_marker());
}

TEST(InstalledApps, StartsAProgramInItsFolder) {
    ASSERT_TRUE(kFixture);
    fs::remove(kRoot / "marker");
    EXPECT_FALSE(platform::app_launcher().start_program(bin("write-marker").string()));
    ASSERT_TRUE(wait_for_marker());
    std::ifstream marker(kRoot / "marker");
    std::string folder;
    std::getline(marker, folder);
    EXPECT_EQ(folder, (kRoot / "bin").string());
    EXPECT_TRUE(platform::app_launcher().start_program((kRoot / "docs/gone").string()).has_value());
}

// A file manager of our own on the session bus (the test runs on a private one): one that shows the
// item, one that never answers, and none at all.
TEST(InstalledApps, ShowsAnItemThroughTheFileManager) {
    ASSERT_TRUE(kFixture);
    GTestDBus* bus = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus);
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    ASSERT_TRUE(address) << error->message;
    GDBusConnection* service = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
    ASSERT_TRUE(service) << error->message;

    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
        "<arg type='as' direction='in'/><arg type='s' direction='in'/></method></interface></node>",
        nullptr);
    static std::vector<std::string> shown;
    static bool silent = false;
    static GDBusMethodInvocation* held = nullptr;  // the call a silent file manager keeps
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
           GDBusMethodInvocation* invocation, gpointer) {
            GVariantIter* uris = nullptr;
            const gchar* startup = nullptr;
            g_variant_get(parameters, "(as&s)", &uris, &startup);
            const gchar* uri = nullptr;
            while (g_variant_iter_next(uris, "&s", &uri)) shown.emplace_back(uri);
            g_variant_iter_free(uris);
            if (silent)
                held = invocation;
            else
                g_dbus_method_invocation_return_value(invocation, nullptr);
        },
        nullptr,
        nullptr,
        {}};
    g_dbus_connection_register_object(service, "/org/freedesktop/FileManager1", node->interfaces[0], &vtable, nullptr,
                                      nullptr, &error);
    auto bus_call = [&](const char* method, GVariant* arguments) {
        GVariant* reply = g_dbus_connection_call_sync(service, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", method, arguments, nullptr,
                                                      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        if (reply) g_variant_unref(reply);
        return reply != nullptr;
    };
    ASSERT_TRUE(bus_call("RequestName", g_variant_new("(su)", "org.freedesktop.FileManager1", 4u)));

    // The service answers on this thread's main context while the call waits on another thread.
    struct Shown {
        std::optional<std::string> failure;
        std::chrono::steady_clock::duration took;
    };
    auto show = [](const std::string& path) {
        Shown result{"not called", {}};
        std::atomic<bool> done{false};
        std::thread caller([&] {
            const auto started = std::chrono::steady_clock::now();
            result.failure = platform::app_launcher().show_item(path);
            result.took = std::chrono::steady_clock::now() - started;
            done = true;
        });
        while (!done) g_main_context_iteration(nullptr, FALSE), std::this_thread::sleep_for(1ms);
        caller.join();
        return result;
    };

    const std::string path = (kRoot / "docs/a b#c.txt").string();
    Shown got = show(path);
    EXPECT_FALSE(got.failure) << *got.failure;
    ASSERT_EQ(shown.size(), 1u);
    gchar* expected = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    EXPECT_EQ(shown[0], expected);
    EXPECT_NE(shown[0].find("a%20b%23c.txt"), std::string::npos);
    g_free(expected);

    // A file manager that never answers has the request, and holds the caller no longer than the
    // patience (the bound leaves a loaded machine room; the bus's own limit is 25 s).
    silent = true;
    got = show(path);
    EXPECT_FALSE(got.failure) << *got.failure;
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_GE(got.took, platform::kShowItemPatience);
    EXPECT_LT(got.took, platform::kShowItemPatience + 5s);
    ASSERT_TRUE(held);
    g_dbus_method_invocation_return_value(held, nullptr);
    held = nullptr;
    silent = false;

    // No file manager at all: the reason comes at once.
    ASSERT_TRUE(bus_call("ReleaseName", g_variant_new("(s)", "org.freedesktop.FileManager1")));
    got = show(path);
    EXPECT_TRUE(got.failure);
    EXPECT_LT(got.took, platform::kShowItemPatience);

    g_dbus_node_info_unref(node);
    g_object_unref(service);
    g_test_dbus_down(bus);
    g_object_unref(bus);
}

}  // namespace
