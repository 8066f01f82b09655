// lyricsoak: drives the headless app with seeded random input (taps, drags, Back and pause keys,
// spawns of every kind over every slot) and checks the state's invariants after every frame.
// Resident memory is sampled as it goes, so a long run shows whether it stays flat.
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "command_line/command_line.h"
#include "content/check.h"
#include "content/load_checked.h"
#include "content/pack.h"
#include "content/text_source.h"
#include "platform/headless/simulator.h"
#include "platform/mixer/track_probe.h"
#include "runtime/input.h"
#include "runtime/layout.h"

namespace {

using namespace lirik;
using namespace lirik::headless;

// The settings of one soak. Without max_growth_mib the growth of memory is still measured and
// printed, but it cannot fail the run.
struct Args {
    std::uint64_t seed = 1;
    long frames = 100'000;
    long report_every = 100'000;
    std::optional<double> max_growth_mib;
    std::string content = LIRIK_CONTENT_DIR;
};

// Far beyond any real run, and a memory figure beyond any machine's.
constexpr long k_max_frames = 1'000'000'000;
constexpr double k_max_mib = 1'048'576;

std::optional<int> parse_args(int argc, char** argv, Args& a) {
    cli::CommandLine cli("lyricsoak", {},
                         "Runs N frames of seeded random input through the headless app and "
                         "checks every frame.\nExit status 1 on a broken invariant (or memory "
                         "growing past M MiB after the warm-up),\n2 on a usage error, 3 on a pack "
                         "that cannot be used.");
    cli.whole("--seed", "N", "the input's and the app's random numbers (default 1)", a.seed, 0,
              std::numeric_limits<std::uint64_t>::max());
    cli.whole("--frames", "N", "frames to run in all (default 100000)", a.frames, 1, k_max_frames);
    cli.text("--content", "DIR", "the content pack (default: the build's)", a.content);
    cli.whole("--report-every", "N", "print a line every N frames (default 100000)", a.report_every,
              1, k_max_frames);
    cli.real("--max-growth-mib", "M", "fail when resident memory grows by more than M MiB",
             a.max_growth_mib, 0, k_max_mib);
    return cli.parse(argc, argv);
}

// The second field of statm is the resident size in pages: 25600 pages of 4096 bytes make 100 MiB.
// If the file cannot be read, resident stays 0 and so does the result.
double resident_mib() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) /
           (1024.0 * 1024.0);
}

// Kinds a spawn may name, with the slots of the per-slot ones.
struct SpawnKind {
    const char* name;
    int first_slot = 0, last_slot = -1;
};

// The order matters: spawn() takes the last three rows as the per-slot kinds and the rest as plain
// ones. A new plain kind goes before song_button; a new per-slot kind goes at the end and needs
// the count in spawn() raised.
constexpr SpawnKind k_spawn_kinds[] = {
    {"back_ground"},
    {"draw_back"},
    {"object72"},
    {"object91"},
    {"ads_interestial"},
    {"ads_baner"},
    {"object99"},
    {"object100"},
    {"lyric_camera"},
    {"object30"},
    {"object29"},
    {"row_placeholder"},
    {"scroll_view"},
    {"object46"},
    {"object1"},
    {"sound_track"},
    {"musik_1"},
    {"panggil"},
    {"pause"},
    {"pasu_ya"},
    {"draw_pause"},
    {"object74"},
    {"kembali_kemenu"},
    {"kembali"},
    {"object76"},
    {"object90"},
    {"song_button", 1, 30},
    {"lyric_sheet", 1, 25},
    {"caption_sheet", 26, 30},
};

// Makes the input for the next frames, knowing which screen is up so that each screen gets a
// fair share: Back on the list ends the app, so it comes rarely there.
class Generator {
  public:
    explicit Generator(std::uint64_t seed) : m_random(seed) {}

