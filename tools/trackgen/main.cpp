// trackgen: makes the pack's audio tracks from its cue tables.
//
//   trackgen PACK_DIR [OUT_DIR] [--jobs N] [--check]
//
// Writes one Ogg Vorbis file per track that tracks.tsv lists into OUT_DIR (PACK_DIR/tracks
// by default). Each track is a quiet musical bed with a mark at every cue of the pointer its
// slot shows, so a listener hears whether the text follows the sound. Output depends only on
// the tables, so a rerun gives the same bytes and leaves unchanged files untouched.
//
// Every preset's build writes the same folder, so a run holds OUT_DIR/.lock while it writes: a
// second run waits, then finds the files made and leaves them as they are.
//
// --check makes nothing: it decodes the tracks already in OUT_DIR, finds where each mark
// starts, and reports per track how many cues have a mark within 30 ms and how long it runs.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "command_line/command_line.h"
#include "content/pack.h"
#include "files/output_file.h"
#include "trackgen/encode.h"
#include "trackgen/listen.h"
#include "trackgen/plan.h"
#include "trackgen/synth.h"

namespace fs = std::filesystem;
using namespace lirik;

namespace {

struct Options {
    fs::path pack;
    fs::path out;
    unsigned jobs = 0;
    bool check = false;
};

std::optional<int> parse_args(int argc, char** argv, Options& options) {
    cli::CommandLine cli("trackgen", {"[options] PACK_DIR [OUT_DIR]"},
                         "Writes the Ogg Vorbis tracks that PACK_DIR/tracks.tsv lists into OUT_DIR "
                         "(default\nPACK_DIR/tracks), leaving unchanged files untouched. Exit "
                         "status 1 on a failure,\n2 on a usage error.");
    cli.whole("--jobs", "N", "tracks made at once (default: one a core)", options.jobs, 1U, 1024U);
    cli.flag("--check", "make nothing: report how well the tracks in OUT_DIR sound their marks",
             options.check);
    std::vector<std::string> words;
    cli.operands(words, {"PACK_DIR", "OUT_DIR"}, 1);
    return cli.parse(argc, argv, [&] {
        options.pack = words[0];
        options.out = words.size() == 2 ? fs::path(words[1]) : options.pack / "tracks";
    });
}

// A pack whose slots hold no table yet gets no tracks; that is not an error.
bool has_slot_tables(const fs::path& pack) {
    std::error_code ec;
    const fs::path slots = pack / "slots";
    if (!fs::is_directory(slots, ec)) return false;
    for (const auto& entry : fs::recursive_directory_iterator(slots, ec)) {
        const auto ext = entry.path().extension();
        if (entry.is_regular_file(ec) &&
            (ext == ".tsv" || entry.path().filename() == "page_steps.txt")) {
            return true;
        }
    }
    return false;
}

bool same_contents(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    std::error_code ec;
    if (fs::file_size(file, ec) != bytes.size() || ec) return false;
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> old{std::istreambuf_iterator<char>(in), {}};
    return old == bytes;
}

// Written to a new temporary beside the target and renamed over it (files::write_file), so a
// reader never sees half a file.
bool write_file(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    std::string error;
    const bool ok = lirik::files::write_file(
        file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error);
    if (!ok) std::fprintf(stderr, "trackgen: %s\n", error.c_str());
    return ok;
}

// The output folder, held for the run: exclusively to write, shared to check. The lock goes
// with the process, so a run that is killed never leaves the folder held.
class FolderLock {
  public:
    FolderLock(const fs::path& dir, bool shared) {
        const fs::path file = dir / ".lock";
        m_fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (m_fd < 0) {
            m_error = "cannot open " + file.string() + ": " + std::strerror(errno);
            return;
        }
        const int mode = shared ? LOCK_SH : LOCK_EX;
        if (::flock(m_fd, mode | LOCK_NB) == 0) return;
        std::printf("trackgen: waiting for another run in %s\n", dir.string().c_str());
        std::fflush(stdout);
        while (::flock(m_fd, mode) != 0) {
            if (errno == EINTR) continue;
            m_error = "cannot lock " + file.string() + ": " + std::strerror(errno);
            return;
        }
    }
    ~FolderLock() {
        if (m_fd >= 0) ::close(m_fd);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    const std::string& error() const { return m_error; }

  private:
    int m_fd = -1;
    std::string m_error;
};

// Temporaries of runs that were stopped before their rename: "NAME.PID-N.part" beside a track.
void remove_stale_temporaries(const fs::path& dir, const std::vector<trackgen::TrackPlan>& plans) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.ends_with(".part")) continue;
        for (const auto& plan : plans) {
            if (name.starts_with(plan.file.string() + ".")) {
                fs::remove(entry.path(), ec);
                break;
            }
        }
    }
}

struct Outcome {
    std::string error;
    std::size_t bytes = 0;
    bool written = false;
    std::string report;  // --check: one line about the track
};

Outcome failed(std::string error) {
    Outcome out;
    out.error = std::move(error);
    return out;
}

Outcome make_track(const trackgen::TrackPlan& plan, const fs::path& out_dir) {
    const auto samples = trackgen::render(plan);
    trackgen::EncodeSettings settings;
    settings.sample_rate = trackgen::k_sample_rate;
    settings.title = plan.name;
    const auto encoded = trackgen::encode_vorbis(samples, settings);
    if (!encoded) return failed("the encoder refused the settings");
    const fs::path file = out_dir / plan.file;
    Outcome out;
    out.bytes = encoded->size();
    if (same_contents(file, *encoded)) return out;
    if (!write_file(file, *encoded)) return failed("cannot write " + file.string());
    out.written = true;
    return out;
}

