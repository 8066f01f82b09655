/*
 * Draws flat art in memory by asking two kinds of function about a point: a Shape gives its signed
 * distance to an edge, and a Paint gives a colour. The drawing calls evaluate these at pixel
 * centres, turn distance into coverage and composite through one blend step into a single
 * row-by-row pixel array, so later calls lie over earlier ones. Filling and alpha scaling write
 * that array directly instead. Colours stay as doubles with straight alpha until saving rounds
 * them to bytes.
 */
#include "artgen/canvas.h"

#include <SDL.h>

#include <cstdint>
#include <limits>

#include "files/output_file.h"
#include "platform/sdl/surface_target.h"

namespace lirik::artgen {

Shape circle(Vec centre, double radius) {
    return [=](Vec p) { return length(p - centre) - radius; };
}

Shape rounded_box(Vec top_left, Vec size, double radius) {
    const Vec half = size * 0.5;
    const Vec centre = top_left + half;
    // Symmetry folds the point into one quadrant, and q is its offset from the centre of that
    // corner's arc. For a 100 by 40 box with radius 10, the middle of the right edge gives q =
    // (10, -10), so 10 + 0 - 10 = 0, exactly on the edge. The min term supplies the negative
    // distance deep inside, where both offsets are below zero.
    return [=](Vec p) {
        const double qx = std::abs(p.x - centre.x) - half.x + radius;
        const double qy = std::abs(p.y - centre.y) - half.y + radius;
        const double outside = length({std::max(qx, 0.0), std::max(qy, 0.0)});
        return outside + std::min(std::max(qx, qy), 0.0) - radius;
    };
}

Shape capsule(Vec a, Vec b, double radius) {
    return [=](Vec p) {
        const Vec pa = p - a;
        const Vec ba = b - a;
        const double denom = dot(ba, ba);
        // Equal end points would divide zero by zero; taking h as 0 turns the stroke into a circle
        // round a.
        const double h = denom > 0.0 ? std::clamp(dot(pa, ba) / denom, 0.0, 1.0) : 0.0;
        return length(pa - ba * h) - radius;
    };
}

Shape polygon(std::vector<Vec> points) {
    // Make the winding counter-clockwise in screen terms so "inside" is one side of every edge.
    double area = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Vec a = points[i];
        const Vec b = points[(i + 1) % points.size()];
        // Shoelace sum, twice the signed area. (0,0), (10,0), (0,10) gives 100 and keeps its
        // order; the reverse order gives -100 and is flipped.
        area += a.x * b.y - b.x * a.y;
    }
    if (area < 0.0) std::reverse(points.begin(), points.end());
    return [points](Vec p) {
        double nearest = std::numeric_limits<double>::max();
        bool inside = true;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const Vec a = points[i];
            const Vec b = points[(i + 1) % points.size()];
            const Vec ba = b - a;
            const Vec pa = p - a;
            const double h = std::clamp(dot(pa, ba) / dot(ba, ba), 0.0, 1.0);
            nearest = std::min(nearest, length(pa - ba * h));
            // A negative cross product puts the point on the outer side of this edge. One such
            // edge is enough to be outside, which holds only for convex outlines.
            if (ba.x * pa.y - ba.y * pa.x < 0.0) inside = false;
        }
        return inside ? -nearest : nearest;
    };
}

// The nearest part wins. Drawn as one shape, overlapping parts are blended once, so a translucent
// colour doesn't build up where they meet. With no parts the distance stays huge and nothing is
// drawn.
Shape united(std::vector<Shape> parts) {
    return [parts = std::move(parts)](Vec p) {
        double d = std::numeric_limits<double>::max();
        for (const auto& part : parts)
            d = std::min(d, part(p));
        return d;
    };
}

// Pixels start fully clear, which has to be spelled out because a default Colour is opaque.
Canvas::Canvas(int width, int height)
    : m_width(width),
      m_height(height),
      m_pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
               Colour{0, 0, 0, 0}) {}

void Canvas::fill(const Paint& paint) {
    for (int y = 0; y < m_height; ++y) {
        for (int x = 0; x < m_width; ++x) {
            m_pixels[static_cast<std::size_t>(y * m_width + x)] = paint({x + 0.5, y + 0.5});
        }
    }
}

// Callers must pass a position inside the canvas. Dividing by the resulting alpha keeps colours
// straight: white at 0.5 over black at 0.5 gives alpha 0.75 and channels of 0.5 / 0.75, about
// 0.67.
void Canvas::blend(int x, int y, Colour c, double coverage) {
    Colour& d = m_pixels[static_cast<std::size_t>(y * m_width + x)];
    const double sa = c.a * coverage;
    if (sa <= 0.0) return;
    const double out_a = sa + d.a * (1.0 - sa);
    if (out_a <= 0.0) return;
    const auto channel = [&](double s, double dst) {
        return (s * sa + dst * d.a * (1.0 - sa)) / out_a;
    };
    // The new colour is built in full before it is assigned, so every channel still reads the old
    // alpha through d.
    d = {channel(c.r, d.r), channel(c.g, d.g), channel(c.b, d.b), out_a};
}

void Canvas::draw(const Shape& shape, const Paint& paint, double feather) {
    const double soft = std::max(1.0, feather);
    for (int y = 0; y < m_height; ++y) {
        for (int x = 0; x < m_width; ++x) {
            const Vec p{x + 0.5, y + 0.5};
            const double d = shape(p);
            if (d >= soft * 0.5) continue;
            // The ramp is centred on the edge. With a feather of 4, distance -2 gives 1, 0 gives
            // 0.5 and 1 gives 0.25.
            const double coverage = std::clamp(0.5 - d / soft, 0.0, 1.0);
            blend(x, y, paint(p), coverage);
        }
    }
}

