// lirik-video-measure: films a song as lirik-video does and reports what it costs and what it
// keeps: seconds of work per second of song, bytes a minute, and the PSNR of every Nth picture
// of the file against the renderer's own picture of that frame.
//
//   lirik-video-measure SLOT [--size 1080p] [--every N] [--keyframes FRAMES] [--tune NAME|none]
//   [--webm]
#include <unistd.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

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
    double sum = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = bgra.data() + static_cast<std::ptrdiff_t>(y) * stride + 4 * x;
            const std::uint8_t* q =
                rgb.data() + 3 * (static_cast<std::size_t>(y) * file_width + x0 + x);
            const double d[3] = {double(q[0]) - p[2], double(q[1]) - p[1], double(q[2]) - p[0]};
            sum += d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        }
    const double mse = sum / (3.0 * width * height);
    return mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: lirik-video-measure SLOT [--size 1080p] [--every N] "
                     "[--keyframes FRAMES] [--tune NAME|none] [--webm] [--end S]\n");
        return 2;
    }
    film::FilmOptions options;
    options.slot = std::atoi(argv[1]);
    long every = 30;
    int keyframes = film::k_keyframe_seconds * k_frames_per_second;
    bool webm = false;
    std::string tune = "animation";
    for (int i = 2; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--size" && i + 1 < argc) {
            ++i;
            options.height = film::k_full_hd_height;
        } else if (a == "--every" && i + 1 < argc) {
            every = std::atol(argv[++i]);
        } else if (a == "--keyframes" && i + 1 < argc) {
            keyframes = std::atoi(argv[++i]);
        } else if (a == "--end" && i + 1 < argc) {
            options.end = std::atof(argv[++i]);
        } else if (a == "--tune" && i + 1 < argc) {
            tune = argv[++i];
            if (tune == "none") tune.clear();
        } else if (a == "--webm") {
            webm = true;
        }
    }
    const mixer::VorbisTrackProbe probe;
    const content::LoadResult loaded = content::load_checked(LIRIK_CONTENT_DIR, probe);
    if (!loaded.pack) return 3;
    std::string error;
    const auto out = std::filesystem::temp_directory_path() /
                     ("lirik-measure-" + std::to_string(::getpid()) + (webm ? ".webm" : ".mp4"));

    // The film as the tool makes it, timed.
    const auto began = std::chrono::steady_clock::now();
    auto film = film::Film::create(*loaded.pack, options, error);
    if (!film) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    video::VideoSettings settings = film::film_settings(*film, options);
    settings.keyframe_interval = keyframes;
    settings.tune = tune;
    auto file = video::VideoFile::open(out, settings, error);
    if (!file) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::map<long, std::vector<std::uint8_t>> pictures;
    int stride = 0;
    while (film->next(error)) {
        const long n = film->film_frames() - 1;
        if (n % every == 0) {
            const auto* p = film->pixels();
            pictures[n].assign(p, p + static_cast<std::ptrdiff_t>(film->stride()) * film->height());
            stride = film->stride();
        }
        if (!file->add_frame(film->pixels(), film->stride()).ok() ||
            !file->add_audio(film->sound()).ok())
            return 1;
    }
    if (!file->finish().ok()) return 1;
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const double seconds = static_cast<double>(film->film_frames()) / k_frames_per_second;
    const double bytes = static_cast<double>(std::filesystem::file_size(out));

    std::set<long> chosen;
    for (const auto& [n, picture] : pictures)
        chosen.insert(n);
    const auto read = testing::read_video(out, chosen, error);
    std::filesystem::remove(out);
    if (!read) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    double low = 1e9, high = 0, total = 0;
    const int x0 = (read->width - film->width()) / 2;
    for (const auto& [n, picture] : pictures) {
        const double db = psnr(read->pictures.at(n), read->width, x0, picture, stride,
                               film->width(), film->height());
        low = std::min(low, db);
        high = std::max(high, db);
        total += db;
    }
    std::printf(
        "slot %d %dx%d tune %s, keyframes every %d: %.1f s of film in %.1f s (%.1fx real time), "
        "%.2f MB a minute, PSNR over %zu pictures: mean %.1f dB, %.1f to %.1f\n",
        options.slot, read->width, read->height, tune.empty() ? "none" : tune.c_str(), keyframes,
        seconds, took, seconds / took, bytes / 1e6 / (seconds / 60), pictures.size(),
        total / double(pictures.size()), low, high);
    return 0;
}
