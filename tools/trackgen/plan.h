// What one generated track must hold: its length and the marks a listener hears at the cues.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "content/pack.h"

namespace lirik::trackgen {

// The sound of a mark follows the pointer that the track's slot shows.
enum class MarkKind {
    bell,   // the line marker steps to the next line
    pluck,  // the word cursor jumps to the next word
    chime,  // a caption comes on
};

struct Mark {
    double time = 0.0;  // seconds from the start of the track
    MarkKind kind = MarkKind::bell;
    bool row_start = false;  // first word of a new cursor row: the melody starts a phrase
};

struct TrackPlan {
    std::string name;            // sound10, ...
    std::filesystem::path file;  // bare file name inside the tracks folder
    std::vector<Mark> marks;     // ascending by time
    double seconds = 0.0;        // whole length, ending included
    std::uint64_t seed = 0;      // picks key, tempo and timbre
};

// Seconds of music after the latest time any table of the track reaches.
inline constexpr double k_ending_seconds = 4.5;

// The length of a track whose slots have no tables.
inline constexpr double k_shortest_seconds = 10.0;

// One plan per track the pack lists, marked for the catalogue slots that play it. A track
// shared by a listed and a dormant slot is marked for the listed one and lasts long enough
// for both.
std::vector<TrackPlan> plan_tracks(const content::Pack& pack);

// Tracks the catalogue plays that the pack does not list: they get no file.
std::vector<std::string> unlisted_tracks(const content::Pack& pack);

// A stable seed from the track's name, so each song keeps its own sound across runs.
std::uint64_t seed_for(std::string_view name);

}  // namespace lirik::trackgen