void Canvas::draw(const Shape& shape, Colour colour, double feather) {
    draw(
        shape, [colour](Vec) { return colour; }, feather);
}

void Canvas::glow(Vec centre, double radius, Colour colour) {
    const int x0 = std::max(0, static_cast<int>(centre.x - radius));
    const int x1 = std::min(m_width, static_cast<int>(centre.x + radius) + 1);
    const int y0 = std::max(0, static_cast<int>(centre.y - radius));
    const int y1 = std::min(m_height, static_cast<int>(centre.y + radius) + 1);
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const double d = length(Vec{x + 0.5, y + 0.5} - centre) / radius;
            if (d >= 1.0) continue;
            // Squaring the eased fall-off draws the light towards the centre: halfway out,
            // coverage is 0.25.
            const double fall = 1.0 - smoothstep(0.0, 1.0, d);
            blend(x, y, colour, fall * fall);
        }
    }
}

void Canvas::paste(const Canvas& other, Vec at) {
    // The position is truncated here but rounded in stamp, so 2.7 lands on column 2 here and
    // column 3 there.
    const int ox = static_cast<int>(at.x);
    const int oy = static_cast<int>(at.y);
    for (int y = 0; y < other.m_height; ++y) {
        for (int x = 0; x < other.m_width; ++x) {
            const int tx = ox + x;
            const int ty = oy + y;
            if (tx < 0 || ty < 0 || tx >= m_width || ty >= m_height) continue;
            blend(tx, ty, other.m_pixels[static_cast<std::size_t>(y * other.m_width + x)], 1.0);
        }
    }
}

void Canvas::stamp(const std::vector<double>& coverage, int w, Vec at, Colour colour) {
    if (w <= 0) return;
    const int ox = static_cast<int>(std::lround(at.x));
    const int oy = static_cast<int>(std::lround(at.y));
    // An incomplete last row is dropped: 25 values at width 10 make 2 rows.
    const int h = static_cast<int>(coverage.size()) / w;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int tx = ox + x;
            const int ty = oy + y;
            if (tx < 0 || ty < 0 || tx >= m_width || ty >= m_height) continue;
            blend(tx, ty, colour, coverage[static_cast<std::size_t>(y * w + x)]);
        }
    }
}

void Canvas::scale_alpha(const std::function<double(Vec)>& factor) {
    for (int y = 0; y < m_height; ++y) {
        for (int x = 0; x < m_width; ++x) {
            Colour& c = m_pixels[static_cast<std::size_t>(y * m_width + x)];
            // The clamp means a factor can only lower alpha, and the colour underneath is kept.
            c.a *= std::clamp(factor({x + 0.5, y + 0.5}), 0.0, 1.0);
        }
    }
}

bool Canvas::save_png(const std::filesystem::path& file, bool with_alpha,
                      std::string& error) const {
    // Both formats fix the order of bytes in memory, red first, on any endianness, so the pixels
    // can be written byte by byte.
    const Uint32 format = with_alpha ? SDL_PIXELFORMAT_RGBA32 : SDL_PIXELFORMAT_RGB24;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, m_width, m_height, 0, format);
    if (surface == nullptr) {
        error = SDL_GetError();
        return false;
    }
    const int bytes = with_alpha ? 4 : 3;
    auto* base = static_cast<std::uint8_t*>(surface->pixels);
    const auto byte = [](double v) {
        return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
    };
    for (int y = 0; y < m_height; ++y) {
        // Rows are stepped by pitch because SDL may pad them beyond width times bytes.
        std::uint8_t* row = base + static_cast<std::ptrdiff_t>(y) * surface->pitch;
        for (int x = 0; x < m_width; ++x) {
            const Colour& c = m_pixels[static_cast<std::size_t>(y * m_width + x)];
            std::uint8_t* px = row + static_cast<std::ptrdiff_t>(x) * bytes;
            // Fully clear pixels carry no colour, which keeps the file small.
            const bool clear = byte(c.a) == 0;
            px[0] = clear ? 0 : byte(c.r);
            px[1] = clear ? 0 : byte(c.g);
            px[2] = clear ? 0 : byte(c.b);
            if (with_alpha) px[3] = byte(c.a);
        }
    }
    std::string png;
    const bool encoded = lirik::sdl::encode_png(surface, png, error);
    SDL_FreeSurface(surface);
    // A failed encode skips the write, so the file is left alone.
    return encoded && lirik::files::write_file(file, png, error);
}

// Needs at least two stops. Easing within each interval flattens the gradient at every stop.
Paint vertical(std::vector<Colour> stops, double top, double bottom) {
    return [stops = std::move(stops), top, bottom](Vec p) {
        const double t = std::clamp((p.y - top) / (bottom - top), 0.0, 1.0);
        const double scaled = t * static_cast<double>(stops.size() - 1);
        // The cap keeps i + 1 valid at the bottom: with three stops, t = 1 scales to 2, i stays 1
        // and the fraction 1 gives the last stop.
        const auto i = std::min(stops.size() - 2, static_cast<std::size_t>(scaled));
        return mix(stops[i], stops[i + 1], smoothstep(0.0, 1.0, scaled - static_cast<double>(i)));
    };
}

Paint linear(Colour a, Colour b, Vec from, Vec to) {
    const Vec dir = to - from;
    const double len2 = dot(dir, dir);
    // Projects the point onto the direction, so colour is constant across it and holds at a or b
    // beyond the ends.
    return [=](Vec p) { return mix(a, b, std::clamp(dot(p - from, dir) / len2, 0.0, 1.0)); };
}

}  // namespace lirik::artgen
