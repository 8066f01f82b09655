// A player screen run on the simulator, counted in the player's own frames from 1, with input
// given at those frames; and a small pack that is enough for it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "content/pack.h"
#include "packs.h"
#include "platform/headless/simulator.h"
#include "runtime/input.h"

namespace lirik::testing {

inline constexpr double k_factor = 0.01667;
inline constexpr double k_long_song = 600;  // seconds: outlasts every test

// The clock in the n-th frame of the player after `running` earlier running frames.
inline double clock_after(long running) {
    return 2.0 * static_cast<double>(running) * k_factor;
}

// Where the tap button stands in these tests, well away from the on-screen key.
inline constexpr double k_button_x = 100, k_button_y = 200, k_button_size = 100;

// Two short lines for every listed slot; the catalogue's tracks with a length each.
inline content::Pack player_pack(double track_seconds = k_long_song) {
    content::Pack pack = minimal_pack();
    for (int slot = 1; slot <= catalogue::k_last_listed_slot; ++slot)
        pack.slots[static_cast<std::size_t>(slot)].lyrics =
            "Slot " + std::to_string(slot) + " first line\r\nand its second line";
    for (const catalogue::SlotInfo& info : catalogue::k_catalogue)
        if (!pack.track(info.track))
            pack.tracks.push_back({std::string(info.track), "", track_seconds});
    pack.images.push_back(
        {"sprite3", "", 2, static_cast<int>(k_button_size), static_cast<int>(k_button_size), 0, 0});
    pack.images.push_back({"sprite5", "", 2, 80, 80, 0, 0});
    return pack;
}

class PlayerRun {
  public:
    explicit PlayerRun(int slot, headless::SimOptions options = {},
                       content::Pack pack = player_pack())
        : m_pack(std::move(pack)) {
        std::string error;
        m_sim = headless::Simulator::create(m_pack, options, error);
        if (!m_sim) {
            ADD_FAILURE() << error;
            return;
        }
        m_sim->step();  // boot: the list follows
        m_sim->open_player(slot);
        m_base = m_sim->frame();
    }
    // The simulator holds on to the pack.
    PlayerRun(const PlayerRun&) = delete;
    PlayerRun& operator=(const PlayerRun&) = delete;

    headless::Simulator& sim() { return *m_sim; }
    core::Globals& globals() { return m_sim->globals(); }
    const World& world() const { return m_sim->world(); }

    // The player frame that ran last (0 before the first).
    long frame() const { return m_sim->frame() - m_base; }
    bool on_player() const { return m_sim->world().screen_name() == "room3"; }

    // Key releases at player frames.
    void key(long at, int code) {
        headless::ScriptEvent ev;
        ev.frame = at + m_base;
        ev.type = headless::ScriptEvent::Type::key;
        ev.key = code;
        add(ev);
    }
    void pause_key(long at) { key(at, k_key_pause); }
    void back(long at) { key(at, k_key_back); }

    // Touch 0 goes down in `press_at` and lifts in `release_at`, at a display point.
    void touch(long press_at, long release_at, double x, double y) {
        headless::ScriptEvent press;
        press.frame = press_at + m_base;
        press.type = headless::ScriptEvent::Type::press;
        press.x = x;
        press.y = y;
        add(press);
        headless::ScriptEvent release = press;
        release.frame = release_at + m_base;
        release.type = headless::ScriptEvent::Type::release;
        add(release);
    }
    // A tap on the on-screen pause key that lifts in `at`.
    void tap_key(long at) { touch(at - 1, at, 800, 450); }

    // The tap button stands in none of the player's placements; tests put it on the screen.
    void add_tap_button() {
        Entity* button = m_sim->world().spawn(KindName{"pasu_ya", std::nullopt});
        ASSERT_NE(button, nullptr);
        button->x = k_button_x;
        button->y = k_button_y;
    }
    // A tap on the button that lifts in `at`; the view stays at the top in these tests.
    void tap_button(long at) {
        touch(at - 1, at, k_button_x + k_button_size / 2, k_button_y + k_button_size / 2);
    }

    // Runs up to and including player frame n.
    void run_to(long n) {
        while (frame() < n && !m_sim->ended())
            m_sim->step();
    }
    void step() { m_sim->step(); }

    const std::vector<std::string>& calls() const { return m_sim->last_calls(); }
    bool called(const std::string& call) const {
        return std::find(calls().begin(), calls().end(), call) != calls().end();
    }
    long count_calls_starting(const std::string& prefix) const {
        return std::count_if(calls().begin(), calls().end(),
                             [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
    }

    // The own variables of the first entity of a kind, as the trace shows them.
    nlohmann::json vars_of(const std::string& kind) const {
        const nlohmann::json trace = m_sim->trace_frame();
        for (const auto& e : trace["entities"])
            if (e["kind"] == kind) return e.value("vars", nlohmann::json::object());
        return nullptr;
    }
    bool has(const std::string& kind) const {
        const auto& es = m_sim->world().entities();
        return std::any_of(es.begin(), es.end(), [&](const auto& e) { return e->kind() == kind; });
    }

  private:
    void add(const headless::ScriptEvent& ev) {
        m_events.push_back(ev);
        std::stable_sort(m_events.begin(), m_events.end(),
                         [](const auto& a, const auto& b) { return a.frame < b.frame; });
        m_sim->set_script(m_events);
    }

    content::Pack m_pack;
    std::unique_ptr<headless::Simulator> m_sim;
    long m_base = 0;
    std::vector<headless::ScriptEvent> m_events;
};

// "play TRACK START" as the audio logs it.
inline std::string play_call(std::string_view track, double start) {
    char text[96];
    std::snprintf(text, sizeof text, "play %.*s %.4f", static_cast<int>(track.size()), track.data(),
                  start);
    return text;
}

}  // namespace lirik::testing