    // Walks the frames from `from` to from + count - 1. A frame inside a gesture continues it; a
    // free frame makes one random draw that decides what starts there, mostly nothing. The gesture
    // is kept in members, so one begun near the end of a chunk goes on in the next call. The
    // screen is the one at the time of the call and holds for the whole chunk.
    std::vector<ScriptEvent> next(long from, long count, const std::string& screen) {
        std::vector<ScriptEvent> events;
        for (long f = from; f < from + count; ++f) {
            if (f < m_busy_until) {
                // The last frame of a gesture is kept for the release, so moves stop one frame
                // earlier. A tap has no moves and leaves the frames between press and release
                // empty.
                if (m_drag && f < m_busy_until - 1) {
                    m_x += m_dx;
                    m_y += m_dy;
                    events.push_back(touch(f, ScriptEvent::Type::move));
                } else if (f == m_busy_until - 1) {
                    events.push_back(touch(f, ScriptEvent::Type::release));
                }
                continue;
            }
            const double roll = uniform(0, 1);
            // The limits are running totals. Off the list, a free frame has a 2% chance of a
            // gesture, 0.15% of Back, 0.2% of the pause key, 0.2% of a spawn and 0.03% of a long
            // pause in input. On the list Back shrinks to 0.005%, and the share it gives up goes
            // to the pause key, because that limit stays at 0.0235.
            if (roll < 0.02) {
                tap_or_drag(f, events);
            } else if (roll < 0.02 + (screen == "room_menu" ? 0.00005 : 0.0015)) {
                events.push_back(key(f, k_key_back));
            } else if (roll < 0.0235) {
                events.push_back(key(f, k_key_pause));
            } else if (roll < 0.0255) {
                events.push_back(spawn(f));
            } else if (roll < 0.0258) {
                m_busy_until = f + static_cast<long>(uniform(100, 3000));  // a stretch of listening
                m_drag = false;
                m_idle = true;
            }
        }
        return events;
    }

    const std::deque<std::string>& recent() const { return m_recent; }
    const std::set<int>& spawned_slots() const { return m_spawned_slots; }

  private:
    // Random choices here draw on the one engine, directly or through this method. Adding,
    // removing or reordering a draw changes all the input that follows for a given seed.
    double uniform(double a, double b) {
        return std::uniform_real_distribution<double>(a, b)(m_random);
    }

    // Points mostly on the display, some a little off it.
    double coordinate(double extent) { return std::round(uniform(-0.05, 1.05) * extent * 10) / 10; }

    // Presses at frame f and sets when the gesture ends; next() produces the moves and the
    // release. The release falls on the frame before m_busy_until.
    void tap_or_drag(long f, std::vector<ScriptEvent>& events) {
        m_x = coordinate(k_layout_width);
        m_y = coordinate(k_layout_height);
        m_idle = false;
        events.push_back(touch(f, ScriptEvent::Type::press));
        m_drag = uniform(0, 1) < 0.4;
        if (m_drag) {
            m_dx = uniform(-40, 40);
            m_dy = uniform(-60, 60);
            // The cast cuts the draw to 1 to 39, so the shortest drag is busy until f + 3: press
            // at f, one move at f + 1, release at f + 2. The added 2 guarantees that one move.
            m_busy_until = f + 2 + static_cast<long>(uniform(1, 40));
        } else {
            // Here the draw is cut to 1 to 3, so a tap is released one to three frames after its
            // press and never on the same frame.
            m_busy_until = f + 1 + static_cast<long>(uniform(1, 4));
        }
    }

    // Takes the position from m_x and m_y as they are now, so the caller must move them first. A
    // release therefore lands where the last move ended.
    ScriptEvent touch(long f, ScriptEvent::Type type) {
        ScriptEvent ev;
        ev.frame = f;
        ev.type = type;
        ev.x = m_x;
        ev.y = m_y;
        const char* name = type == ScriptEvent::Type::press  ? "press"
                           : type == ScriptEvent::Type::move ? "move"
                                                             : "release";
        // The line starts with the frame number because main reads it back to choose which lines
        // to report. The same holds for the lines of keys and spawns.
        note(std::to_string(f) + " " + name + " " + std::to_string(m_x) + " " +
             std::to_string(m_y));
        return ev;
    }

    ScriptEvent key(long f, int code) {
        ScriptEvent ev;
        ev.frame = f;
        ev.type = ScriptEvent::Type::key;
        ev.key = code;
        note(std::to_string(f) + " key " + std::to_string(code));
        return ev;
    }

