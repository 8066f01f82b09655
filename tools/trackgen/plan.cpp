#include "trackgen/plan.h"

#include <algorithm>
#include <optional>
#include <set>

#include "catalogue/catalogue.h"

namespace lirik::trackgen {

namespace {

// The latest time that any table of the slot reaches: a track must outlast all of them.
double last_time(const content::SlotContent& slot) {
    double last = 0.0;
    if (slot.line_cues) {
        for (const double t : *slot.line_cues)
            last = std::max(last, t);
    }
    if (slot.whole_seconds) {
        for (const auto& entry : *slot.whole_seconds) {
            last = std::max(last, static_cast<double>(entry.second));
        }
    }
    if (slot.word_cues) {
        for (const auto& cue : *slot.word_cues)
            last = std::max(last, cue.time);
    }
    if (slot.page_steps) {
        for (const int second : *slot.page_steps)
            last = std::max(last, static_cast<double>(second));
    }
    if (slot.captions) {
        for (const auto& caption : *slot.captions) {
            for (const auto& window : caption.windows)
                last = std::max(last, window.upper);
        }
    }
    return last;
}

// Marks for the pointer the slot shows: line cues, else word cues, else caption starts.
std::vector<Mark> marks_of(const content::SlotContent& slot) {
    std::vector<Mark> marks;
    if (slot.line_cues) {
        for (const double t : *slot.line_cues)
            marks.push_back({t, MarkKind::bell, false});
    } else if (slot.word_cues) {
        std::optional<int> row_y;
        for (const auto& cue : *slot.word_cues) {
            const bool new_row = !row_y || cue.y != *row_y;
            row_y = cue.y;
            marks.push_back({cue.time, MarkKind::pluck, new_row});
        }
    } else if (slot.captions) {
        for (const auto& caption : *slot.captions) {
            for (const auto& window : caption.windows) {
                marks.push_back({window.lower, MarkKind::chime, false});
            }
        }
    }
    // Slot 1's first word cue is listed out of time order; the sound follows the clock.
    std::stable_sort(marks.begin(), marks.end(),
                     [](const Mark& a, const Mark& b) { return a.time < b.time; });
    return marks;
}

}  // namespace

std::uint64_t seed_for(std::string_view name) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : name) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

std::vector<TrackPlan> plan_tracks(const content::Pack& pack) {
    std::vector<TrackPlan> plans;
    std::set<std::filesystem::path> files;
    for (const auto& def : pack.tracks) {
        // Two names for one file would have two writers of it.
        if (!files.insert(def.file.filename()).second) continue;
        TrackPlan plan;
        plan.name = def.name;
        plan.file = def.file.filename();
        plan.seed = seed_for(def.name);
        // A slot with no tables yet still gets a short track so the player has something to play.
        plan.seconds = k_shortest_seconds;
        bool marked_by_listed = false;
        for (const auto& info : catalogue::k_catalogue) {
            if (info.track != def.name) continue;
            const auto& slot = pack.slot(info.slot);
            plan.seconds = std::max(plan.seconds, last_time(slot) + k_ending_seconds);
            if (marked_by_listed) continue;
            auto marks = marks_of(slot);
            if (marks.empty()) continue;
            plan.marks = std::move(marks);
            marked_by_listed = info.listed();
        }
        plans.push_back(std::move(plan));
    }
    return plans;
}

std::vector<std::string> unlisted_tracks(const content::Pack& pack) {
    std::set<std::string, std::less<>> missing;
    for (const auto& info : catalogue::k_catalogue) {
        if (pack.track(info.track) == nullptr) missing.emplace(info.track);
    }
    return {missing.begin(), missing.end()};
}

}  // namespace lirik::trackgen
