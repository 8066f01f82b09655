// A world on fake backends with kinds the test defines: the frame model without the app.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assembly/screens.h"
#include "content/pack.h"
#include "core/state.h"
#include "platform/headless/ads.h"
#include "platform/headless/audio.h"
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

// An entity kind assembled from lambdas, so each test spells out only what it needs.
struct Probe final : Entity {
    std::function<void(Probe&, Context&)> create, step, draw;
    std::function<void(Probe&, Context&, int)> timer, key;
    std::function<void(Probe&, Context&)> touch;

    void on_create(Context& c) override {
        if (create) create(*this, c);
    }
    void on_step(Context& c) override {
        if (step) step(*this, c);
    }
    void on_draw(Context& c) override {
        if (draw)
            draw(*this, c);
        else
            Entity::on_draw(c);
    }
    void on_timer(Context& c, int t) override {
        if (timer) timer(*this, c, t);
    }
    void on_key_release(Context& c, int k) override {
        if (key) key(*this, c, k);
    }
    void on_touch_release(Context& c) override {
        if (touch) touch(*this, c);
    }
};

struct TestWorld {
    headless::CallLog log;
    headless::HeadlessAudio audio{log, [](std::string_view) { return 10.0; }};
    headless::HeadlessAds ads{log, {}};
    headless::HeadlessSystem system{log, Os::desktop};
    headless::SeededRandom random{1};
    headless::NullRenderer renderer;
    FixedFonts fonts;
    content::Pack pack;
    core::State state{pack};
    core::Globals& globals = state.globals;
    KindRegistry kinds;
    std::vector<std::string> events;  // what the probes saw, in order
    std::unique_ptr<World> world;

    void add_kind(const std::string& name, std::function<void(Probe&)> setup) {
        kinds.add(name, [setup] {
            auto p = std::make_unique<Probe>();
            setup(*p);
            return p;
        });
    }

    void start(std::vector<ScreenDef> screens) {
        world = std::make_unique<World>(Services{audio, ads, system, random, fonts, renderer},
                                        kinds, std::move(screens), state);
        world->start();
    }

    void frame(InputFrame input = {}) { world->run_frame(input); }
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            frame();
    }
    void note(std::string what) {
        events.push_back("f" + std::to_string(world ? world->frame() : 0) + " " + std::move(what));
    }
};

// The app's screens with only the placements whose kinds `kinds` knows: one subsystem's kinds on
// the screens they live on, without the rest of the app.
inline std::vector<ScreenDef> app_screens_with(const KindRegistry& kinds,
                                               const assembly::ScreenOptions& options = {}) {
    std::vector<ScreenDef> screens = assembly::make_screens(options);
    for (ScreenDef& screen : screens)
        std::erase_if(screen.placed, [&](const Placement& p) { return !kinds.knows(p.kind); });
    return screens;
}

inline Placement placed(std::string kind, double x = 0, double y = 0) {
    return Placement{KindName{std::move(kind), std::nullopt}, x, y, {}};
}

}  // namespace lirik::testing
