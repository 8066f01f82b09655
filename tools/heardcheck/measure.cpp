// Matches a recording against the bare track: every 20 ms of the recording is found in the track
// to the sample (normalised correlation, searched near where the last window was found, or near
// the clock after a jump), so each window tells which part of the track was heard when. The
// clock comes from the trace: frame n shows its `waktu` from the moment it was due, and runs on
// linearly to the next running frame. The offset is the clock minus the track's place: how far
// behind the clock the sound is (negative: ahead).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "catalogue/catalogue.h"
#include "content/pack.h"
#include "heardcheck.h"
#include "trackgen/listen.h"

namespace lirik::heardcheck {

namespace {

constexpr int k_window = 1024;
constexpr double k_hop_seconds = 0.02;
constexpr double k_wide_seconds = 0.8;  // a wide search looks this far either side of the clock
constexpr double k_accept = 0.995;

struct Frame {
    long n = 0;
    double due = 0;
    double waktu = 0;
    bool running = false;
    bool player = false;
    bool play = false;
    std::string note;
};

struct Recording {
    std::vector<float> samples;
    int rate = 0;
    double start = 0;  // when sample 0 was heard, on the trace's clock
    // Or, for a recorder's reads, the same taken every few seconds (the server's latency for
    // the recording may move): (recording seconds, start) pairs, interpolated between.
    std::vector<std::pair<double, double>> starts;

    double heard(std::int64_t sample) const {
        const double at = static_cast<double>(sample) / rate;
        if (starts.empty()) return start + at;
        auto it = std::lower_bound(starts.begin(), starts.end(), std::pair{at, -1e300});
        if (it == starts.begin()) return it->second + at;
        if (it == starts.end()) return starts.back().second + at;
        const auto& [t1, s1] = *it;
        const auto& [t0, s0] = *(it - 1);
        return s0 + (s1 - s0) * (at - t0) / (t1 - t0) + at;
    }
};

std::vector<Frame> read_trace(const std::string& path, int& slot) {
    std::ifstream in(path);
    std::vector<Frame> out;
    std::string line;
    while (std::getline(in, line)) {
        const auto j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_discarded()) continue;
        Frame f;
        f.n = j["frame"].get<long>();
        // lyricsim's frame n mixed its output from (n - 1) / 30 s on.
        f.due = j.contains("due") ? j["due"].get<double>() : static_cast<double>(f.n - 1) / 30.0;
        f.waktu = j["globals"]["waktu"].get<double>();
        f.running = j["globals"]["jalan"].get<double>() < 0.5;
        f.player = j.value("screen", "") == "room3";
        // lyricsim's trace names the replays; the app's log gives the player's frame, and the
        // resynchroniser replays in its frame 200 and every 400 after, when running.
        if (j.contains("calls")) {
            for (const auto& c : j["calls"])
                if (c.get<std::string>().rfind("play", 0) == 0) f.play = true;
        } else {
            const long sf = j.value("screen_frame", 0L);
            f.play = f.running && sf >= 200 && (sf - 200) % 400 == 0;
        }
        f.note = j.value("note", "");
        if (f.player && slot == 0 && !j["flags"].empty()) slot = j["flags"][0].get<int>();
        out.push_back(f);
    }
    return out;
}

std::optional<Recording> read_wav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> b((std::istreambuf_iterator<char>(in)), {});
    if (b.size() < 44 || std::string(b.data(), 4) != "RIFF") return std::nullopt;
    auto u32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | static_cast<std::uint8_t>(b[at + static_cast<std::size_t>(i)]);
        return v;
    };
    Recording r;
    r.rate = static_cast<int>(u32(24));
    for (std::size_t at = 44; at + 1 < b.size(); at += 2) {
        const auto v = static_cast<std::int16_t>(static_cast<std::uint16_t>(
            static_cast<std::uint8_t>(b[at]) | (static_cast<std::uint8_t>(b[at + 1]) << 8)));
        r.samples.push_back(static_cast<float>(v) / 32767.0F);
    }
    return r;
}

