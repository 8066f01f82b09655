// The advertising service: asynchronous loads whose outcomes come back as event records.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace lirik {

using AdValue = std::variant<double, std::string>;

// A set of key-value pairs delivered by the service after a load.
struct AdRecord {
    std::map<std::string, AdValue, std::less<>> fields;

    const AdValue* find(std::string_view key) const {
        auto it = fields.find(key);
        return it == fields.end() ? nullptr : &it->second;
    }
};

class Ads {
  public:
    virtual ~Ads() = default;

    virtual void init(std::string_view interstitial_unit) = 0;
    virtual void load_interstitial() = 0;
    virtual std::string interstitial_status() = 0;  // "Ready" exactly while one waits to be shown
    virtual void show_interstitial() = 0;
    virtual void add_banner(std::string_view banner_unit, int format) = 0;
    virtual void move_banner(double x, double y) = 0;
    virtual void remove_banner() = 0;

    // Records that have arrived since the last call, in arrival order.
    virtual std::vector<AdRecord> take_records() = 0;
    // Called once at the end of every frame.
    virtual void end_frame() {}
};

}  // namespace lirik
