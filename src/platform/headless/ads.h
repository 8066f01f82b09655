// A scripted advertising service: every load is answered (or not) a fixed number of frames
// after it was asked, as the simulator's --ads option says.
#pragma once

#include <deque>
#include <string>

#include "platform/headless/call_log.h"
#include "runtime/ads.h"

namespace lirik::headless {

struct AdScript {
    enum class Outcome { ok, fail, silent };
    Outcome outcome = Outcome::ok;
    int delay = 30;  // frames from the request to its answer
};

class HeadlessAds final : public Ads {
  public:
    HeadlessAds(CallLog& log, AdScript script);

    void init(std::string_view interstitial_unit) override;
    void load_interstitial() override;
    std::string interstitial_status() override;
    void show_interstitial() override;
    void add_banner(std::string_view banner_unit, int format) override;
    void move_banner(double x, double y) override;
    void remove_banner() override;
    std::vector<AdRecord> take_records() override;
    void end_frame() override { ++m_frame; }

    // Delivers a record in the next frame, whatever the script says (tests of odd records).
    void inject(AdRecord record);

    bool banner_shown() const { return m_banner; }
    bool interstitial_shown() const { return m_shows > 0; }
    int shows() const { return m_shows; }

  private:
    struct Pending {
        long due = 0;
        AdRecord record;
        bool interstitial = false;
    };

    void schedule(std::string type, bool interstitial);

    CallLog& m_log;
    AdScript m_script;
    long m_frame = 1;
    std::deque<Pending> m_pending;
    bool m_ready = false;
    bool m_banner = false;
    int m_shows = 0;
};

}  // namespace lirik::headless
