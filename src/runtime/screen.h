// A screen as data: its area, its view, the entities placed on it and its set-up code.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "runtime/drawing.h"
#include "runtime/geometry.h"
#include "runtime/kinds.h"

namespace lirik {

class Context;
class Entity;

struct Placement {
    KindName kind;
    double x = 0, y = 0;
    // Runs right after the entity's creation handler, on the entity.
    std::function<void(Context&, Entity&)> creation_code;
};

struct ScreenDef {
    std::string name;
    Size area = k_layout_size;
    View view;  // where the view stands when the screen starts
    std::uint32_t clear_colour = k_black;
    std::vector<Placement> placed;  // created in this order
    // Runs on every entry, after all placed entities have been created.
    std::function<void(Context&)> setup;
};

}  // namespace lirik
