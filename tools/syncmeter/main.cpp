// syncmeter: how far behind the clock the marks sound in a listening run.
//
//   lyricsim --script S --frames N --trace run.jsonl --listen run.wav
//   syncmeter run.jsonl run.wav [--content DIR]
//
// The trace gives the clock of every player frame; frame n of the run mixed the output from
// (n - 1) / 30 s on, so the clock places each cue at a moment of the output. The marks of the
// selected slot's track are found again in what was played, and each mark's offset is the
// moment it sounds minus the moment the clock reached its cue. The onset finder's own bias is
// taken out per mark by running it over the bare track as well.
//
// Prints one line: the slot, how many marks were measured, and the offsets in milliseconds
// (median, 95th percentile, worst), for the whole song, before the first replay and after.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "catalogue/catalogue.h"
#include "command_line/command_line.h"
#include "content/pack.h"
#include "runtime/layout.h"
#include "trackgen/listen.h"
#include "trackgen/plan.h"

namespace {

using namespace lirik;

// A mark counts as found within this distance of where it is expected.
constexpr double k_bare_tolerance = 0.03;
constexpr double k_heard_tolerance = 0.15;

struct Frame {
    long n = 0;
    double waktu = 0;
    bool running = false;
};

struct Run {
    int slot = 0;
    std::vector<Frame> player;  // consecutive frames of one player visit
    std::vector<long> replays;  // frames in which the resynchroniser played the track again
};

std::optional<Run> read_trace(const std::string& path, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    Run run;
    std::string line;
    int line_no = 0;
    bool left = false;
    while (std::getline(in, line)) {
        ++line_no;
        const auto j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_discarded()) {
            error = path + ":" + std::to_string(line_no) + ": not a JSON object";
            return std::nullopt;
        }
        const bool on_player = j.value("screen", "") == "room3";
        if (!on_player) {
            if (!run.player.empty()) left = true;
            continue;
        }
        if (left) break;  // one visit only
        if (run.slot == 0 && !j["flags"].empty()) run.slot = j["flags"][0].get<int>();
        const auto& g = j["globals"];
        run.player.push_back(
            {j["frame"].get<long>(), g["waktu"].get<double>(), g["jalan"].get<double>() < 0.5});
        if (run.player.size() > 1) {
            for (const auto& call : j["calls"])
                if (call.get<std::string>().rfind("play ", 0) == 0)
                    run.replays.push_back(j["frame"].get<long>());
        }
    }
    if (run.player.empty() || run.slot == 0) {
        error = path + ": no player visit with a selected slot";
        return std::nullopt;
    }
    return run;
}

std::optional<trackgen::Decoded> read_wav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    // What lyricsim writes: a 44-byte header, mono, 16 bits.
    if (bytes.size() < 44 || std::string(bytes.data(), 4) != "RIFF") return std::nullopt;
    auto u32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
        return v;
    };
    trackgen::Decoded out;
    out.sample_rate = static_cast<int>(u32(24));
    for (std::size_t at = 44; at + 1 < bytes.size(); at += 2) {
        const auto lo = static_cast<std::uint8_t>(bytes[at]);
        const auto hi = static_cast<std::uint8_t>(bytes[at + 1]);
        const auto v = static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
        out.samples.push_back(static_cast<float>(v) / 32767.0F);
    }
    return out;
}

// The moment of the output at which the clock reaches `t`, between two running frames.
std::optional<double> clock_reaches(const Run& run, double t) {
    for (std::size_t i = 0; i + 1 < run.player.size(); ++i) {
        const Frame& a = run.player[i];
        const Frame& b = run.player[i + 1];
        if (b.waktu <= a.waktu || t < a.waktu || t >= b.waktu) continue;
        return (static_cast<double>(a.n - 1) + (t - a.waktu) / (b.waktu - a.waktu)) /
               k_frames_per_second;
    }
    return std::nullopt;
}

std::optional<double> nearest(const std::vector<double>& sorted, double t, double tolerance) {
    const auto it = std::lower_bound(sorted.begin(), sorted.end(), t);
    std::optional<double> best;
    if (it != sorted.end()) best = *it - t;
    if (it != sorted.begin() && (!best || t - *(it - 1) < std::abs(*best))) best = *(it - 1) - t;
    if (!best || std::abs(*best) > tolerance) return std::nullopt;
    return best;
}

