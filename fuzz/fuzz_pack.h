// A scratch copy of a pack for the fuzzers, in memory-backed storage when there is some, and
// a probe that measures no audio, so that an input costs a few file writes and one load.
#pragma once

#include <zlib.h>

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "content/check.h"
#include "content/pack.h"
#include "content/track_probe.h"

namespace lirik::fuzzing {

namespace fs = std::filesystem;

class FixedLengthProbe final : public content::TrackProbe {
  public:
    content::TrackLength measure(const content::PackFile&) const override { return {400.0, {}}; }
};

// A fresh folder of this process's own, removed when the process ends: made by mkdtemp, so a
// name someone else placed in the shared folder is never used.
struct Scratch {
    fs::path dir;
    explicit Scratch(std::string_view prefix) : dir(make(prefix)) {}
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

  private:
    static fs::path make(std::string_view prefix);
};

inline fs::path scratch_base() {
    return fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
}

inline fs::path Scratch::make(std::string_view prefix) {
    std::string name = (scratch_base() / (std::string(prefix) + "-XXXXXX")).string();
    if (::mkdtemp(name.data()) == nullptr) {
        throw fs::filesystem_error("cannot make a scratch folder", name,
                                   std::error_code(errno, std::generic_category()));
    }
    return name;
}

inline std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

inline std::uint32_t crc32(std::string_view bytes) {
    return static_cast<std::uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// The smallest font the loader takes: a directory of the tables it looks for.
inline std::string tiny_font() {
    const char* tags[] = {"cmap", "glyf", "head", "hmtx"};
    std::string out = be32(0x00010000) + std::string("\0\4\0\0\0\0\0\0", 8);
    const std::uint32_t first = 12 + 4 * 16;
    for (int t = 0; t < 4; ++t) {
        out += tags[t] + be32(0) + be32(first + static_cast<std::uint32_t>(t) * 56) + be32(56);
    }
    for (int t = 0; t < 4; ++t) {
        std::string table(56, '\0');
        if (t == 2) table.replace(12, 4, be32(0x5F0F3CF5));
        out += table;
    }
    return out;
}

// A PNG file with the header of `png` and a few bytes of image data: the same size to the
// loader and the checker, for a fraction of the reading.
inline std::string shrunk_png(const std::string& png) {
    if (png.size() < 33) return png;
    const std::string data = "IDAT" + std::string(8, 'x');
    return png.substr(0, 33) + be32(8) + data + be32(crc32(data)) + be32(0) + "IEND" +
           be32(crc32("IEND"));
}

inline std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A copy of `from` (without generated tracks) made once per process, with the font and the
// images made small so that an input costs little more than its own parsing.
inline fs::path scratch_copy(const fs::path& from, std::string_view name) {
    static Scratch scratch("lirik-fuzz-" + std::string(name));
    for (const auto& entry : fs::directory_iterator(from)) {
        if (entry.path().filename() == "tracks") continue;
        fs::copy(entry.path(), scratch.dir / entry.path().filename(), fs::copy_options::recursive);
    }
    fs::create_directories(scratch.dir / "tracks");
    fs::create_directories(scratch.dir / "fonts");
    std::ofstream(scratch.dir / "fonts/DejaVuSans.ttf", std::ios::binary) << tiny_font();
    for (const auto& entry : fs::directory_iterator(scratch.dir / "images")) {
        const std::string small = shrunk_png(read_file(entry.path()));
        std::ofstream(entry.path(), std::ios::binary | std::ios::trunc) << small;
    }
    return scratch.dir;
}

inline void write_file(const fs::path& file, const std::uint8_t* data, std::size_t size) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Loads the pack and, when it loads, checks it; neither may crash or throw.
inline void load_and_check(const fs::path& pack) {
    static const FixedLengthProbe probe;
    const content::LoadResult result = content::load_pack(pack, probe);
    if (result.pack) {
        const auto errors = content::check_pack(*result.pack);
        for (const auto& e : errors)
            (void)e.to_string();
    }
    for (const auto& e : result.errors)
        (void)e.to_string();
}

}  // namespace lirik::fuzzing
