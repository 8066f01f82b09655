/*
 * Steps the headless simulator one app frame at a time and hands out the frames between a first
 * and a last one, with picture and sound. create() checks the options and builds simulator, fonts
 * and painter; after that each next() plans the hand's input, steps the app, looks for the song's
 * start or end, then paints. A phase field carries the hand from the list through drags and a tap
 * to the player. For a film in song seconds, the first and last frames are known only once the
 * song has started, so earlier frames are run but not given out.
 */
#include "lirik_video/film.h"

#include <SDL.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <limits>

#include "catalogue/catalogue.h"
#include "core/screens.h"
#include "platform/fonts/ttf_metrics.h"
#include "platform/headless/simulator.h"
#include "platform/mixer/mixer_audio.h"
#include "platform/sdl/surface_target.h"

namespace lirik::film {

namespace {

// The hand's pace: a look at the list before the first move, a drag of 0.3 s, a short rest
// between drags, and a tap held for 0.1 s.
constexpr long k_settle_frames = 20;
constexpr long k_drag_frames = 9;
constexpr long k_rest_frames = 6;
constexpr long k_tap_frames = 3;
// Once this many drags are spent, plan_gesture() gives up with an error, so a row that stays out
// of view cannot keep the film running.
constexpr int k_max_drags = 12;
// A drag runs between these heights of the 500-pixel-high layout, away from its edges.
constexpr double k_drag_low = 460;
// With 460 at the other end, one drag moves the list by at most 420 layout pixels.
constexpr double k_drag_high = 40;
// Frames from boot the list takes to show at most; a film that never reaches it has failed.
constexpr long k_list_deadline = 60 * k_frames_per_second;

// The first app frame at or after `seconds` into the run (frame 1 stands at 0 s).
long first_frame_at(double seconds) {
    // The small subtraction keeps a product just above a whole number from being rounded up a
    // frame. At 30 frames a second, 0.1 s gives 3 and so frame 4, and 0 s gives frame 1.
    return static_cast<long>(std::ceil(seconds * k_frames_per_second - 1e-6)) + 1;
}

}  // namespace

// The pack is held by reference and must outlive the film; the options are copied.
Film::Film(const content::Pack& pack, const FilmOptions& options)
    : m_pack(pack), m_options(options) {}

// Defined here because the header only declares the simulator, fonts and painter classes, and
// unique_ptr needs them complete to delete them.
Film::~Film() = default;

std::unique_ptr<Film> Film::create(const content::Pack& pack, const FilmOptions& options,
                                   std::string& error) {
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<Film> f(new Film(pack, options));
    if (options.slot != 0) {
        if (options.slot < catalogue::k_first_slot ||
            options.slot > catalogue::k_last_listed_slot) {
            error = "slot " + std::to_string(options.slot) + " is not on the list (1 to " +
                    std::to_string(catalogue::k_last_listed_slot) + ")";
            return nullptr;
        }
        const std::string_view track = catalogue::slot_info(options.slot).track;
        const content::TrackDef* def = pack.track(track);
        // With an error code, a path that cannot be examined counts as a missing track instead of
        // throwing.
        std::error_code ec;
        if (!def || !std::filesystem::is_regular_file(def->file, ec)) {
            error = "the song of slot " + std::to_string(options.slot) + " has no track " +
                    std::string(track) + (def ? " at " + def->file.string() : "") +
                    " (the build makes the tracks: cmake --build --preset release)";
            return nullptr;
        }
        // Used only to estimate the total in expected_frames(); the film itself ends when the
        // player returns to the list or at the chosen end.
        f->m_track_seconds = def->seconds;
    }
    if (options.scale < 1 || options.height < 0 || options.height % 2 != 0) {
        error = "the scale must be at least 1 and the height even";
        return nullptr;
    }

    headless::SimOptions sim;
    // sound() and sample_rate() read through listened(), so the simulator has to listen even when
    // nothing is painted.
    sim.listen = true;
    sim.keep_listened = false;
    // The display has the film's own size, so gesture positions are given in film pixels and
    // plan_gesture() scales to them.
    sim.display = Size{static_cast<double>(f->width()), static_cast<double>(f->height())};
    f->m_sim = headless::Simulator::create(pack, sim, error);
    if (!f->m_sim) return nullptr;
    f->m_fonts = fonts::TtfFonts::open(pack.fonts, error);
    if (!f->m_fonts) return nullptr;
    // Without painting m_target stays null, and pixels(), stride() and missing_image() must not be
    // called.
    if (options.paint) {
        f->m_target = sdl::SurfaceTarget::create(f->width(), f->height(), pack, *f->m_fonts, error);
        if (!f->m_target) return nullptr;
    }

    if (f->films_song_time()) {
        // Known once the song has started (finished_after_step).
        f->m_first = std::numeric_limits<long>::max();
    } else {
        f->m_first = first_frame_at(options.start);
        // The end is exclusive: at 30 frames a second an end of 2 s gives 61 - 1 = 60, so frames 1
        // to 60 make exactly 2 s.
        if (options.end) f->m_last = first_frame_at(*options.end) - 1;
    }
    if (options.slot == 0 && !options.end) {
        // Takes the last element as the latest event, so the script must be in frame order.
        const long last_event = options.script.empty() ? 0 : options.script.back().frame;
        f->m_last = last_event + k_script_tail_frames;
    }
    if (options.slot == 0) f->m_sim->set_script(options.script);
    return f;
}

int Film::height() const {
    return m_options.height > 0 ? m_options.height : k_layout_height * m_options.scale;
}

// The layout's shape at the film's height, to an even width.
int Film::width() const {
    if (m_options.height <= 0) return k_layout_width * m_options.scale;
    const double exact = static_cast<double>(k_layout_width) * height() / k_layout_height;
    // Halving, rounding and doubling gives the nearest even width: a height of 502 on the 850 x
    // 500 layout gives 853.4, halved 426.7, rounded 427, so 854.
    return 2 * static_cast<int>(std::lround(exact / 2));
}

double Film::song_offset() const {
    if (m_song_frame == 0) return 0;
    // Song second 0 is frame m_song_frame + 1, hence the extra 1. A start of 10 s puts m_first 301
    // frames after the song frame, which gives 300 / 30 = 10.
    return static_cast<double>(m_first - m_song_frame - 1) / k_frames_per_second;
}

std::optional<double> Film::fixed_length() const {
    // A song's film has no length to give until its start has set m_first, even when an end was
    // asked for.
    if (m_last == 0 || m_first == std::numeric_limits<long>::max()) return std::nullopt;
    return static_cast<double>(m_last - m_first + 1) / k_frames_per_second;
}

int Film::sample_rate() const {
    return m_sim->listened()->format().rate;
}

video::PixelLayout Film::pixel_layout() const {
    // One 32-bit ARGB word lies in memory as B, G, R, A on a little-endian machine and as A, R, G,
    // B on a big-endian one.
    return std::endian::native == std::endian::little ? video::PixelLayout::bgra32
                                                      : video::PixelLayout::argb32;
}

const std::uint8_t* Film::pixels() const {
    return static_cast<const std::uint8_t*>(m_target->surface()->pixels);
}

int Film::stride() const {
    // Bytes from one row to the next, which may be more than the width times four.
    return m_target->surface()->pitch;
}

const std::vector<float>& Film::sound() const {
    // Holds the latest step only, so it has to be read after each next(); the sound of frames
    // skipped before m_first is not given out.
    return m_sim->listened()->last_frame();
}

long Film::app_frame() const {
    return m_sim->frame();
}

long Film::expected_frames() const {
    if (films_song_time() && m_song_frame == 0) {
        const auto song = static_cast<long>(std::ceil(m_track_seconds * k_frames_per_second));
        const long last = m_options.end ? first_frame_at(*m_options.end) - 1 : song;
        // Counts in song frames while the song's place in the run is unknown: a 200 s track from
        // 10 s gives 6000 - 301 + 1 = 5700. Taking at least m_done keeps the total from falling
        // below the frames already given out.
        return std::max(m_done, last - first_frame_at(m_options.start) + 1);
    }
    long last = m_last;
    if (m_options.slot != 0) {
        const auto song = static_cast<long>(std::ceil(m_track_seconds * k_frames_per_second));
        // Before the song starts, the list and the hand's moves take a few seconds more.
        const long estimate = m_song_frame != 0
                                  ? m_song_frame + song
                                  : std::max(app_frame(), 4L * k_frames_per_second) + song;
        // An end beyond the song's estimated finish does not lengthen the total, as the run stops
        // when the player closes.
        last = last != 0 ? std::min(last, estimate) : estimate;
    }
    return std::max(m_done, last - m_first + 1);
}

bool Film::next(std::string& error) {
    for (;;) {
        if (m_phase == Phase::done) return false;
        if (m_last != 0 && app_frame() >= m_last) return false;
        if (m_sim->ended() || app_frame() >= k_frame_limit) return false;
        // Input is planned for frame app_frame() + 1, so it must be set before the step that runs
        // that frame.
        drive(error);
        if (!error.empty()) return false;
        m_sim->step();
        const bool last = finished_after_step();
        // The finishing frame is still painted and given out below; the next call, or the next
        // turn if it lies before m_first, returns false.
        if (last) m_phase = Phase::done;
        // Compared after finished_after_step(), which may just have lowered m_first from its
        // placeholder to the real first frame.
        if (app_frame() < m_first) continue;
        if (m_options.paint) m_target->paint(m_sim->world().last_drawing());
        ++m_done;
        return true;
    }
}

std::string Film::missing_image() const {
    const auto& failures = m_target->renderer().failures();
    if (failures.empty()) return {};
    return "frame " + std::to_string(app_frame()) + " is drawn without image " +
           failures.front().image + ": " + failures.front().message;
}

bool Film::finished_after_step() {
    const World& w = m_sim->world();
    // The player's set-up starts the song in the frame of the tap's release.
    if ((m_phase == Phase::tapping || m_phase == Phase::playing) && m_song_frame == 0) {
        // The start is read from the calls the simulator logged in this step, and kept from the
        // first match on, so a later play call does not move it.
        const std::string play = "play " + std::string(catalogue::slot_info(m_options.slot).track);
        for (const std::string& call : m_sim->last_calls())
            if (call.starts_with(play)) m_song_frame = app_frame();
        // Song seconds count from the player's first frame, the one after the tap's release.
        if (m_song_frame != 0 && films_song_time()) {
            // A start of 0 gives m_song_frame + 1, the player's first frame.
            m_first = m_song_frame + first_frame_at(m_options.start);
            if (m_options.end) m_last = m_song_frame + first_frame_at(*m_options.end) - 1;
        }
    }
    // True in the step that still drew the player while the latest screen change leads to the
    // list, so the film closes on a player frame.
    return m_options.slot != 0 && m_phase == Phase::playing &&
           w.last_frame_screen() == core::k_player_screen && w.last_change() == core::k_list_screen;
}

void Film::drive(std::string& error) {
    if (m_options.slot == 0) return;
    const World& w = m_sim->world();
    const long next = app_frame() + 1;
    switch (m_phase) {
        case Phase::to_list:
            if (w.last_frame_screen() == core::k_list_screen) {
                m_phase = Phase::on_list;
                // plan_gesture() is not called before this frame.
                m_wait_until = next + k_settle_frames;
            } else if (next > k_list_deadline) {
                error =
                    "the list did not show within " + std::to_string(k_list_deadline) + " frames";
            }
            return;
        case Phase::on_list:
        case Phase::dragging:
            // Each drag is followed by a fresh look at where the row now stands, so the gestures
            // correct themselves instead of following a fixed plan.
            if (next >= m_wait_until) plan_gesture(error);
            return;
        case Phase::tapping:
            if (w.last_change() == core::k_player_screen) {
                // Leaves the hand idle from here on; finished_after_step() watches for the end.
                m_phase = Phase::playing;
            } else if (next > m_wait_until) {
                error =
                    "the tap on row " + std::to_string(m_options.slot) + " did not open its song";
            }
            return;
        case Phase::playing:
        case Phase::done:
            return;
    }
}

// Where the row's touch band stands decides the next move: a tap on it when it shows whole,
// otherwise a drag that brings it towards the middle.
void Film::plan_gesture(std::string& error) {
    const World& w = m_sim->world();
    const Entity* button = nullptr;
    for (const auto& e : w.entities())
        if (e->kind() == "song_button" && e->slot() == m_options.slot) button = e.get();
    const std::string row = "row " + std::to_string(m_options.slot);
    if (!button) {
        error = row + " is not on the list";
        return;
    }
    const View& v = w.view();
    // View units to film pixels, the units script events use.
    const double sx = width() / v.w;
    const double sy = height() / v.h;
    const double top = button->y + button->area.y;
    const double bottom = top + button->area.h;
    const long next = app_frame() + 1;
    std::vector<headless::ScriptEvent> events;
    auto add = [&](long frame, headless::ScriptEvent::Type type, double x, double y) {
        headless::ScriptEvent ev;
        ev.frame = frame;
        ev.type = type;
        ev.x = x;
        ev.y = y;
        events.push_back(ev);
    };
    using Type = headless::ScriptEvent::Type;
    const double x = (button->x + button->area.x + button->area.w / 2 - v.x) * sx;

    // The whole band must show; a row cut by the edge is dragged further first.
    if (top >= v.y && bottom <= v.y + v.h) {
        const double y = ((top + bottom) / 2 - v.y) * sy;
        add(next, Type::press, x, y);
        add(next + k_tap_frames, Type::release, x, y);
        m_phase = Phase::tapping;
        // The release comes 3 frames after the press, and the player has 3 more to open before
        // drive() reports a failure.
        m_wait_until = next + k_tap_frames + k_tap_frames;
        m_sim->set_script(std::move(events));
        return;
    }
    // A view that moved less than half a unit in the last drag has reached the end of the list,
    // and more drags would not help.
    if (m_drags >= k_max_drags || (m_drags > 0 && std::abs(v.y - m_view_before_drag) < 0.5)) {
        error = "cannot drag " + row + " into view";
        return;
    }
    // Moving the finger up moves the view down the list by as much.
    const double want = ((top + bottom) / 2 - (v.y + v.h / 2)) * sy;
    const double scale = static_cast<double>(height()) / k_layout_height;
    const double reach = (k_drag_low - k_drag_high) * scale;
    // At scale 1, a row 900 pixels below the middle is dragged by 420, from 460 to 40, leaving 480
    // for later drags.
    const double travel = std::min(std::abs(want), reach);
    const double from = want > 0 ? k_drag_low * scale : k_drag_high * scale;
    const double to = want > 0 ? from - travel : from + travel;
    add(next, Type::press, x, from);
    // Eight moves divide the path evenly and the release makes the ninth step, at the end point.
    for (long i = 1; i < k_drag_frames; ++i)
        add(next + i, Type::move, x,
            from + (to - from) * static_cast<double>(i) / static_cast<double>(k_drag_frames));
    add(next + k_drag_frames, Type::release, x, to);
    m_phase = Phase::dragging;
    m_view_before_drag = v.y;
    ++m_drags;
    // The next look comes 15 frames after the press, once the drag and its rest are over.
    m_wait_until = next + k_drag_frames + k_rest_frames;
    m_sim->set_script(std::move(events));
}

}  // namespace lirik::film