struct Summary {
    std::size_t count = 0;
    double median = 0, p95 = 0, worst = 0;
};

// Percentiles of the absolute offsets; the worst keeps its sign.
Summary summarise(std::vector<double> offsets) {
    Summary s;
    s.count = offsets.size();
    if (offsets.empty()) return s;
    std::sort(offsets.begin(), offsets.end(),
              [](double a, double b) { return std::abs(a) < std::abs(b); });
    auto at = [&](double q) {
        const auto i = static_cast<std::size_t>(std::ceil(q * static_cast<double>(s.count))) - 1;
        return offsets[std::min(i, s.count - 1)];
    };
    s.median = at(0.5);
    s.p95 = at(0.95);
    s.worst = offsets.back();
    return s;
}

void print(const char* label, const Summary& s) {
    std::printf(" %s n=%zu median=%+.1f p95=%+.1f worst=%+.1f", label, s.count, s.median * 1e3,
                s.p95 * 1e3, s.worst * 1e3);
}

int run(int argc, char** argv) {
    std::vector<std::string> positional;
    std::string content_dir = LIRIK_CONTENT_DIR;
    cli::CommandLine cli("syncmeter", {"[options] TRACE.jsonl RUN.wav"},
                         "How far from the clock the marks sound in a listening run: TRACE.jsonl "
                         "and RUN.wav\nfrom lyricsim --trace and --listen. Exit status 2 on a "
                         "usage error or a trace it\ncannot read, 3 on a pack it cannot use.");
    cli.text("--content", "DIR", "the content pack (default: the build's)", content_dir);
    cli.operands(positional, {"TRACE.jsonl", "RUN.wav"});
    if (const auto status = cli.parse(argc, argv)) return *status;
    std::string error;
    const auto run = read_trace(positional[0], error);
    if (!run) {
        std::fprintf(stderr, "syncmeter: %s\n", error.c_str());
        return 2;
    }
    const auto heard = read_wav(positional[1]);
    if (!heard) {
        std::fprintf(stderr, "syncmeter: cannot read %s\n", positional[1].c_str());
        return 2;
    }
    const auto loaded = content::load_pack_tables(content_dir);
    if (!loaded.pack) {
        for (const auto& e : loaded.errors)
            std::fprintf(stderr, "syncmeter: %s\n", e.to_string().c_str());
        return 3;
    }
    const std::string_view track = catalogue::slot_info(run->slot).track;
    const auto plans = trackgen::plan_tracks(*loaded.pack);
    const auto plan = std::find_if(plans.begin(), plans.end(),
                                   [&](const trackgen::TrackPlan& p) { return p.name == track; });
    const content::TrackDef* def = loaded.pack->track(track);
    if (plan == plans.end() || !def) {
        std::fprintf(stderr, "syncmeter: no plan for %.*s\n", static_cast<int>(track.size()),
                     track.data());
        return 3;
    }
    const auto bare = trackgen::decode_ogg(def->file);
    if (!bare) {
        std::fprintf(stderr, "syncmeter: cannot decode %s\n", def->file.c_str());
        return 3;
    }
    const auto bare_onsets = trackgen::find_onsets(*bare);
    const auto heard_onsets = trackgen::find_onsets(*heard);
    const double first_replay =
        run->replays.empty() ? 1e18
                             : static_cast<double>(run->replays.front() - 1) / k_frames_per_second;

    std::vector<double> all, unreplayed, replayed;
    std::size_t unheard = 0;
    for (const trackgen::Mark& mark : plan->marks) {
        const auto bias = nearest(bare_onsets, mark.time, k_bare_tolerance);
        const auto due = clock_reaches(*run, mark.time);
        if (!bias || !due) continue;
        const auto offset = nearest(heard_onsets, *due + *bias, k_heard_tolerance);
        if (!offset) {
            ++unheard;
            continue;
        }
        all.push_back(*offset);
        (*due >= first_replay ? replayed : unreplayed).push_back(*offset);
    }
    std::printf("slot %d %.*s: %zu replays, %zu marks not heard;", run->slot,
                static_cast<int>(track.size()), track.data(), run->replays.size(), unheard);
    print("all", summarise(all));
    print("| before the first replay", summarise(unreplayed));
    print("| after", summarise(replayed));
    std::printf("\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        // A trace whose fields are not what lyricsim writes.
        std::fprintf(stderr, "syncmeter: %s\n", e.what());
        return 2;
    }
}
