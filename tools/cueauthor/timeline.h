// Lays cue times out between fixed anchors: each step from one cue to the next has a sung base
// length, instrumental slack goes where a stanza ends, and a few steps have a length fixed by hand.
#pragma once

#include "cueauthor/song_source.h"

#include <optional>
#include <string>
#include <vector>

namespace cueauthor {

struct Step {
    double base = 0.0;    // seconds the cue's words take to sing, breath included
    double weight = 0.0;  // share of the segment's slack (stanza ends), 0 for none
    std::optional<Centis> fixed;
};

// `steps` has one entry fewer than `anchors`; the first and last anchors must be set.
std::vector<Centis> lay_out(const std::vector<Step>& steps,
                            const std::vector<std::optional<Centis>>& anchors);

// Indonesian syllables, near enough for timing: one per vowel, diphthongs ai/au/oi as one.
int syllables(const std::string& text);

}  // namespace cueauthor
