// lirik-video-measure: films a song as lirik-video does and reports what it costs and what it
// keeps: seconds of work per second of song, bytes a minute, and the PSNR of every Nth picture
// of the file against the renderer's own picture of that frame.
//
//   lirik-video-measure SLOT [--size 1080p] [--every N] [--keyframes FRAMES] [--tune NAME|none]
//   [--webm]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "command_line/command_line.h"
#include "content/load_checked.h"
#include "lirik_video/film.h"
#include "lirik_video/outputs.h"
#include "platform/mixer/track_probe.h"
#include "support/video_reader.h"

namespace {

using namespace lirik;

// PSNR of the file's RGB picture against the renderer's BGRA one, over the layout's part of it.
double psnr(const std::vector<std::uint8_t>& rgb, int file_width, int x0,
            const std::vector<std::uint8_t>& bgra, int stride, int width, int height) {
    // The squared differences of all three colours of the whole picture go into one sum, so the
    // result is one figure for the picture and not one a channel.
    double sum = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The renderer's rows start `stride` bytes apart, so each row is reached by the stride
            // and not by 4 * width. The cast widens the row offset before it is multiplied.
            const std::uint8_t* p = bgra.data() + static_cast<std::ptrdiff_t>(y) * stride + 4 * x;
            // The file's rows are packed, three bytes a pixel, and x0 skips the bar on the left.
            // With a layout 1836 wide in a file 1920 wide x0 is 42, so the first layout pixel of
            // row 1 is at byte 3 * (1920 + 42) = 5886.
            const std::uint8_t* q =
                rgb.data() + 3 * (static_cast<std::size_t>(y) * file_width + x0 + x);
            // The two pictures store their colours in opposite order, so red at q[0] meets p[2]
            // and blue at q[2] meets p[0]. The fourth byte, p[3], is left out.
            const double d[3] = {double(q[0]) - p[2], double(q[1]) - p[1], double(q[2]) - p[0]};
            sum += d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        }
    // The 3.0 makes the product a double, so a large picture cannot overflow an int here.
    const double mse = sum / (3.0 * width * height);
    // A mean squared error of 1 gives about 48.1 dB. Identical pictures have an error of 0, which
    // would give infinity and spoil the mean, so they count as 99.
    return mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
}

// A folder of this run's own under the system's temporary folder, for the film while it is
// measured, removed with it however the run ends: runs side by side never meet in it.
class Scratch final {
  public:
    Scratch() {
        // mkdtemp writes the chosen name over the X's, so the template has to be a writable string
        // of our own.
        std::string name =
            (std::filesystem::temp_directory_path() / "lirik-measure-XXXXXX").string();
        // The path is set only once the folder exists. An empty path is how main learns of the
        // failure, and errno then tells it why.
        if (::mkdtemp(name.data()) != nullptr) m_path = name;
    }
    ~Scratch() {
        // The error_code form is used because an exception leaving a destructor would end the
        // program. After a failed mkdtemp there is no folder to remove.
        std::error_code ec;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
    }
    // A copy would remove the same folder a second time, perhaps while the other object still uses
    // it.
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    const std::filesystem::path& path() const { return m_path; }

  private:
    std::filesystem::path m_path;
};

}  // namespace

// Films a song as lirik-video does and reports its speed, size and PSNR against the app's frames.
constexpr const char* k_usage =
    "usage: lirik-video-measure SLOT [--size 1080p] [--every N] [--keyframes FRAMES] "
    "[--tune NAME|none] [--webm] [--end S]\n"
    "options:\n"
    "  --size 1080p        paint at 1080p\n"
    "  --every N           compare every Nth picture (30)\n"
    "  --keyframes FRAMES  the keyframe interval\n"
    "  --tune NAME|none    the encoder's tune (animation)\n"
    "  --webm              a WebM film instead of an MP4\n"
    "  --end S             film up to S song seconds\n"
    "  -h, --help          print this and exit\n";

