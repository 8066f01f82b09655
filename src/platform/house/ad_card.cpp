/*
 * While a house ad covers the app, claims each frame's input and dismisses the ad on back or a
 * release on its close button.
 */
#include "platform/house/ad_card.h"

#include <algorithm>

namespace lirik::house {

bool AdCard::take(const InputFrame& input) {
    if (!m_ads.covering()) return false;
    const Point at = display_to_layer({input.touch.x, input.touch.y}, input.display,
                                      {HouseAds::k_layout.w, HouseAds::k_layout.h});
    const bool back = std::ranges::find(input.key_releases, k_key_back) != input.key_releases.end();
    if (back || (input.touch.released && m_ads.close_button_hit(at.x, at.y))) m_ads.dismiss();
    // True even in the frame that dismisses the ad.
    return true;
}

}  // namespace lirik::house
