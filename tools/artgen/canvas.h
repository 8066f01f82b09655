// A small software canvas: soft shapes described by distance functions, blended with straight
// "over" compositing. Enough for calm flat art; written out through an SDL surface.
#pragma once

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <vector>

namespace lirik::artgen {

struct Vec {
    double x = 0.0;
    double y = 0.0;
};

inline Vec operator+(Vec a, Vec b) {
    return {a.x + b.x, a.y + b.y};
}
inline Vec operator-(Vec a, Vec b) {
    return {a.x - b.x, a.y - b.y};
}
inline Vec operator*(Vec a, double s) {
    return {a.x * s, a.y * s};
}
inline double dot(Vec a, Vec b) {
    return a.x * b.x + a.y * b.y;
}
inline double length(Vec a) {
    return std::sqrt(dot(a, a));
}

struct Colour {
    double r = 0.0;  // 0..1 each
    double g = 0.0;
    double b = 0.0;
    double a = 1.0;

    Colour with_alpha(double alpha) const { return {r, g, b, alpha}; }
};

// 0xRRGGBB with an optional alpha.
inline Colour hex(unsigned rgb, double alpha = 1.0) {
    return {((rgb >> 16) & 0xFFU) / 255.0, ((rgb >> 8) & 0xFFU) / 255.0, (rgb & 0xFFU) / 255.0,
            alpha};
}

inline Colour mix(Colour a, Colour b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}

inline double smoothstep(double e0, double e1, double x) {
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// Signed distances: negative inside, in pixels.
using Shape = std::function<double(Vec)>;
// The colour of a shape at a point, for gradients inside a shape.
using Paint = std::function<Colour(Vec)>;

Shape circle(Vec centre, double radius);
Shape rounded_box(Vec top_left, Vec size, double radius);
Shape capsule(Vec a, Vec b, double radius);  // a stroke with round ends
Shape polygon(std::vector<Vec> points);      // convex, either winding
Shape united(std::vector<Shape> parts);

class Canvas final {
  public:
    Canvas(int width, int height);

    int width() const { return m_width; }
    int height() const { return m_height; }

    // Every pixel from paint, replacing what was there.
    void fill(const Paint& paint);
    // A shape blended over the canvas; `feather` widens the edge for a soft look.
    void draw(const Shape& shape, const Paint& paint, double feather = 1.0);
    void draw(const Shape& shape, Colour colour, double feather = 1.0);
    // A glow that fades from `colour` at the centre to nothing at `radius`.
    void glow(Vec centre, double radius, Colour colour);
    // Another canvas placed with its top-left corner at `at`.
    void paste(const Canvas& other, Vec at);
    // A coverage mask (0..1, row by row, `w` wide) in one colour, its top-left corner at `at`:
    // how rasterised text is laid on.
    void stamp(const std::vector<double>& coverage, int w, Vec at, Colour colour);
    // Every pixel's alpha scaled by `factor` at that pixel (0..1): fades and cut-outs.
    void scale_alpha(const std::function<double(Vec)>& factor);

    // Writes an 8-bit PNG, with or without an alpha channel. False on failure.
    // Written whole or not at all; `error` says why not.
    bool save_png(const std::filesystem::path& file, bool with_alpha, std::string& error) const;

  private:
    void blend(int x, int y, Colour c, double coverage);

    int m_width;
    int m_height;
    std::vector<Colour> m_pixels;
};

// Vertical gradient through evenly spaced stops, top to bottom.
Paint vertical(std::vector<Colour> stops, double top, double bottom);
// Gradient along the direction from `from` to `to`.
Paint linear(Colour a, Colour b, Vec from, Vec to);

}  // namespace lirik::artgen
