#include "export.h"

#include <SDL_ttf.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "catalogue/catalogue.h"
#include "content/load_checked.h"
#include "content/pack.h"
#include "platform/fonts/ttf_metrics.h"
#include "platform/mixer/track_probe.h"
#include "timings/formats.h"
#include "timings/timed_lyrics.h"

namespace lyricpack {

namespace {

namespace fs = std::filesystem;
using namespace lirik;

constexpr int k_write_failed = 1, k_usage = 2, k_bad_pack = 3;

struct Options {
    int slot = 0;
    std::optional<timings::Format> format;
    std::string out = "-";
    std::string content = LIRIK_CONTENT_DIR;
};

struct UsageError {
    std::string message;
};

int slot_number(std::string_view text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || value < catalogue::k_first_slot ||
        value > catalogue::k_last_listed_slot)
        throw UsageError{"slot '" + std::string(text) + "': expected a song of the list, 1 to " +
                         std::to_string(catalogue::k_last_listed_slot)};
    return value;
}

Options parse(const std::vector<std::string_view>& args) {
    Options o;
    bool have_slot = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view a = args[i];
        auto value = [&]() {
            if (i + 1 >= args.size()) throw UsageError{std::string(a) + ": expected a value"};
            return args[++i];
        };
        if (a == "--format") {
            const std::string_view name = value();
            o.format = timings::format_named(name);
            if (!o.format)
                throw UsageError{"--format: expected one of " + timings::format_names() +
                                 ", got '" + std::string(name) + "'"};
        } else if (a == "--out") {
            o.out = std::string(value());
        } else if (a == "--content") {
            o.content = std::string(value());
        } else if (a.starts_with("--")) {
            throw UsageError{"unknown option '" + std::string(a) + "'"};
        } else if (!have_slot) {
            o.slot = slot_number(a);
            have_slot = true;
        } else {
            throw UsageError{"unexpected argument '" + std::string(a) + "'"};
        }
    }
    if (!have_slot) throw UsageError{"expected a slot"};
    if (!o.format && o.out != "-") o.format = timings::format_for_file(o.out);
    if (!o.format)
        throw UsageError{"--format: expected one of " + timings::format_names() +
                         " (or an --out file ending in .lrc, .srt, .vtt or .ass)"};
    return o;
}

bool write_all(int fd, const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// A new temporary beside the target, renamed over it only once written whole; a target that is
// not a regular file (a folder, a device, a pipe, a link) is left as it is.
std::string write_file(const fs::path& file, const std::string& text) {
    std::error_code ec;
    const auto status = fs::symlink_status(file, ec);
    if (fs::exists(status) && !fs::is_regular_file(status))
        return "is not a regular file; not replaced";
    fs::path temp;
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < 100; ++tries) {
        temp = fs::path(file).concat("." + std::to_string(::getpid()) + "-" +
                                     std::to_string(tries) + ".part");
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return std::string("cannot write: ") + std::strerror(errno);
    }
    if (fd < 0) return "cannot make a temporary beside it";
    const bool wrote = write_all(fd, text);
    const int saved = errno;
    const bool closed = ::close(fd) == 0;
    if (wrote && closed) fs::rename(temp, file, ec);
    if (!wrote || !closed || ec) {
        fs::remove(temp, ec);
        return std::string("cannot write: ") + std::strerror(wrote ? errno : saved);
    }
    return {};
}

}  // namespace

void print_export_usage() {
    std::fprintf(stderr,
                 "usage: lyricpack export SLOT [--format lrc|elrc|srt|vtt|ass] [--out FILE]\n"
                 "                        [--content DIR]\n"
                 "  Writes the song's lyric lines (and words, where the cursor times them) at\n"
                 "  the times the player shows them, to FILE or standard output (-). Without\n"
                 "  --format the format follows FILE's extension.\n");
}

int run_export(const std::vector<std::string_view>& args) {
    Options o;
    try {
        o = parse(args);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "lyricpack: export: %s\n", e.message.c_str());
        print_export_usage();
        return k_usage;
    }

    const mixer::VorbisTrackProbe probe;
    const content::LoadResult loaded = content::load_pack(o.content, probe);
    if (!loaded.pack) {
        for (const content::LoadError& e : loaded.errors)
            std::fprintf(stderr, "%s\n", e.to_string().c_str());
        std::fprintf(stderr, "lyricpack: the content pack at %s is not valid\n", o.content.c_str());
        return k_bad_pack;
    }
    std::string error;
    const auto fonts = fonts::TtfFonts::open(loaded.pack->fonts, error);
    if (!fonts) {
        std::fprintf(stderr, "lyricpack: %s\n", error.c_str());
        return k_bad_pack;
    }
    const timings::TimingResult timed = timings::time_lyrics(*loaded.pack, o.slot, *fonts);
    if (!timed.lyrics) {
        std::fprintf(stderr, "lyricpack: %s\n", timed.error.c_str());
        return k_bad_pack;
    }
    if (const auto note = timings::fallback_note(*timed.lyrics, *o.format))
        std::fprintf(stderr, "lyricpack: %s\n", note->c_str());

    timings::AssStyle style;
    if (const char* family = TTF_FontFaceFamilyName(fonts->face("font0"))) style.font = family;
    if (const content::FontDef* font0 = loaded.pack->font("font0")) style.size = font0->point_size;
    const std::string text = timings::write(*timed.lyrics, *o.format, style);

    if (o.out == "-") {
        if (!write_all(STDOUT_FILENO, text)) {
            std::fprintf(stderr, "lyricpack: standard output: %s\n", std::strerror(errno));
            return k_write_failed;
        }
        return 0;
    }
    if (const std::string failed = write_file(o.out, text); !failed.empty()) {
        std::fprintf(stderr, "lyricpack: %s: %s\n", o.out.c_str(), failed.c_str());
        return k_write_failed;
    }
    return 0;
}

}  // namespace lyricpack
