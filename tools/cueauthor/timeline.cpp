/*
 * Spreads cue times between anchors and counts syllables by their vowels. lay_out walks from one
 * set anchor to the next and solves each stretch alone, so a change inside one leaves the others
 * as they were. Fixed steps are taken off a stretch first, and the free steps share what remains.
 */
#include "cueauthor/timeline.h"

#include <cctype>
#include <cmath>
#include <stdexcept>

namespace cueauthor {

std::vector<Centis> lay_out(const std::vector<Step>& steps,
                            const std::vector<std::optional<Centis>>& anchors) {
    const std::size_t n = anchors.size();
    if (n == 0 || steps.size() + 1 != n || !anchors.front() || !anchors.back())
        throw std::logic_error("lay_out needs a step between each pair of cues and both ends");
    std::vector<Centis> times(n, 0);
    std::size_t a = 0;
    while (a + 1 < n) {
        std::size_t b = a + 1;
        while (!anchors[b])
            ++b;
        const double span = (*anchors[b] - *anchors[a]) / 100.0;
        double fixed = 0.0;
        double base = 0.0;
        double weight = 0.0;
        for (std::size_t i = a; i < b; ++i) {
            if (steps[i].fixed) {
                fixed += *steps[i].fixed / 100.0;
            } else {
                base += steps[i].base;
                weight += steps[i].weight;
            }
        }
        const double slack = span - fixed - base;
        double t = *anchors[a] / 100.0;
        times[a] = *anchors[a];
        for (std::size_t i = a; i < b; ++i) {
            if (steps[i].fixed) {
                times[i + 1] = times[i] + *steps[i].fixed;
                t = times[i + 1] / 100.0;
                continue;
            }
            double gap = steps[i].base;
            // With anchors 1000 and 2000 and free steps of base 3 and 2, slack is 5 s. Weights 0
            // and 1 give gaps of 3 and 7, so the middle cue is at 1300; without weights both gaps
            // scale by 10/5 and it is at 1600. Negative slack shrinks the gaps by the same
            // scaling.
            if (slack >= 0 && weight > 0) {
                gap += slack * steps[i].weight / weight;
            } else if (base > 0) {
                gap *= (span - fixed) / base;
            }
            t += gap;
            // The running time is rounded, not the single gap, so rounding errors do not add up
            // over free steps.
            times[i + 1] = static_cast<Centis>(std::lround(t * 100.0));
        }
        times[b] = *anchors[b];
        // Counting back from the anchor keeps a fixed last step at its exact length despite the
        // rounding before it.
        if (b > a + 1 && steps[b - 1].fixed) times[b - 1] = times[b] - *steps[b - 1].fixed;
        a = b;
    }
    return times;
}

int syllables(const std::string& text) {
    const auto vowel = [](char c) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u';
    };
    int count = 0;
    char prev = ' ';
    for (const char raw : text) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(raw)));
        if (vowel(c)) {
            // 'pantai' counts 2, as the i directly after a is skipped; 'apa itu' counts 4, as the
            // space parts a from i.
            const bool glide = (c == 'i' || c == 'u') && (prev == 'a' || prev == 'o');
            if (!glide) ++count;
        }
        prev = c;
    }
    return count > 0 ? count : 1;
}

}  // namespace cueauthor