// Raw 16-bit frames of `channels`, placed by the recorder's reads: each read's last frame was
// played the server's latency before the read came.
std::optional<Recording> read_raw(const std::string& path, const std::string& times, int rate,
                                  int channels) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> b((std::istreambuf_iterator<char>(in)), {});
    if (b.empty()) return std::nullopt;
    Recording r;
    r.rate = rate;
    const std::size_t frame_bytes = 2 * static_cast<std::size_t>(channels);
    for (std::size_t at = 0; at + frame_bytes <= b.size(); at += frame_bytes) {
        float sum = 0;
        for (int c = 0; c < channels; ++c) {
            const std::size_t p = at + 2 * static_cast<std::size_t>(c);
            const auto v = static_cast<std::int16_t>(static_cast<std::uint16_t>(
                static_cast<std::uint8_t>(b[p]) | (static_cast<std::uint8_t>(b[p + 1]) << 8)));
            sum += static_cast<float>(v) / 32767.0F;
        }
        r.samples.push_back(sum / static_cast<float>(channels));
    }
    std::ifstream t(times);
    long long ns = 0, bytes = 0, latency_us = 0;
    // Each read places sample 0; the median of the reads of every two seconds is that stretch's.
    constexpr double k_stretch = 2.0;
    std::vector<double> bucket, spread;
    double bucket_from = 1.0;
    auto close_bucket = [&](double until) {
        if (bucket.empty()) return;
        std::sort(bucket.begin(), bucket.end());
        const double mid = bucket[bucket.size() / 2];
        r.starts.emplace_back((bucket_from + until) / 2, mid);
        for (double v : bucket)
            spread.push_back(v - mid);
        bucket.clear();
    };
    while (t >> ns >> bytes >> latency_us) {
        const long long whole_frames = bytes / static_cast<long long>(frame_bytes);
        const double end = static_cast<double>(whole_frames) / rate;
        // The first second may bring what the server held before the recorder came.
        if (end < 1.0) continue;
        if (end >= bucket_from + k_stretch) {
            close_bucket(end);
            bucket_from = end;
        }
        bucket.push_back(static_cast<double>(ns) * 1e-9 - static_cast<double>(latency_us) * 1e-6 -
                         end);
    }
    close_bucket(bucket_from + k_stretch);
    if (r.starts.empty()) return std::nullopt;
    std::sort(spread.begin(), spread.end());
    double drift = 0;
    for (const auto& [at, st] : r.starts)
        drift = std::max(drift, std::abs(st - r.starts.front().second));
    std::fprintf(stderr,
                 "recorder: %zu reads within %.1f ms of their stretch's (p5 to p95); the "
                 "stretches move %.1f ms at most\n",
                 spread.size(),
                 (spread[spread.size() * 95 / 100] - spread[spread.size() * 5 / 100]) * 1e3,
                 drift * 1e3);
    r.start = r.starts.front().second;
    return r;
}

double correlation(const float* a, const float* b, double energy_a) {
    double ab = 0, bb = 0;
    for (int i = 0; i < k_window; ++i) {
        ab += static_cast<double>(a[i]) * b[i];
        bb += static_cast<double>(b[i]) * b[i];
    }
    if (bb <= 0 || energy_a <= 0) return 0;
    return ab / std::sqrt(energy_a * bb);
}

struct Match {
    double heard = 0;  // when, on the trace's clock
    double place = 0;  // where in the track, seconds
    double offset = 0;
};

struct Clock {
    const std::vector<Frame>& frames;
    // The clock at moment t, when frames around it run on the player; none otherwise.
    std::optional<double> at(double t) const {
        auto it = std::upper_bound(frames.begin(), frames.end(), t,
                                   [](double v, const Frame& f) { return v < f.due; });
        if (it == frames.begin() || it == frames.end()) return std::nullopt;
        const Frame& b = *it;
        const Frame& a = *(it - 1);
        if (!a.player || !b.player || !a.running || !b.running) return std::nullopt;
        if (b.due - a.due > 0.1 || b.waktu <= a.waktu) return std::nullopt;
        return a.waktu + (t - a.due) / (b.due - a.due) * (b.waktu - a.waktu);
    }
};

std::vector<Match> match(const Recording& rec, const std::vector<float>& track,
                         const Clock& clock) {
    std::vector<Match> out;
    const auto hop = static_cast<std::int64_t>(k_hop_seconds * rec.rate);
    const auto wide = static_cast<std::int64_t>(k_wide_seconds * rec.rate);
    std::int64_t last_j = -1, last_q = -1;  // -1: no window to go on from
    const auto track_end = static_cast<std::int64_t>(track.size()) - k_window;
    for (std::int64_t j = 0; j + k_window <= static_cast<std::int64_t>(rec.samples.size());
         j += hop) {
        const double heard = rec.heard(j);
        const auto c = clock.at(heard);
        const float* a = rec.samples.data() + j;
        double ea = 0;
        for (int i = 0; i < k_window; ++i)
            ea += static_cast<double>(a[i]) * a[i];
        if (ea / k_window < 1e-7) {
            last_q = -1;
            continue;
        }
        auto search = [&](std::int64_t from, std::int64_t to) {
            from = std::max<std::int64_t>(0, from);
            to = std::min(track_end, to);
            double best = -1;
            std::int64_t at = -1;
            for (std::int64_t q = from; q <= to; ++q) {
                const double r = correlation(a, track.data() + q, ea);
                if (r > best) {
                    best = r;
                    at = q;
                }
            }
            return std::pair{best, at};
        };
        // The sound goes on from where it was (through a stall too, while no frame shows the
        // clock); after a cut it is looked for near the clock.
        std::pair<double, std::int64_t> found{-1, -1};
        if (last_q >= 0) {
            const std::int64_t guess = last_q + (j - last_j);
            found = search(guess - 3, guess + 3);
        }
        if (found.first < k_accept && c) {
            const auto centre = static_cast<std::int64_t>(*c * rec.rate);
            found = search(centre - wide, centre + wide);
        }
        if (found.first < k_accept) {
            last_q = -1;
            continue;
        }
        last_j = j;
        last_q = found.second;
        if (!c) continue;
        const double place = static_cast<double>(found.second) / rec.rate;
        out.push_back({heard, place, *c - place});
    }
    return out;
}