    // Half the spawns are of a per-slot kind, the slots taken in turn so that all thirty come
    // up; the kind is one of those whose range holds the slot.
    ScriptEvent spawn(long f) {
        // Index of the first per-slot row: 29 rows minus 3 gives 26, so plain kinds are drawn from
        // 0 to 25.
        constexpr std::size_t per_slot_from = std::size(k_spawn_kinds) - 3;
        ScriptEvent ev;
        ev.frame = f;
        ev.type = ScriptEvent::Type::spawn;
        if (uniform(0, 1) < 0.5) {
            const int slot = m_next_slot;
            // Runs 1 to 30 and round again: 29 gives 30, and 30 gives 1.
            m_next_slot = m_next_slot % 30 + 1;
            std::vector<const SpawnKind*> fits;
            for (std::size_t k = per_slot_from; k < std::size(k_spawn_kinds); ++k) {
                const SpawnKind& kind = k_spawn_kinds[k];
                if (slot >= kind.first_slot && slot <= kind.last_slot) fits.push_back(&kind);
            }
            const SpawnKind& kind =
                *fits[std::uniform_int_distribution<std::size_t>(0, fits.size() - 1)(m_random)];
            ev.kind = KindName{kind.name, slot};
            // Records what was put in the script. Whether the entity turned up is counted apart,
            // in main's slots_seen.
            m_spawned_slots.insert(slot);
        } else {
            const SpawnKind& kind = k_spawn_kinds[std::uniform_int_distribution<std::size_t>(
                0, per_slot_from - 1)(m_random)];
            ev.kind = KindName{kind.name, std::nullopt};
        }
        // main looks for "<frame> spawn <kind>" at the start of these lines to learn of spawns
        // that play a track, so the wording here and there must agree.
        note(std::to_string(f) + " spawn " + ev.kind.to_string());
        return ev;
    }

    // The input of the last two chunks, for a report.
    void note(std::string line) {
        m_recent.push_back(std::move(line));
        // The cap keeps this record from growing with the run, which would show up in the memory
        // being measured.
        if (m_recent.size() > 200) m_recent.pop_front();
    }

    std::mt19937_64 m_random;
    // The first frame on which new input may start.
    long m_busy_until = 0;
    bool m_drag = false;
    bool m_idle = false;
    double m_x = 0, m_y = 0, m_dx = 0, m_dy = 0;
    std::deque<std::string> m_recent;
    std::set<int> m_spawned_slots;
    int m_next_slot = 1;
};

// The calls each platform call name makes, by the number of its words.
const std::map<std::string, std::set<std::size_t>, std::less<>> k_call_words = {
    {"play", {3}},
    {"stop", {2}},
    {"stop_all", {1}},
    {"pause_all", {1}},
    {"resume_all", {1}},
    {"end_app", {1}},
    {"ad_init", {2}},
    {"ad_load", {1}},
    {"ad_status", {2}},
    {"ad_show", {1}},
    {"ad_banner_add", {3}},
    {"ad_banner_move", {3}},
    {"ad_banner_remove", {1}},
    {"ad_event", {3}},
};

// Returns what is wrong with a call, or an empty string when it is well formed. The test for no
// words comes first because the lookup reads words[0].
std::string call_problem(const std::string& call) {
    std::vector<std::string> words;
    std::istringstream in(call);
    for (std::string w; in >> w;)
        words.push_back(w);
    if (words.empty()) return "an empty call";
    // Looks at the raw text, since splitting into words swallows tabs and line breaks. The cast
    // matters where char is signed: bytes of UTF-8 text above 0x7F would be negative and count as
    // control characters.
    for (const char c : call) {
        if (static_cast<unsigned char>(c) < 0x20) return "a control character in a call";
    }
    const auto it = k_call_words.find(words[0]);
    if (it == k_call_words.end()) return "an unknown call";
    if (!it->second.contains(words.size())) return "a call with the wrong number of arguments";
    for (const std::string& w : words) {
        // Searching inside the word also finds forms such as "-nan", "-inf" and "infinity".
        if (w.find("nan") != std::string::npos || w.find("inf") != std::string::npos) {
            return "a call with a number that is not finite";
        }
    }
    return {};
}

