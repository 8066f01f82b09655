// The desktop's own advertising service: it answers loads a short time later as records, as a
// phone's service does, and shows the house banner and the house interstitial. It never touches
// the network and draws nothing itself; the renderer asks it what to show.
#pragma once

#include <deque>
#include <optional>
#include <string>

#include "runtime/ads.h"
#include "runtime/geometry.h"
#include "runtime/layout.h"

namespace lirik::house_ads {

// How seldom the service fills an interstitial: the build's setting LIRIK_HOUSE_AD_MINUTES
// (CMake cache variable, 3 minutes unless set), in the app's frames.
#ifndef LIRIK_HOUSE_AD_MINUTES
#define LIRIK_HOUSE_AD_MINUTES 3
#endif
inline constexpr int k_house_fill_gap_frames = LIRIK_HOUSE_AD_MINUTES * 60 * k_frames_per_second;

struct HouseAdsOptions {
    int interstitial_load_frames = 60;  // about 2 s at 30 frames a second
    int banner_load_frames = 15;        // about 0.5 s
    bool fill = true;                   // false: every load is answered as failed
    // As a real service caps how often it serves one user, an interstitial is filled at most
    // once in this many frames, counted from the last fill and again from its showing; a load
    // inside that gap is answered as failed (no fill). 0: every load fills.
    int fill_gap_frames = k_house_fill_gap_frames;
    // The card as a touch screen shows it: closed by touch, and this app's own card.
    bool touch = false;
};

class HouseAds final : public Ads {
  public:
    static constexpr std::string_view k_banner_image = "sprite6";
    static constexpr std::string_view k_interstitial_image = "sprite7";
    // In layout units, as the card's image draws them (tools/artgen). The card covers the whole
    // layout: its message stands in the middle, with the big "Close" button inside it; the
    // "Close" chip stands at the top right. Each button has a little room for a finger.
    static constexpr Size k_banner_size{320, 50};
    static constexpr Rect k_card_message{175, 90, 500, 320};
    static constexpr Rect k_close_chip{712, 6, 138, 60};
    static constexpr Rect k_close_button{451, 302, 188, 64};

    explicit HouseAds(HouseAdsOptions options = {});

    void init(std::string_view interstitial_unit) override;
    void load_interstitial() override;
    std::string interstitial_status() override;
    void show_interstitial() override;
    void add_banner(std::string_view banner_unit, int format) override;
    void move_banner(double x, double y) override;
    void remove_banner() override;
    std::vector<AdRecord> take_records() override;
    void end_frame() override { ++m_frame; }

    // For the app's main loop: while an interstitial covers the app, its frames and audio wait,
    // as a phone suspends an app under a full-screen ad.
    bool covering() const { return m_interstitial_up; }
    // Takes the card away: a close key, or a release that closes_at() accepts.
    void dismiss() { m_interstitial_up = false; }
    // Whether a release at (x, y), layout units, closes the card: on either close button, or
    // anywhere outside its message. False while no card is up.
    bool closes_at(double x, double y) const;

    // For the renderer: the banner image while a loaded banner is shown, and where (layout
    // units, top-left corner); the card while an interstitial is up.
    std::optional<std::string> banner_image() const;
    Rect banner_rect() const;
    bool interstitial_up() const { return m_interstitial_up; }
    // The card's frame: 0 says how keys and a mouse close it, 1 how a finger does.
    int card_frame() const { return m_options.touch ? 1 : 0; }

  private:
    enum class Answer { interstitial, banner };
    struct Pending {
        long due = 0;
        Answer answer = Answer::interstitial;
        bool loaded = false;
    };
    struct Banner {
        std::string unit;
        int format = 0;
        double x = 0, y = 0;
        bool loaded = false;
    };

    // Starts the gap in which no interstitial is filled.
    void hold_fills();
    bool may_fill() const;

    HouseAdsOptions m_options;
    long m_frame = 0;
    std::optional<std::string> m_unit;
    std::deque<Pending> m_pending;
    bool m_ready = false;
    bool m_interstitial_up = false;
    std::optional<long> m_quiet_until;  // no fill before this frame
    std::optional<Banner> m_banner;
};

}  // namespace lirik::house_ads
