// The values shared by all entities and screens: the playback clock, the pause state, the
// whole-second counter, the debug value and one selection flag per slot; and the advertising
// state that lives as long.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "runtime/value.h"

namespace lirik::core {

struct Globals {
    double waktu = 0;                                             // playback clock, seconds
    double jalan = 0;                                             // 0 running, 1 paused
    double gerak = 0;                                             // whole seconds played
    double panjang = 0;                                           // a debug value that stays 0
    std::array<double, catalogue::k_last_slot + 1> song_flags{};  // index 1..30; 0 unused

    double interLoading = 0;  // 1 while an interstitial load is unanswered
    std::string banner_id2;

    double& flag(int slot) { return song_flags.at(static_cast<std::size_t>(slot)); }
    double flag(int slot) const { return song_flags.at(static_cast<std::size_t>(slot)); }
    bool selected(int slot) const { return eq(flag(slot), 1); }
    bool running() const { return eq(jalan, 0); }
    bool paused() const { return eq(jalan, 1); }
    // The slots whose flag is 1, ascending.
    std::vector<int> selected_slots() const;
};

}  // namespace lirik::core