// The invariants, with what they remember from frame to frame within a visit.
class Checker {
  public:
    // Called once after each step. Returns the first broken rule as text, or an empty string when
    // all hold. The marker and readout rules compare with the frame before, so calls must not skip
    // frames or swap simulators unnoticed within a visit. spawned_this_visit lifts the rule of
    // silence on the list.
    std::string check(Simulator& sim, bool spawned_this_visit) {
        const World& w = sim.world();
        const std::string& screen = w.screen_name();
        if (screen != "room2" && screen != "room_menu" && screen != "room3") {
            return "the screen is " + screen + ", not one of the three";
        }
        // A new visit shows as another screen name or as a frame counter that fell, as when a
        // screen is entered again or the app restarts on it. Positions and times start afresh
        // then, so comparing them with the old visit would report false breaks.
        if (screen != m_screen || w.screen_frame() < m_screen_frame) {
            m_screen = screen;
            m_marker.clear();
            m_readout.clear();
        }
        m_screen_frame = w.screen_frame();

        const core::Globals& g = sim.globals();
        for (const double v : {g.waktu, g.jalan, g.gerak, g.panjang, g.interLoading}) {
            if (!std::isfinite(v)) return "a global is not finite";
        }
        for (const double v : g.song_flags) {
            if (!std::isfinite(v)) return "a song flag is not finite";
        }

        const View& v = w.view();
        const Size area = w.area();
        // Room for rounding in sums of doubles, so a view resting exactly on the edge of the area
        // passes.
        constexpr double eps = 1e-6;
        // The finite tests are needed as well as the bounds: comparisons with NaN are false, so a
        // NaN position would slip past them.
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || v.x < -eps || v.y < -eps ||
            v.x + v.w > area.w + eps || v.y + v.h > area.h + eps) {
            return "the view " + std::to_string(v.x) + "," + std::to_string(v.y) + " " +
                   std::to_string(v.w) + "x" + std::to_string(v.h) + " leaves the area " +
                   std::to_string(area.w) + "x" + std::to_string(area.h);
        }

        for (const auto& e : w.entities()) {
            if (!std::isfinite(e->x) || !std::isfinite(e->y)) {
                return "entity " + e->kind() + " stands at a position that is not finite";
            }
            if (e->kind() == "object99") {
                ++m_marker_frames;
                // The first sight of an instance stores its y and has nothing to compare with.
                // After that y may stay or grow, as y runs downwards: 120 followed by 119.5 is
                // reported.
                auto [it, fresh] = m_marker.try_emplace(e->instance_id(), e->y);
                if (!fresh && e->y < it->second - eps) {
                    return "the marker moved up from " + std::to_string(it->second) + " to " +
                           std::to_string(e->y);
                }
                it->second = e->y;
            } else if (e->kind() == "object76") {
                ++m_readout_frames;
                ReadoutVars vars;
                e->write_vars(vars);
                // Compared in whole seconds because the seconds part alone falls at each full
                // minute: 1:59 is 119 and 2:00 is 120.
                const double shown = vars.minute * 60 + vars.seconds;
                auto [it, fresh] = m_readout.try_emplace(e->instance_id(), shown);
                // Going back is a fault only while the clock runs. The stored value is updated in
                // either case, so after a halt the comparison goes on from the last value shown.
                if (!fresh && g.running() && shown < it->second) {
                    return "the readout went back from " + std::to_string(it->second) + " s to " +
                           std::to_string(shown) + " s while running";
                }
                it->second = shown;
            }
        }