int main(int argc, char** argv) {
    // Help is looked for in the whole line before anything is checked, so it is printed even when
    // SLOT is missing or another option is wrong.
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(k_usage, stdout);
            return 0;
        }
    }
    film::FilmOptions options;
    long every = 30;
    int keyframes = film::k_keyframe_seconds * k_frames_per_second;
    bool webm = false;
    std::string tune = "animation";
    try {
        if (argc < 2) throw cli::UsageError{"expected a SLOT"};
        options.slot = cli::whole<int>("SLOT", argv[1], 1, 25);
        for (int i = 2; i < argc; ++i) {
            const std::string_view a = argv[i];
            // An option that takes a value matches only when a word follows it. As the last word
            // it falls through to the final branch and ends as a usage error.
            const bool has_value = i + 1 < argc;
            if (a == "--size" && has_value) {
                // The increment consumes the value, so argv[i] in the message below is already the
                // word that was refused.
                if (std::string_view(argv[++i]) != "1080p")
                    throw cli::UsageError{"--size: expected 1080p, got " + cli::shown(argv[i])};
                options.height = film::k_full_hd_height;
            } else if (a == "--every" && has_value) {
                every = cli::whole<long>("--every", argv[++i], 1, film::k_frame_limit);
            } else if (a == "--keyframes" && has_value) {
                keyframes = cli::whole<int>("--keyframes", argv[++i], 1, 100000);
            } else if (a == "--end" && has_value) {
                options.end = cli::real("--end", argv[++i], 0, 33333, "seconds");
            } else if (a == "--tune" && has_value) {
                tune = argv[++i];
                // "none" is passed on as an empty tune, and the report turns the empty string back
                // into the word.
                if (tune == "none") tune.clear();
            } else if (a == "--webm") {
                webm = true;
            } else {
                throw cli::UsageError{"unknown option " + cli::shown(a)};
            }
        }
    } catch (const cli::UsageError& e) {
        std::fprintf(stderr, "lirik-video-measure: %s\n%s", e.message.c_str(), k_usage);
        return cli::k_usage_status;
    }
    const mixer::VorbisTrackProbe probe;
    const content::LoadResult loaded = content::load_checked(LIRIK_CONTENT_DIR, probe);
    if (!loaded.pack) return 3;
    std::string error;
    // Declared before the film and the file, so it is destroyed after them and the folder goes
    // last. Every later return from main runs its destructor.
    const Scratch scratch;
    if (scratch.path().empty()) {
        std::perror("lirik-video-measure: a temporary folder");
        return 1;
    }
    // The name is the one thing --webm changes in this function.
    const auto out = scratch.path() / (webm ? "film.webm" : "film.mp4");

    // The film as the tool makes it, timed.
    const auto began = std::chrono::steady_clock::now();
    // The clock is already running, so setting up the film counts as work. The film also has to
    // exist before the settings, which take their size and sound rate from it.
    auto film = film::Film::create(*loaded.pack, options, error);
    if (!film) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    video::VideoSettings settings = film::film_settings(*film, options);
    // These two replace what film_settings chose, so that one song can be measured with different
    // values.
    settings.keyframe_interval = keyframes;
    settings.tune = tune;
    auto file = video::VideoFile::open(out, settings, error);
    if (!file) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // Copies of the compared pictures by frame number, held in memory until the file has been read
    // back. A picture of 1836 x 1080 at four bytes a pixel takes about 7.9 MB, so a small --every
    // on a long song needs a lot of memory.
    std::map<long, std::vector<std::uint8_t>> pictures;
    int stride = 0;
    while (film->next(error)) {
        // The count already includes the picture just made, so its number is one less and the
        // first picture is 0.
        const long n = film->film_frames() - 1;
        // With the default of 30 this keeps pictures 0, 30, 60 and so on. Picture 0 is a multiple
        // of any step, so a film with a frame has at least one to compare.
        if (n % every == 0) {
            const auto* p = film->pixels();
            pictures[n].assign(p, p + static_cast<std::ptrdiff_t>(film->stride()) * film->height());
            stride = film->stride();
        }
        if (!file->add_frame(film->pixels(), film->stride()).ok() ||
            !file->add_audio(film->sound()).ok())
            return 1;
    }
    // The file is finished before the clock stops and before its size is taken, so both figures
    // cover the complete file.
    if (!file->finish().ok()) return 1;
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const double seconds = static_cast<double>(film->film_frames()) / k_frames_per_second;
    const double bytes = static_cast<double>(std::filesystem::file_size(out));

    // The reader is given just the numbers of the kept pictures, so each picture it returns has a
    // renderer's copy to be compared with.
    std::set<long> chosen;
    for (const auto& [n, picture] : pictures)
        chosen.insert(n);
    const auto read = testing::read_video(out, chosen, error);
    // The size has been taken and the pictures read, so the film can go before the comparison
    // starts.
    std::filesystem::remove(out);
    if (!read) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // The low starts far above any PSNR that can occur and the high at 0, so the first picture
    // normally sets both.
    double low = 1e9, high = 0, total = 0;
    // The bars are of equal width, so half the difference is the left one: (1920 - 1836) / 2 = 42.
    // It is 0 when the film fills the file.
    const int x0 = (read->width - film->width()) / 2;
    for (const auto& [n, picture] : pictures) {
        const double db = psnr(read->pictures.at(n), read->width, x0, picture, stride,
                               film->width(), film->height());
        low = std::min(low, db);
        high = std::max(high, db);
        total += db;
    }
    // The mean is taken over the decibel values, not over the squared errors. A film of 240 s made
    // in 60 s reads 4.0x real time, and 60,000,000 bytes for it read 15.00 MB a minute.
    std::printf(
        "slot %d %dx%d tune %s, keyframes every %d: %.1f s of film in %.1f s (%.1fx real time), "
        "%.2f MB a minute, PSNR over %zu pictures: mean %.1f dB, %.1f to %.1f\n",
        options.slot, read->width, read->height, tune.empty() ? "none" : tune.c_str(), keyframes,
        seconds, took, seconds / took, bytes / 1e6 / (seconds / 60), pictures.size(),
        total / double(pictures.size()), low, high);
    return 0;
}