constexpr double k_check_tolerance = 0.03;

Outcome check_track(const trackgen::TrackPlan& plan, const fs::path& out_dir) {
    const fs::path file = out_dir / plan.file;
    const auto audio = trackgen::decode_ogg(file);
    if (!audio) return failed("cannot decode " + file.string());
    const auto onsets = trackgen::find_onsets(*audio);
    const auto agreement = trackgen::compare(plan.marks, onsets, k_check_tolerance);
    const double seconds =
        static_cast<double>(audio->samples.size()) / std::max(1, audio->sample_rate);
    char line[200];
    std::snprintf(line, sizeof line,
                  "%-8s %7.2f s (plan %7.2f)  marks %4zu  heard %4d  missed %3d  extra %3d  "
                  "worst %+5.1f ms",
                  plan.name.c_str(), seconds, plan.seconds, plan.marks.size(), agreement.heard,
                  agreement.missed, agreement.extra, agreement.worst_offset * 1000.0);
    Outcome out;
    out.report = line;
    if (agreement.missed > 0) {
        out.error = std::to_string(agreement.missed) + " marks not heard, first at " +
                    std::to_string(agreement.missed_times.front()) + " s";
    } else if (seconds + 0.05 < plan.seconds) {
        out.error = "shorter than its plan";
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (const std::optional<int> status = parse_args(argc, argv, options)) return *status;
    if (!has_slot_tables(options.pack)) {
        std::printf("trackgen: %s holds no slot tables yet; no tracks made\n",
                    options.pack.string().c_str());
        return 0;
    }
    const auto loaded = content::load_pack_tables(options.pack);
    if (!loaded.pack) {
        for (const auto& error : loaded.errors) {
            std::fprintf(stderr, "%s\n", error.to_string().c_str());
        }
        std::fprintf(stderr, "trackgen: the pack has errors; no tracks made\n");
        return 1;
    }
    std::error_code ec;
    fs::create_directories(options.out, ec);
    if (ec) {
        std::fprintf(stderr, "trackgen: cannot create %s: %s\n", options.out.string().c_str(),
                     ec.message().c_str());
        return 1;
    }

    for (const auto& name : trackgen::unlisted_tracks(*loaded.pack)) {
        std::printf("trackgen: note: %s is played by a slot but not listed in tracks.tsv\n",
                    name.c_str());
    }
    auto plans = trackgen::plan_tracks(*loaded.pack);
    const FolderLock lock(options.out, options.check);
    if (!lock.error().empty()) {
        std::fprintf(stderr, "trackgen: %s\n", lock.error().c_str());
        return 1;
    }
    if (!options.check) remove_stale_temporaries(options.out, plans);
    // Longest first, so no worker is left with a long track at the end.
    std::sort(plans.begin(), plans.end(),
              [](const auto& a, const auto& b) { return a.seconds > b.seconds; });

    const auto started = std::chrono::steady_clock::now();
    std::vector<Outcome> outcomes(plans.size());
    std::atomic<std::size_t> next{0};
    const unsigned jobs =
        std::clamp<unsigned>(options.jobs != 0 ? options.jobs : std::thread::hardware_concurrency(),
                             1, static_cast<unsigned>(std::max<std::size_t>(1, plans.size())));
    {
        std::vector<std::jthread> workers;
        for (unsigned j = 0; j < jobs; ++j) {
            workers.emplace_back([&] {
                for (std::size_t i = next++; i < plans.size(); i = next++) {
                    outcomes[i] = options.check ? check_track(plans[i], options.out)
                                                : make_track(plans[i], options.out);
                }
            });
        }
    }
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    int failures = 0;
    std::size_t bytes = 0;
    std::size_t written = 0;
    double seconds = 0.0;
    std::vector<std::size_t> by_name(plans.size());
    for (std::size_t i = 0; i < by_name.size(); ++i)
        by_name[i] = i;
    std::sort(by_name.begin(), by_name.end(),
              [&](std::size_t a, std::size_t b) { return plans[a].name < plans[b].name; });
    for (const std::size_t i : by_name) {
        if (!outcomes[i].report.empty()) std::printf("%s\n", outcomes[i].report.c_str());
        if (!outcomes[i].error.empty()) {
            std::fprintf(stderr, "trackgen: %s: %s\n", plans[i].name.c_str(),
                         outcomes[i].error.c_str());
            ++failures;
        }
        bytes += outcomes[i].bytes;
        written += outcomes[i].written ? 1 : 0;
        seconds += plans[i].seconds;
    }
    if (options.check) {
        std::printf("trackgen: checked %zu tracks in %.1f s, %d with faults\n", plans.size(),
                    elapsed, failures);
        return failures == 0 ? 0 : 1;
    }
    std::printf(
        "trackgen: %zu tracks, %.1f min of audio, %.2f MB, %zu rewritten, %.1f s on %u threads\n",
        plans.size(), seconds / 60.0, static_cast<double>(bytes) / 1e6, written, elapsed, jobs);
    return failures == 0 ? 0 : 1;
}
