// Needs no display: the catalogue and the icon theme read fixture XDG folders made here.

#include <benchmark/benchmark.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "lib/apps.hpp"
#include "platform/apps.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int kEntries = 500;
const fs::path kRoot = fs::temp_directory_path() / ("pivra-apps-bench-" + std::to_string(::getpid()));

void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// Entries with names in many cases and a localised name each; every tenth hidden from menus.
const bool kFixture = [] {
    for (int i = 0; i < kEntries; ++i) {
        const std::string n = std::to_string(i);
        write(kRoot / "share/applications" / ("org.bench.App" + n + ".desktop"),
              "[Desktop Entry]\nType=Application\nName=" + std::string(i % 2 ? "app " : "App ") + n +
                  "\nName[de]=Anwendung " + n + "\nExec=true --bench-" + n + " %U\nIcon=" +
                  (i % 2 ? "svgapp" : "pngapp") + "\nCategories=Utility;\n" + (i % 10 == 0 ? "NoDisplay=true\n" : ""));
    }
    const fs::path theme = kRoot / "share/icons/hicolor";
    write(theme / "index.theme",
          "[Icon Theme]\nName=Hicolor\nDirectories=256x256/apps,scalable/apps\n[256x256/apps]\nSize=256\n"
          "Type=Fixed\n[scalable/apps]\nSize=64\nMinSize=8\nMaxSize=512\nType=Scalable\n");
    fs::create_directories(theme / "256x256/apps");
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 256, 256);
    gdk_pixbuf_fill(pixbuf, 0x3366ccff);
    gdk_pixbuf_save(pixbuf, (theme / "256x256/apps/pngapp.png").c_str(), "png", nullptr, nullptr);
    g_object_unref(pixbuf);
    // A drawing of some detail, as application icons are.
    std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='64' height='64'>";
    for (int i = 0; i < 40; ++i)
        svg += "<circle cx='" + std::to_string(8 + i % 48) + "' cy='" + std::to_string(8 + (i * 7) % 48) +
               "' r='6' fill='#" + std::to_string(100 + i) + "c6'/>";
    write(theme / "scalable/apps/svgapp.svg", svg + "</svg>\n");
    // The image loaders tell formats apart through the system's MIME database.
    if (fs::exists("/usr/share/mime")) fs::create_directory_symlink("/usr/share/mime", kRoot / "share/mime");
    setenv("XDG_DATA_HOME", (kRoot / "user").c_str(), 1);
    setenv("XDG_DATA_DIRS", (kRoot / "share").c_str(), 1);
    setenv("LANGUAGE", "de", 1);
    std::atexit([] { fs::remove_all(kRoot); });
    return true;
}();

void BM_StartAppsLater(benchmark::State& state) {
    auto& catalogue = platform::app_catalogue();
    benchmark::DoNotOptimize(pivra::start_apps(*catalogue.entries()));
    for (auto _ : state) benchmark::DoNotOptimize(pivra::start_apps(*catalogue.entries()));
}
BENCHMARK(BM_StartAppsLater)->Unit(benchmark::kMillisecond);

void BM_ApplicationIcon(benchmark::State& state, const char* id) {
    auto& catalogue = platform::app_catalogue();
    auto& icons = platform::icon_renderer();
    if (pivra::application_icon(id, catalogue, icons).is_null()) {
        state.SkipWithError("no picture");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(pivra::application_icon(id, catalogue, icons));
}
BENCHMARK_CAPTURE(BM_ApplicationIcon, png_256, "org.bench.App0.desktop")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ApplicationIcon, svg_256, "org.bench.App1.desktop")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!kFixture) return 1;
    // The first list reads and parses every entry: one measurement, before any other list. GIO
    // itself is up first (its modules loaded), as it is in the program long before a list is asked.
    (void)platform::app_catalogue().content_type_of("/");
    timespec cpu_start{}, cpu_end{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu_start);
    const auto start = std::chrono::steady_clock::now();
    const auto first = pivra::start_apps(*platform::app_catalogue().entries());
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu_end);
    const double cpu_ms = (cpu_end.tv_sec - cpu_start.tv_sec) * 1e3 + (cpu_end.tv_nsec - cpu_start.tv_nsec) / 1e6;
    std::printf("first get_start_apps over %d entries: %.1f ms (%.1f ms of CPU; %zu listed; budget 80 ms)\n", kEntries,
                took.count(), cpu_ms, first.size());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