        // The list should be silent, apart from the first frame of a visit, which is not tested,
        // and visits where a spawned entity may have started a track.
        if (screen == "room_menu" && w.screen_frame() > 1 && !spawned_this_visit) {
            if (!sim.audio().playing().empty()) {
                return "audio plays on the list: " + sim.audio().playing().front();
            }
            for (const std::string& call : sim.last_calls()) {
                if (call.starts_with("play ")) return "the list started a track: " + call;
            }
        }
        for (const std::string& call : sim.last_calls()) {
            if (auto p = call_problem(call); !p.empty())
                return p.append(": '").append(call).append("'");
        }
        return {};
    }

    // These counts show how much the two rules were exercised: 0 means no such entity was met, so
    // its rule was never put to the test.
    long marker_frames() const { return m_marker_frames; }
    long readout_frames() const { return m_readout_frames; }

  private:
    // Picks two variables out of those an entity writes and ignores the rest. One that is not
    // written stays 0.
    struct ReadoutVars final : VarSink {
        double minute = 0, seconds = 0;
        void var(std::string_view name, double value) override {
            if (name == "minute") minute = value;
            if (name == "seconds") seconds = value;
        }
    };

    std::string m_screen;
    long m_screen_frame = 0;
    std::map<int, double> m_marker;   // y by instance
    std::map<int, double> m_readout;  // seconds shown by instance
    long m_marker_frames = 0;
    long m_readout_frames = 0;
};

}  // namespace

