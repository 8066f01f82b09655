// The house interstitial's card as the app's loop sees it: while the card is up the app waits
// under it (no frames, no audio), as a phone suspends an app under a full-screen ad, and this
// decides from each frame's input when the card goes.
#pragma once

#include "platform/house_ads/house_ads.h"
#include "runtime/input.h"
#include "runtime/touch_reader.h"

namespace lirik::house_ads {

class AdCard {
  public:
    explicit AdCard(HouseAds& ads) : m_ads(ads) {}

    // True while the card covers the app: the frame's input went to the card, and the world
    // must not run this frame. Back (Escape), the pause key (Space), Enter, or a touch released
    // on a close button or outside the card's message closes it, unless it went down on a
    // letterbox bar or left the layout on its way; the app runs again from the next frame. A
    // touch that went down on the card stays the card's until it lifts: `input` comes back
    // without it, so the app never sees half a tap.
    bool take(InputFrame& input);

  private:
    HouseAds& m_ads;
    TouchReader m_touch;
    bool m_touch_taken = false;
};

}  // namespace lirik::house_ads
