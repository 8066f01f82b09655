/*
 * Plays an ad service on a frame counter. Loads queue an answer with a due frame, and
 * take_records() hands over those that have fallen due, making the interstitial ready or the
 * banner visible as it does so. Nothing becomes ready unless records are taken and end_frame()
 * keeps the counter moving.
 */
#include "platform/house_ads/house_ads.h"

#include <algorithm>

namespace lirik::house_ads {

namespace {

AdRecord record(std::string type, bool loaded) {
    AdRecord r;
    r.fields.emplace("type", std::move(type));
    r.fields.emplace("loaded", loaded ? 1.0 : 0.0);
    return r;
}

}  // namespace

HouseAds::HouseAds(HouseAdsOptions options) : m_options(options) {}

void HouseAds::init(std::string_view interstitial_unit) {
    m_unit = std::string(interstitial_unit);
}

// A load before the service was initialised has no unit to fill and is answered as failed.
void HouseAds::load_interstitial() {
    const bool loaded = m_options.fill && m_unit.has_value();
    m_pending.push_back(
        {m_frame + m_options.interstitial_load_frames, Answer::interstitial, loaded});
}

// A card that is up hides a newer ready one until it is dismissed.
std::string HouseAds::interstitial_status() {
    if (m_ready && !m_interstitial_up) return "Ready";
    const bool loading = std::any_of(m_pending.begin(), m_pending.end(), [](const Pending& p) {
        return p.answer == Answer::interstitial;
    });
    return loading ? "Loading" : "NotReady";
}

void HouseAds::show_interstitial() {
    if (!m_ready || m_interstitial_up) return;
    // A fill is good for one showing; the next needs another load.
    m_ready = false;
    m_interstitial_up = true;
    hold_fills();
}

// Restarts the gap from the current frame: a fill at 100 with a gap of 5400 blocks fills through
// 5499, and a showing at 200 moves that to 5599.
void HouseAds::hold_fills() {
    m_quiet_until = m_frame + m_options.fill_gap_frames;
}

bool HouseAds::may_fill() const {
    return !m_quiet_until || m_frame >= *m_quiet_until;
}

// A new banner replaces the old one and loads afresh.
void HouseAds::add_banner(std::string_view banner_unit, int format) {
    std::erase_if(m_pending, [](const Pending& p) { return p.answer == Answer::banner; });
    m_banner = Banner{std::string(banner_unit), format, 0, 0, false};
    m_pending.push_back({m_frame + m_options.banner_load_frames, Answer::banner, m_options.fill});
}

void HouseAds::move_banner(double x, double y) {
    if (!m_banner) return;
    m_banner->x = x;
    m_banner->y = y;
}

// A banner still loading is dropped with its answer; with no banner there is nothing to do.
void HouseAds::remove_banner() {
    std::erase_if(m_pending, [](const Pending& p) { return p.answer == Answer::banner; });
    m_banner.reset();
}

// Every answer that has fallen due, in the order it was asked for.
std::vector<AdRecord> HouseAds::take_records() {
    std::vector<AdRecord> due;
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        // Due frames need not follow the queue's order, so the scan passes over waiting answers:
        // an interstitial asked at 0 and due at 60 does not hold up a banner due at 25.
        if (it->due > m_frame) {
            ++it;
            continue;
        }
        if (it->answer == Answer::interstitial) {
            // The gap is judged when the answer falls due, not when it was asked for. Of two loads
            // due together, the first fill makes the second fail unless the gap is 0.
            const bool loaded = it->loaded && may_fill();
            if (loaded) {
                m_ready = true;
                hold_fills();
            }
            due.push_back(record("interstitial_load", loaded));
        } else {
            if (it->loaded && m_banner) m_banner->loaded = true;
            due.push_back(record("banner_load", it->loaded));
        }
        it = m_pending.erase(it);
    }
    return due;
}

// The close button lies inside the message, so it needs its own test.
bool HouseAds::closes_at(double x, double y) const {
    if (!m_interstitial_up) return false;
    return k_close_chip.contains(x, y) || k_close_button.contains(x, y) ||
           !k_card_message.contains(x, y);
}

std::optional<std::string> HouseAds::banner_image() const {
    if (!m_banner || !m_banner->loaded) return std::nullopt;
    return std::string(k_banner_image);
}

Rect HouseAds::banner_rect() const {
    if (!m_banner) return {};
    return {m_banner->x, m_banner->y, k_banner_size.w, k_banner_size.h};
}

}  // namespace lirik::house_ads