// Runs the app again and again in one process until the frames asked for are used up, booting anew
// whenever a run ends. Each step is followed by bookkeeping, then by the check; the first broken
// rule prints the recent input and calls and exits with 1.
int main(int argc, char** argv) {
    Args args;
    if (const std::optional<int> status = parse_args(argc, argv, args)) return *status;

    const mixer::VorbisTrackProbe probe;
    content::LoadResult loaded = content::load_checked(args.content, probe);
    if (!loaded.pack) {
        std::cerr << content::refusal("lyricsoak", args.content, loaded.errors);
        return 3;
    }

    Generator generator(args.seed);
    SimOptions options;
    // Each run boots with the same app seed. The runs still differ, because the generator is
    // created once and its random sequence goes on.
    options.seed = args.seed;
    std::string error;
    std::unique_ptr<Simulator> sim;
    Checker checker;
    std::map<std::string, long> frames_on;
    std::map<int, long> slots_opened;  // player visits by selected slot
    std::set<int> slots_seen;          // slots of the per-slot entities met
    std::deque<std::pair<long, std::vector<std::string>>> recent_calls;
    long runs = 0;
    long total = 0;
    long chunk_end = 0;
    bool spawned_this_visit = false;
    std::optional<double> warm_rss;
    double max_rss = 0;
    // A tenth of the run, at most 50000 frames: 100000 frames give 10000. Below 10 frames this is
    // 0, which total never equals after its increment, so no baseline is taken and memory is not
    // judged.
    const long warm_up = std::min<long>(args.frames / 10, 50'000);

    while (total < args.frames) {
        if (!sim || sim->ended()) {
            sim = Simulator::create(*loaded.pack, options, error);
            if (!sim) {
                std::cerr << "lyricsoak: " << error << "\n";
                return 3;
            }
            ++runs;
            // The new simulator counts its frames from the start, so the old limit would hold back
            // its first script. total is not reset and spans all runs.
            chunk_end = 0;
        }
        if (sim->frame() >= chunk_end) {
            constexpr long k_chunk = 600;
            // Covers the frames after the current one: at frame 0 the script is for 1 to 600, and
            // at frame 600 for 601 to 1200, so neighbouring chunks neither overlap nor leave a
            // gap.
            sim->set_script(generator.next(sim->frame() + 1, k_chunk, sim->world().screen_name()));
            chunk_end = sim->frame() + k_chunk;
        }
        // A copy, because the step may change the screen and the report names both the old and the
        // new one.
        const std::string before = sim->world().screen_name();
        sim->step();
        ++total;
        const std::string& now = sim->world().screen_name();
        // The start of a visit, with frame 1 standing for the boot. This reset must come before
        // the search for spawns below, or a spawn on the first frame of a visit would be
        // forgotten.
        if (sim->world().last_change() || sim->frame() == 1) {
            spawned_this_visit = false;
            if (now == "room3") {
                for (const int slot : sim->globals().selected_slots())
                    ++slots_opened[slot];
            }
        }
        // A spawned sheet or clock sampler plays its track wherever it is made.
        for (const std::string& recent : generator.recent()) {
            // The generator works up to a chunk ahead, so its lines include spawns still to come;
            // matching the frame number picks out this frame's. The match is anchored at the
            // start, so "5 spawn " does not match "15 spawn ".
            const std::string spawn = std::to_string(sim->frame()) + " spawn ";
            if (recent.starts_with(spawn + "lyric_sheet") ||
                recent.starts_with(spawn + "caption_sheet") ||
                recent.starts_with(spawn + "musik_1"))
                spawned_this_visit = true;
        }
        for (const auto& e : sim->world().entities()) {
            if (e->slot()) slots_seen.insert(*e->slot());
        }
        ++frames_on[sim->world().last_frame_screen()];
        // Only frames that made calls are kept, so thirty entries can reach far back through quiet
        // stretches. It is filled before the check so that the failing frame's own calls appear in
        // the report.
        if (!sim->last_calls().empty()) {
            recent_calls.emplace_back(sim->frame(), sim->last_calls());
            if (recent_calls.size() > 30) recent_calls.pop_front();
        }
        if (const std::string problem = checker.check(*sim, spawned_this_visit); !problem.empty()) {
            std::cerr << "lyricsoak: seed " << args.seed << ", run " << runs << ", frame "
                      << sim->frame() << " on " << now << " (from " << before << "): " << problem
                      << "\ninput of the frames before it:\n";
            for (const std::string& line : generator.recent()) {
                long f = 0;
                std::from_chars(line.data(), line.data() + line.size(), f);
                // Drops input planned for later frames, which had no part in the failure, and
                // input 300 or more frames old.
                if (f <= sim->frame() && f > sim->frame() - 300) std::cerr << "  " << line << "\n";
            }
            std::cerr << "calls of the frames before it:\n";
            for (const auto& [f, calls] : recent_calls) {
                for (const std::string& call : calls)
                    std::cerr << "  " << f << " " << call << "\n";
            }
            return 1;
        }
        if (total == warm_up) warm_rss = resident_mib();
        // Sampled every 1000 frames and on the last one. The last sample means max_rss holds a
        // real figure whenever there is a baseline, even in a short run.
        if (total % 1000 == 0 || total == args.frames) {
            const double rss = resident_mib();
            if (warm_rss) max_rss = std::max(max_rss, rss);
        }
        if (total % args.report_every == 0 || total == args.frames) {
            std::printf("frames %ld: runs %ld, rss %.1f MiB\n", total, runs, resident_mib());
            // Makes the line appear at once when the output goes to a pipe or a log, where it
            // would otherwise wait in the buffer.
            std::fflush(stdout);
        }
    }
    std::printf("seed %llu: %ld frames in %ld runs from boot, every invariant held\n",
                static_cast<unsigned long long>(args.seed), total, runs);
    for (const auto& [screen, frames] : frames_on)
        std::printf("  %-10s %ld frames\n", screen.c_str(), frames);
    std::printf("  player visits by selected slot:");
    for (const auto& [slot, visits] : slots_opened)
        std::printf(" %d:%ld", slot, visits);
    // The first number counts slots put in scripts, the second slots carried by entities present
    // after a step, however those came to be. The loop below names the slots never met.
    std::printf("\n  slots spawned: %zu of 30; met in a per-slot entity after a frame: %zu of 30",
                generator.spawned_slots().size(), slots_seen.size());
    for (int slot = 1; slot <= 30; ++slot) {
        if (!slots_seen.contains(slot)) std::printf(" (not %d)", slot);
    }
    std::printf("\n");
    std::printf("  markers checked on %ld entity frames, readouts on %ld\n",
                checker.marker_frames(), checker.readout_frames());
    if (warm_rss) {
        std::printf(
            "resident memory: %.1f MiB after the warm-up (%ld frames), at most %.1f MiB "
            "after it, growth %.1f MiB\n",
            *warm_rss, warm_up, max_rss, max_rss - *warm_rss);
        // Growth is the highest later sample minus the baseline: 80.0 MiB after the warm-up and at
        // most 83.5 give 3.5, which fails a limit of 3. Growth equal to the limit passes.
        if (args.max_growth_mib && max_rss - *warm_rss > *args.max_growth_mib) {
            std::printf("lyricsoak: resident memory grew by more than %.1f MiB\n",
                        *args.max_growth_mib);
            return 1;
        }
    }
    return 0;
}