struct Summary {
    std::size_t n = 0;
    double median = 0, p95 = 0, worst = 0;
};

Summary summarise(std::vector<double> v) {
    Summary s;
    s.n = v.size();
    if (v.empty()) return s;
    std::sort(v.begin(), v.end(), [](double a, double b) { return std::abs(a) < std::abs(b); });
    auto at = [&](double q) {
        const auto i = static_cast<std::size_t>(std::ceil(q * static_cast<double>(s.n))) - 1;
        return v[std::min(i, s.n - 1)];
    };
    s.median = at(0.5);
    s.p95 = at(0.95);
    s.worst = v.back();
    return s;
}

double median_of(std::vector<double> v) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int measure(const Options& o) {
    const std::vector<std::string> args{"measure", o.files[0], o.files[1]};
    const std::string& times = o.times;
    const std::string& content_dir = o.content;
    const int channels = o.channels;
    int slot = 0;
    const std::vector<Frame> frames = read_trace(args[1], slot);
    if (frames.empty() || slot == 0) {
        std::fprintf(stderr, "heardcheck: %s: no player visit\n", args[1].c_str());
        return 2;
    }
    const auto loaded = content::load_pack_tables(content_dir);
    if (!loaded.pack) return 3;
    const std::string_view track = catalogue::slot_info(slot).track;
    const content::TrackDef* def = loaded.pack->track(track);
    const auto bare = def ? trackgen::decode_ogg(def->file) : std::nullopt;
    if (!bare) return 3;
    const auto rec =
        times.empty() ? read_wav(args[2]) : read_raw(args[2], times, bare->sample_rate, channels);
    if (!rec || rec->rate != bare->sample_rate) {
        std::fprintf(stderr, "heardcheck: cannot read %s at the track's rate\n", args[2].c_str());
        return 2;
    }
    const Clock clock{frames};
    const std::vector<Match> matches = match(*rec, bare->samples, clock);
    if (!o.windows.empty()) {
        std::ofstream w(o.windows);
        for (const Match& m : matches)
            w << m.heard - frames.front().due << ' ' << m.place << ' ' << m.offset << '\n';
    }

    // Events: replays, resumes (a pause ends), holds and stalls (the app's notes).
    struct Ev {
        double at;
        double before_from;
        std::string kind;
    };
    std::vector<Ev> events;
    double paused_from = -1;  // -1: not paused
    bool first_player = true;
    for (std::size_t i = 1; i < frames.size(); ++i) {
        const Frame& f = frames[i];
        const Frame& p = frames[i - 1];
        if (!f.player) continue;
        if (first_player) {
            first_player = false;
            continue;
        }
        if (f.play) events.push_back({f.due, f.due, "replay"});
        // No frame for a while: the loop stalled (the app's note says so) or the app was held.
        if (f.due - p.due > 0.15)
            events.push_back({f.due, p.due, f.note == "stall" ? "stall" : "hold"});
        if (!f.running && p.running) paused_from = f.due;
        if (f.running && !p.running && paused_from >= 0) {
            events.push_back({f.due, paused_from, "pause"});
            paused_from = -1;
        }
    }
    auto window = [&](double from, double to) {
        std::vector<double> v;
        for (const Match& m : matches)
            if (m.heard >= from && m.heard < to) v.push_back(m.offset);
        return median_of(v);
    };
    std::printf("slot %d %.*s: %zu windows matched\n", slot, static_cast<int>(track.size()),
                track.data(), matches.size());
    // Before an event: the second and a half up to it; after: from 0.3 s on (what was mixed
    // before it has been heard) to 1.8 s, or to the next event if that comes sooner.
    std::sort(events.begin(), events.end(), [](const Ev& a, const Ev& b) { return a.at < b.at; });
    for (std::size_t i = 0; i < events.size(); ++i) {
        const Ev& e = events[i];
        const double next = i + 1 < events.size() ? events[i + 1].before_from : 1e300;
        const double before = window(e.before_from - 1.5, e.before_from - 0.02);
        const double after = window(e.at + 0.3, std::min(e.at + 1.8, next));
        std::printf("  %-7s at %7.2f s: %+7.1f ms -> %+7.1f ms, moves %+6.1f ms\n", e.kind.c_str(),
                    e.at - frames.front().due, before * 1e3, after * 1e3, (after - before) * 1e3);
    }
    std::vector<double> all;
    all.reserve(matches.size());
    for (const Match& m : matches)
        all.push_back(m.offset);
    const Summary s = summarise(all);
    std::printf("  heard behind the clock: median %+.1f ms, p95 %+.1f ms, worst %+.1f ms (%zu)\n",
                s.median * 1e3, s.p95 * 1e3, s.worst * 1e3, s.n);
    return 0;
}

}  // namespace lirik::heardcheck
