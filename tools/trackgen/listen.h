// Listens to a generated track: finds where its marks start and compares them with the plan.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "trackgen/plan.h"

namespace lirik::trackgen {

struct Decoded {
    std::vector<float> samples;  // mono
    int sample_rate = 0;
};

std::optional<Decoded> decode_ogg(const std::filesystem::path& file);

// Times in seconds where a sharp, bright sound begins over the bed.
std::vector<double> find_onsets(const Decoded& audio);

struct Agreement {
    int heard = 0;              // marks with an onset within the tolerance
    int missed = 0;             // marks with none
    int extra = 0;              // onsets near no mark
    double worst_offset = 0.0;  // seconds, over the heard marks
    std::vector<double> missed_times;
};

Agreement compare(std::span<const Mark> marks, std::span<const double> onsets, double tolerance);

}  // namespace lirik::trackgen
