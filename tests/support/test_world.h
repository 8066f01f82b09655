// A world on fake backends with kinds the test defines: the frame model without the app.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "assembly/screens.h"
#include "content/pack.h"
#include "core/state.h"
#include "runtime/world.h"
#include "test_services.h"

namespace lirik::testing {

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

// The test services, a pack of the test's own and the kinds it registers, then the world.
struct TestWorld : TestServices {
    explicit TestWorld(content::Pack world_pack = {}, const ServiceOptions& options = {})
        : TestServices(options), pack(std::move(world_pack)) {}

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

    void start(std::vector<ScreenDef> screens) { start(std::move(screens), services()); }
    // On services of the test's choosing, e.g. `with(other_ads)`.
    void start(std::vector<ScreenDef> screens, Services on) {
        world = std::make_unique<World>(on, kinds, std::move(screens), state);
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
