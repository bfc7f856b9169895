// What start-up's opening of the client's database costs, its whole-file check with it (a
// benchmark, not a test): a database of many devices with 16 channels each, map pins and poll
// entries is made once, then opened as start-up opens it (OpenClientDatabase) and, for the
// reference, with the first read alone; each timed a few times, the medians printed. Run it
// where the client runs (under Wine for the Windows build).
//   open_check_bench [DEVICES]   (500 by default)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "big_site.h"
#include "local_db.h"

using namespace vistrel::localdb;

namespace {

bool Fill(Connection* c, int devices) {
    // A pin and a poll entry on every channel.
    BigSiteShape shape;
    shape.devices = devices;
    shape.pinEvery = 1;
    shape.pollEvery = 1;
    shape.storedPassword = "dpapi:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
    SeededSite site;
    std::string error;
    return SeedBigSite(c, shape, &site, &error);
}

double Median(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int devices = argc > 1 ? std::atoi(argv[1]) : 500;
    const std::string path = (std::filesystem::temp_directory_path() / "vistrel_open_check_bench.mdb").u8string();
    std::filesystem::remove(path);
    std::string error;
    if (!CreateDatabase(path, "qorda", "192.0.2.1", "192.0.2.2", &error)) return std::printf("%s\n", error.c_str()), 1;
    {
        auto c = Connection::Open(path, "qorda", Connection::Mode::OpenExisting, &error);
        if (!c || !Fill(c.get(), devices))
            return std::printf("cannot fill: %s\n", c ? c->error().c_str() : error.c_str()), 1;
    }
    const auto bytes = std::filesystem::file_size(path);
    std::vector<double> first, check, whole;
    auto since = [](std::chrono::steady_clock::time_point t) {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
    };
    for (int i = 0; i < 7; ++i) {
        auto t = std::chrono::steady_clock::now();
        auto plain = Connection::Open(path, "qorda", Connection::Mode::OpenExisting, &error);
        first.push_back(since(t));
        t = std::chrono::steady_clock::now();
        if (!plain || !plain->CheckWholeFile()) return std::printf("check failed\n"), 1;
        check.push_back(since(t));
        plain.reset();
        t = std::chrono::steady_clock::now();
        OpenRefusal why;
        auto checked = OpenClientDatabase(path, "qorda", &why);
        whole.push_back(since(t));
        if (!checked) return std::printf("refused: %s\n", why.detail.c_str()), 1;
    }
    std::printf("%d devices, %d channels, %llu bytes (%llu pages)\n", devices, devices * 16, (unsigned long long)bytes,
                (unsigned long long)(bytes / 1024));
    std::printf("open with the first read (key derivation): %8.1f ms (median of 7)\n", Median(first));
    std::printf("whole-file check alone:                    %8.1f ms\n", Median(check));
    std::printf("open as start-up does (all of it):         %8.1f ms\n", Median(whole));
    std::filesystem::remove(path);
    return 0;
}
