// The services a world runs on in tests: the recording backends, a seeded random source, a
// renderer that draws nothing and fonts of fixed metrics. Every test that builds a world or the
// assembly by hand takes them from here.
#pragma once

#include <string>
#include <string_view>

#include "platform/headless/ads.h"
#include "platform/headless/audio.h"
#include "platform/headless/call_log.h"
#include "platform/headless/renderer.h"
#include "platform/headless/system.h"
#include "runtime/world.h"

namespace lirik::testing {

// Every character is 10 units wide and a line is 30 high.
class FixedFonts final : public FontMetrics {
  public:
    double text_width(std::string_view, std::string_view text) const override {
        return 10.0 * static_cast<double>(text.size());
    }
    double line_height(std::string_view) const override { return 30; }
};

struct ServiceOptions {
    Os os = Os::desktop;
    double track_seconds = 10;  // how long the audio says every track is
    headless::AdScript ads = {};
};

struct TestServices {
    explicit TestServices(const ServiceOptions& options = {})
        : audio(log, [seconds = options.track_seconds](std::string_view) { return seconds; }),
          ads(log, options.ads),
          system(log, options.os) {}
    // The backends record into `log` and the world holds on to them.
    TestServices(const TestServices&) = delete;
    TestServices& operator=(const TestServices&) = delete;

    Services services() { return {audio, ads, system, random, fonts, renderer}; }
    // The same with another advertising service, or other fonts, in place of these.
    Services with(Ads& other) { return {audio, other, system, random, fonts, renderer}; }
    Services with(const FontMetrics& other) {
        return {audio, ads, system, random, other, renderer};
    }

    headless::CallLog log;
    headless::HeadlessAudio audio;
    headless::HeadlessAds ads;
    headless::HeadlessSystem system;
    headless::SeededRandom random{1};
    headless::NullRenderer renderer;
    FixedFonts fonts;
};

}  // namespace lirik::testing
