/*
 * Plays the part of an advertising service by logging each call and answering load requests from a
 * script. A request becomes a Pending entry stamped with the frame it falls due, end_frame
 * advances the frame count, and take_records hands over what is due. An interstitial becomes ready
 * only when its record is taken, so the status stays NotReady until take_records has run on or
 * after the due frame.
 */
#include "platform/headless/ads.h"

#include <algorithm>

namespace lirik::headless {

namespace {
std::string number(double v) {
    // std::to_string writes six decimals: 12.500000 is cut to 12.5, and 3.000000 to "3." and then
    // to 3.
    std::string s = std::to_string(v);
    s.erase(s.find_last_not_of('0') + 1);
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}
}  // namespace

HeadlessAds::HeadlessAds(CallLog& log, AdScript script) : m_log(log), m_script(script) {}

void HeadlessAds::init(std::string_view interstitial_unit) {
    m_log.add("ad_init " + std::string(interstitial_unit));
}

void HeadlessAds::load_interstitial() {
    m_log.add("ad_load");
    schedule("interstitial_load", true);
}

std::string HeadlessAds::interstitial_status() {
    std::string status = m_ready ? "Ready" : "NotReady";
    m_log.add("ad_status " + status);
    return status;
}

void HeadlessAds::show_interstitial() {
    m_log.add("ad_show");
    // The call is logged even when nothing is ready, but only a real show uses up the readiness
    // and counts.
    if (!m_ready) return;
    m_ready = false;
    ++m_shows;
}

void HeadlessAds::add_banner(std::string_view banner_unit, int format) {
    m_log.add("ad_banner_add " + std::string(banner_unit) + " " + std::to_string(format));
    schedule("banner_load", false);
}

void HeadlessAds::move_banner(double x, double y) {
    m_log.add("ad_banner_move " + number(x) + " " + number(y));
    // The banner counts as shown from its first move; add_banner only asks for a load.
    m_banner = true;
}

void HeadlessAds::remove_banner() {
    m_log.add("ad_banner_remove");
    m_banner = false;
}

void HeadlessAds::schedule(std::string type, bool interstitial) {
    // A silent script queues nothing, so the request is never answered. With a delay of 30, one
    // made in frame 1 falls due in frame 31.
    if (m_script.outcome == AdScript::Outcome::silent) return;
    const bool ok = m_script.outcome == AdScript::Outcome::ok;
    AdRecord record;
    record.fields.emplace("type", std::move(type));
    record.fields.emplace("loaded", ok ? 1.0 : 0.0);
    m_pending.push_back(Pending{m_frame + m_script.delay, std::move(record), interstitial && ok});
}

void HeadlessAds::inject(AdRecord record) {
    // The false keeps an injected record from making an interstitial ready, whatever its fields
    // say.
    m_pending.push_back(Pending{m_frame + 1, std::move(record), false});
}

std::vector<AdRecord> HeadlessAds::take_records() {
    std::vector<AdRecord> due;
    // The whole queue is scanned because it is not in due order: a load asked in frame 5 is due in
    // 35, while a record injected in frame 6 behind it is due in 7.
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (it->due > m_frame) {
            ++it;
            continue;
        }
        if (it->interstitial) m_ready = true;
        std::string call = "ad_event";
        const AdValue* type = it->record.find("type");
        // A field that is missing or of another type is logged as "-", so odd records still leave
        // a trace line.
        call +=
            " " + (type && std::holds_alternative<std::string>(*type) ? std::get<std::string>(*type)
                                                                      : std::string("-"));
        const AdValue* loaded = it->record.find("loaded");
        call += loaded && std::holds_alternative<double>(*loaded)
                    ? (std::get<double>(*loaded) > 0.5 ? " true" : " false")
                    : " -";
        m_log.add(std::move(call));
        due.push_back(std::move(it->record));
        it = m_pending.erase(it);
    }
    return due;
}

}  // namespace lirik::headless
