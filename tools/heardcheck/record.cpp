#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "heardcheck.h"

namespace lirik::heardcheck {

int record(const std::vector<std::string>& args) {
    if (args.size() != 3) return 2;
    std::FILE* raw = std::fopen(args[1].c_str(), "wb");
    std::FILE* times = std::fopen(args[2].c_str(), "w");
    if (!raw || !times) {
        std::fprintf(stderr, "heardcheck: cannot write %s or %s\n", args[1].c_str(),
                     args[2].c_str());
        return 1;
    }
    std::vector<char> buffer(4096);
    std::int64_t total = 0;
    while (true) {
        const ssize_t n = ::read(0, buffer.data(), buffer.size());
        if (n <= 0) break;
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        const std::int64_t now = static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
        std::fwrite(buffer.data(), 1, static_cast<std::size_t>(n), raw);
        total += n;
        std::fprintf(times, "%lld %lld\n", static_cast<long long>(now),
                     static_cast<long long>(total));
    }
    std::fclose(raw);
    std::fclose(times);
    return 0;
}

}  // namespace lirik::heardcheck
