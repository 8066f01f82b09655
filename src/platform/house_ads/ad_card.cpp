#include "platform/house_ads/ad_card.h"

#include <algorithm>

namespace lirik::house_ads {

namespace {

bool closes_card(int key) {
    return key == k_key_back || key == k_key_pause || key == k_key_enter;
}

}  // namespace

bool AdCard::take(InputFrame& input) {
    // Every frame, so the reader knows where the touch now down went down.
    const Touch& touch = m_touch.read(input.touch, input.display, k_layout_size);
    if (!m_ads.covering()) {
        if (m_touch_taken) {
            m_touch_taken = input.touch.held;
            input.touch = TouchFrame{};
        }
        return false;
    }
    // The key that closes the card is spent on it: Space does not also resume the song.
    // std::any_of, not the ranges form: the browser build's standard library has no ranges yet.
    const bool key = std::any_of(input.key_releases.begin(), input.key_releases.end(), closes_card);
    // Read as the world reads it: a touch that went down on a letterbox bar, or left the
    // layout on the way, is no tap on the card.
    const Point at = display_to_layer({touch.raw_x, touch.raw_y}, input.display, k_layout_size);
    const bool tap = touch.released && !touch.left_display && m_ads.closes_at(at.x, at.y);
    if (key || tap) m_ads.dismiss();
    m_touch_taken = input.touch.held;
    return true;
}

}  // namespace lirik::house_ads
