// An advertising service that never has anything to show: the app's stand-in until the house
// service is wired in.
#pragma once

#include <optional>

#include "runtime/ads.h"
#include "runtime/drawing.h"

namespace lirik::sdl {

class QuietAds final : public Ads {
  public:
    void init(std::string_view) override {}
    void load_interstitial() override {}
    std::string interstitial_status() override { return "NotReady"; }
    void show_interstitial() override {}
    void add_banner(std::string_view, int) override {}
    void move_banner(double, double) override {}
    void remove_banner() override {}
    std::vector<AdRecord> take_records() override { return {}; }

    bool covering() const { return false; }
    void dismiss() {}
    bool close_button_hit(double, double) const { return false; }
    std::optional<ImageOp> banner_image() const { return std::nullopt; }
    bool interstitial_up() const { return false; }
};

}  // namespace lirik::sdl
