// Packs for tests: a minimal one that needs no content files, and the shipped one.
#pragma once

#include <filesystem>
#include <string>

#include "catalogue/catalogue.h"
#include "content/pack.h"
#include "platform/mixer/track_probe.h"

namespace lirik::testing {

inline constexpr const char* k_dejavu_dir = "/usr/share/fonts/truetype/dejavu";
inline constexpr const char* k_dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Just the two fonts: enough for the app to run with no songs.
inline content::Pack minimal_pack() {
    content::Pack pack;
    const std::filesystem::path fonts = std::filesystem::canonical(k_dejavu_dir);
    pack.fonts.push_back({"font0", k_dejavu, 25, content::Hinting::light, 0, fonts});
    pack.fonts.push_back({"font1", k_dejavu, 20, content::Hinting::light, 0, fonts});
    for (int slot = catalogue::k_first_slot; slot <= catalogue::k_last_slot; ++slot)
        pack.slots[static_cast<std::size_t>(slot)].slot = slot;
    return pack;
}

// What the app and the tools measure tracks with.
inline const content::TrackProbe& vorbis_probe() {
    static const mixer::VorbisTrackProbe probe;
    return probe;
}

// The shipped pack with its generated tracks, loaded once for the whole test run.
inline const content::LoadResult& shipped_pack() {
    static const content::LoadResult result = content::load_pack(LIRIK_CONTENT_DIR, vorbis_probe());
    return result;
}

inline std::string load_errors(const content::LoadResult& result) {
    std::string out;
    for (const content::LoadError& e : result.errors)
        out += e.to_string() + "\n";
    return out;
}

}  // namespace lirik::testing
