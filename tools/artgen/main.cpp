// artgen: draws every image of the pack and writes content/images/*.png, content/images.tsv and
// the window's icon, content/icon.png.
//
// Run by hand after changing a picture, from the repository root:
//   cmake --build --preset release --target artgen
//   build/release/tools/artgen/artgen content
// then commit the PNGs and images.tsv. Output is the same on every run. The cards' lettering
// needs the Debian package fonts-dejavu-core.
#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "artgen/canvas.h"
#include "command_line/command_line.h"
#include "core/screens.h"
#include "files/output_file.h"
#include "runtime/layout.h"

namespace fs = std::filesystem;
using namespace lirik::artgen;

namespace {

constexpr int k_width = lirik::k_layout_width;
constexpr int k_height = lirik::k_layout_height;
constexpr double k_pi = std::numbers::pi;

// A fixed little generator so star fields and scattered shapes stay put between runs.
class Scatter final {
  public:
    explicit Scatter(std::uint32_t seed) : m_state(seed) {}
    double next(double lo, double hi) {
        m_state = m_state * 1664525U + 1013904223U;
        return lo + (hi - lo) * (static_cast<double>(m_state >> 8) / 16777216.0);
    }

  private:
    std::uint32_t m_state;
};

// Words on the cards, in the pack's own typeface (DejaVu Sans, from fonts-dejavu-core), laid on
// as coverage so they blend like every other shape.
class Lettering final {
  public:
    static constexpr const char* k_font_dir = "/usr/share/fonts/truetype/dejavu";

    Lettering() = default;
    Lettering(const Lettering&) = delete;
    Lettering& operator=(const Lettering&) = delete;
    ~Lettering() {
        for (auto& [key, font] : m_faces)
            TTF_CloseFont(font);
    }

    // The line's width in pixels, or a negative width when the face cannot be opened.
    double width(const std::string& text, int size, bool bold) {
        TTF_Font* font = face(size, bold);
        int w = 0;
        if (!font || TTF_SizeUTF8(font, text.c_str(), &w, nullptr) != 0) return -1;
        return w;
    }

    // `at` is the line's top and its left edge, or its middle when `centred`. False when the
    // face cannot be opened or the line cannot be drawn.
    bool write(Canvas& canvas, const std::string& text, Vec at, int size, bool bold, Colour colour,
               bool centred = false) {
        TTF_Font* font = face(size, bold);
        if (!font) return false;
        SDL_Surface* drawn =
            TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{255, 255, 255, 255});
        if (!drawn) return false;
        SDL_Surface* argb = SDL_ConvertSurfaceFormat(drawn, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(drawn);
        if (!argb) return false;
        std::vector<double> coverage(static_cast<std::size_t>(argb->w * argb->h));
        for (int y = 0; y < argb->h; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(
                static_cast<const std::uint8_t*>(argb->pixels) + y * argb->pitch);
            for (int x = 0; x < argb->w; ++x)
                coverage[static_cast<std::size_t>(y * argb->w + x)] = (row[x] >> 24) / 255.0;
        }
        const double left = centred ? at.x - argb->w / 2.0 : at.x;
        canvas.stamp(coverage, argb->w, {left, at.y}, colour);
        SDL_FreeSurface(argb);
        return true;
    }

    bool failed() const { return m_failed; }

  private:
    TTF_Font* face(int size, bool bold) {
        const auto key = std::pair{size, bold};
        if (auto it = m_faces.find(key); it != m_faces.end()) return it->second;
        const std::string file =
            std::string(k_font_dir) + (bold ? "/DejaVuSans-Bold.ttf" : "/DejaVuSans.ttf");
        TTF_Font* font = TTF_OpenFont(file.c_str(), size);
        if (!font) {
            if (!m_failed)
                std::fprintf(stderr, "artgen: cannot open %s: %s (install fonts-dejavu-core)\n",
                             file.c_str(), TTF_GetError());
            m_failed = true;
            return nullptr;
        }
        TTF_SetFontHinting(font, TTF_HINTING_LIGHT);
        m_faces.emplace(key, font);
        return font;
    }

    std::map<std::pair<int, bool>, TTF_Font*> m_faces;
    bool m_failed = false;
};

// The word "Lirik" in round strokes: `at` is the top-left of the capitals, `h` their height.
// Returns the width it took.
double draw_word(Canvas& canvas, Vec at, double h, double stroke, Colour colour) {
    const double r = stroke / 2.0;
    const double x_height = 0.62 * h;
    const double base = at.y + h;
    const double waist = base - x_height;
    const double gap = 0.26 * h;
    std::vector<Shape> parts;
    double x = at.x + r;

    parts.push_back(capsule({x, at.y + r}, {x, base - r}, r));  // L
    parts.push_back(capsule({x, base - r}, {x + 0.5 * h, base - r}, r));
    x += 0.5 * h + gap;

    const auto letter_i = [&] {
        parts.push_back(capsule({x, waist + r}, {x, base - r}, r));
        parts.push_back(circle({x, at.y + 0.12 * h}, r * 1.15));
        x += gap + 0.05 * h;
    };
    letter_i();

    parts.push_back(capsule({x, waist + r}, {x, base - r}, r));  // r
    const double arc = 0.42 * x_height;
    const Vec centre{x + arc, waist + arc + r};
    Vec previous{x, centre.y};
    for (int i = 1; i <= 8; ++i) {
        const double angle = k_pi + 0.5 * k_pi * i / 8.0;
        const Vec point = centre + Vec{std::cos(angle), std::sin(angle)} * arc;
        parts.push_back(capsule(previous, point, r));
        previous = point;
    }
    x += arc + gap;

    letter_i();

    parts.push_back(capsule({x, at.y + r}, {x, base - r}, r));  // k
    parts.push_back(capsule({x, base - 0.42 * x_height}, {x + 0.5 * x_height, waist + r}, r));
    parts.push_back(
        capsule({x + 0.16 * x_height, base - 0.55 * x_height}, {x + 0.55 * x_height, base - r}, r));
    x += 0.55 * x_height + r;

    canvas.draw(united(std::move(parts)), colour);
    return x - at.x;
}

double word_width(double h, double stroke) {
    Canvas scratch(1, 1);
    return draw_word(scratch, {0, -1000}, h, stroke, {});
}

// A small eighth note: a round head and a stem with a flag.
void draw_note(Canvas& canvas, Vec head, double size, Colour colour) {
    const double r = size * 0.09;
    const Vec top{head.x + size * 0.2, head.y - size * 0.9};
    canvas.draw(united({
                    circle(head, size * 0.24),
                    capsule({top.x, head.y - size * 0.05}, top, r),
                    capsule(top, {top.x + size * 0.3, top.y + size * 0.28}, r),
                }),
                colour);
}

Canvas player_backdrop() {
    Canvas c(k_width, k_height);
    c.fill(vertical({hex(0x0F1428), hex(0x191838), hex(0x22193B)}, 0, k_height));
    c.glow({700, 80}, 300, hex(0x3B3F8A, 0.22));
    c.glow({110, 430}, 320, hex(0x236B78, 0.16));
    c.glow({430, 260}, 420, hex(0x3A2A66, 0.10));
    Scatter stars(7);
    for (int i = 0; i < 46; ++i) {
        const Vec p{stars.next(10, 840), stars.next(8, 300)};
        c.draw(circle(p, stars.next(0.7, 1.5)), hex(0xFFFFFF, stars.next(0.18, 0.5)));
    }
    c.draw(circle({180, 900}, 480), hex(0x12162E, 0.7), 6);
    c.draw(circle({690, 960}, 560), hex(0x161A36, 0.7), 6);
    return c;
}

// What sets one list backdrop apart from the others.
enum class Motif { sun, leaves, bubbles, rays, clouds, waves, hills };

struct ListTheme {
    const char* name;
    unsigned top;
    unsigned bottom;
    std::vector<unsigned> accents;
    Motif motif;
};

Canvas list_backdrop(const ListTheme& theme) {
    Canvas c(k_width, k_height);
    c.fill(vertical({hex(theme.top), hex(theme.bottom)}, 0, k_height));
    Scatter scatter(static_cast<std::uint32_t>(theme.top ^ theme.bottom));
    const auto accent = [&](std::size_t i, double alpha) {
        return hex(theme.accents[i % theme.accents.size()], alpha);
    };
    switch (theme.motif) {
        case Motif::sun:
            c.glow({720, 90}, 260, accent(0, 0.45));
            c.draw(circle({720, 90}, 70), accent(1, 0.45), 8);
            for (int i = 0; i < 5; ++i) {
                c.draw(
                    [ring = 110 + 45.0 * i](Vec p) {
                        return std::abs(length(p - Vec{720, 90}) - ring) - 2.0;
                    },
                    accent(1, 0.16), 4);
            }
            break;
        case Motif::leaves:
            for (int i = 0; i < 14; ++i) {
                const Vec p{scatter.next(380, 860), scatter.next(-20, 520)};
                const double angle = scatter.next(0, k_pi);
                const Vec d{std::cos(angle), std::sin(angle)};
                const double len = scatter.next(40, 90);
                c.draw(capsule(p - d * len, p + d * len, scatter.next(16, 30)), accent(i, 0.22),
                       10);
            }
            break;
        case Motif::bubbles:
            for (int i = 0; i < 22; ++i) {
                const Vec p{scatter.next(0, k_width), scatter.next(0, k_height)};
                const double r = scatter.next(12, 70);
                c.draw(circle(p, r), accent(i, 0.18), 3);
                c.draw([p, r](Vec q) { return std::abs(length(q - p) - r) - 1.2; },
                       hex(0xFFFFFF, 0.45), 2);
            }
            break;
        case Motif::rays:
            for (int i = 0; i < 9; ++i) {
                const double x = -200 + 130.0 * i;
                c.draw(polygon({{x, 0}, {x + 60, 0}, {x + 360, k_height}, {x + 300, k_height}}),
                       accent(i, 0.16), 14);
            }
            c.glow({60, 40}, 240, hex(0xFFFFFF, 0.5));
            break;
        case Motif::clouds:
            for (int i = 0; i < 6; ++i) {
                const Vec base{scatter.next(40, 800), scatter.next(40, 470)};
                const double s = scatter.next(0.6, 1.2);
                c.draw(united({
                           circle(base, 40 * s),
                           circle(base + Vec{45, 12} * s, 32 * s),
                           circle(base + Vec{-45, 14} * s, 28 * s),
                           rounded_box(base + Vec{-72, 10} * s, Vec{150, 36} * s, 18 * s),
                       }),
                       hex(0xFFFFFF, 0.5), 6);
            }
            break;
        case Motif::waves:
            for (int i = 0; i < 4; ++i) {
                const double y0 = 150 + 95.0 * i;
                const double phase = 1.3 * i;
                c.draw(
                    [y0, phase](Vec p) { return (y0 + 22 * std::sin(p.x / 95.0 + phase)) - p.y; },
                    accent(i, 0.16), 4);
            }
            break;
        case Motif::hills:
            c.draw(circle({150, 760}, 420), accent(0, 0.30), 6);
            c.draw(circle({640, 820}, 470), accent(1, 0.30), 6);
            for (int i = 0; i < 30; ++i) {
                const Vec p{scatter.next(0, k_width), scatter.next(0, 300)};
                c.draw(circle(p, scatter.next(2, 5)), accent(2, 0.35));
            }
            break;
    }
    return c;
}

Canvas row_highlight() {
    Canvas c(2 * k_width, 78);
    const double x0 = k_width;  // frame 1; frame 0 stays clear
    const Shape band = rounded_box({x0 + 8, 5}, {k_width - 16, 68}, 16);
    c.draw(band, linear(hex(0xFFFFFF, 0.7), hex(0xC8D6FF, 0.7), {x0, 0}, {x0 + k_width, 0}), 2);
    c.draw([band](Vec p) { return std::abs(band(p) + 1.0) - 0.8; }, hex(0x9DB4F0, 0.7), 1.5);
    c.draw(capsule({x0 + 22, 20}, {x0 + 22, 58}, 3.5), hex(0xF2B84B, 0.9));
    return c;
}

Canvas line_band() {
    Canvas c(k_width, 50);
    c.draw(
        rounded_box({6, 4}, {k_width - 12, 42}, 21),
        [](Vec p) {
            const double edge =
                smoothstep(0.55, 1.0, std::abs(p.x - k_width / 2.0) / (k_width / 2.0));
            return hex(0xFFE3A3, 0.22 * (1.0 - edge) + 0.05);
        },
        3);
    return c;
}

// The cursor's row lies 34 units above the top of its line: the chevron hangs at the bottom
// of that gap, just over the word.
Canvas word_cursor() {
    Canvas c(16, 34);
    c.draw(polygon({{2.5, 22}, {13.5, 22}, {8, 30.5}}), hex(0xFFD166), 1.2);
    c.draw(capsule({4.5, 22.8}, {11.5, 22.8}, 0.6), hex(0xFFF4D6, 0.8));
    return c;
}

void draw_pause_bars(Canvas& c, Vec centre, double size, Colour colour) {
    const Vec bar{size * 0.22, size * 0.78};
    c.draw(rounded_box(centre + Vec{-size * 0.36, -bar.y / 2}, bar, size * 0.08), colour);
    c.draw(rounded_box(centre + Vec{size * 0.14, -bar.y / 2}, bar, size * 0.08), colour);
}

void draw_play(Canvas& c, Vec centre, double size, Colour colour) {
    c.draw(polygon({centre + Vec{-size * 0.3, -size * 0.42}, centre + Vec{-size * 0.3, size * 0.42},
                    centre + Vec{size * 0.44, 0}}),
           colour);
}

// Two frames side by side: running (pause bars) and paused (play triangle).
Canvas pause_icon(int frame_size, Colour disc, Colour ring, Colour icon, double icon_size) {
    Canvas c(2 * frame_size, frame_size);
    for (int f = 0; f < 2; ++f) {
        const Vec centre{frame_size * (f + 0.5), frame_size * 0.5};
        const double r = frame_size * 0.46;
        c.draw(circle(centre, r), disc, 2);
        c.draw([centre, r](Vec p) { return std::abs(length(p - centre) - r + 1.5) - 1.2; }, ring,
               1.5);
        if (f == 0) {
            draw_pause_bars(c, centre, icon_size, icon);
        } else {
            draw_play(c, centre + Vec{icon_size * 0.06, 0}, icon_size, icon);
        }
    }
    return c;
}

Canvas list_title() {
    Canvas c(300, 72);
    c.draw(rounded_box({6, 9}, {288, 60}, 30), hex(0x1D2340, 0.25), 10);  // shadow
    c.draw(rounded_box({4, 4}, {292, 60}, 30),
           linear(hex(0x2B2F5C), hex(0x5A3F86), {0, 0}, {300, 72}), 1.5);
    const double h = 34;
    const double stroke = 6.5;
    const double w = word_width(h, stroke);
    draw_word(c, {150 - w / 2 + 8, 17}, h, stroke, hex(0xFFF8E7));
    draw_note(c, {62, 48}, 26, hex(0xFFD166));
    c.draw(circle({246, 26}, 3.2), hex(0xFFD166, 0.9));
    c.draw(circle({258, 38}, 2.4), hex(0xBDE0FE, 0.9));
    return c;
}

// The list's header band: for each list backdrop, its own top, opaque behind the title plate and
// fading to clear below it, so rows that scroll up melt into the backdrop instead of running
// across the plate. One frame per backdrop, in the order of `backdrops`. Opaque exactly where
// the rows take no tap, just under the plate and its shadow.
Canvas header_band(const std::vector<Canvas>& backdrops) {
    constexpr int k_band_height = static_cast<int>(lirik::core::k_list_header_band_height);
    constexpr double k_opaque_to = lirik::core::k_list_header_height;
    Canvas c(k_width * static_cast<int>(backdrops.size()), k_band_height);
    for (std::size_t i = 0; i < backdrops.size(); ++i)
        c.paste(backdrops[i], {static_cast<double>(k_width * static_cast<int>(i)), 0});
    c.scale_alpha([](Vec p) { return 1.0 - smoothstep(k_opaque_to, k_band_height, p.y); });
    return c;
}

Canvas banner() {
    Canvas c(320, 50);
    c.draw(rounded_box({1, 1}, {318, 48}, 12),
           linear(hex(0x2A9D8F), hex(0x3B3F8A), {0, 0}, {320, 50}), 1.5);
    draw_word(c, {58, 12}, 26, 5, hex(0xFFFFFF));
    draw_note(c, {26, 36}, 24, hex(0xFFD166));
    const std::vector<double> bars{14, 24, 18, 30, 20};
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const double x = 196 + 12.0 * static_cast<double>(i);
        c.draw(rounded_box({x, 40 - bars[i]}, {7, bars[i]}, 3.5), hex(0xFFFFFF, 0.75));
    }
    c.draw(circle({288, 25}, 16), hex(0xFFD166));
    draw_play(c, {290, 25}, 16, hex(0x2B2F5C));
    return c;
}

// The house interstitial: it says it is the app's own advertisement, and shows its two close
// controls (the "Close" chip at the top right and the big button) and how else it closes: the
// keys on a desktop, a tap anywhere outside it on a touch screen, where it says it is the app's
// own card without explaining where a phone shows a paid one. The app's hit areas follow these
// shapes (src/platform/house_ads/house_ads.h).
Canvas interstitial(Lettering& words, bool touch) {
    Canvas c(k_width, k_height);
    c.fill(vertical({hex(0x232A57), hex(0x3A2D6B), hex(0x1B2447)}, 0, k_height));
    c.glow({160, 90}, 300, hex(0x2A9D8F, 0.25));
    c.glow({720, 430}, 340, hex(0xE5989B, 0.2));

    // What this is, at the top left.
    c.draw(rounded_box({24, 18}, {176, 32}, 16), hex(0xFFFFFF, 0.16), 1.5);
    words.write(c, "Advertisement", {112, 24}, 16, true, hex(0xFFFFFF, 0.95), true);

    // The close chip, top right.
    const Vec chip{720, 14};
    c.draw(rounded_box(chip, {122, 44}, 22), hex(0xFFFFFF, 0.94), 1.5);
    words.write(c, "Close", chip + Vec{16, 11}, 18, true, hex(0x2B2F5C));
    const Vec x = chip + Vec{98, 22};
    c.draw(circle(x, 14), hex(0x2B2F5C), 1.5);
    c.draw(united({capsule(x + Vec{-5, -5}, x + Vec{5, 5}, 2),
                   capsule(x + Vec{-5, 5}, x + Vec{5, -5}, 2)}),
           hex(0xFFFFFF));

    // The message.
    c.draw(rounded_box({181, 98}, {500, 320}, 30), hex(0x0B0F22, 0.35), 18);  // shadow
    c.draw(rounded_box({175, 90}, {500, 320}, 30),
           linear(hex(0xFFF8E7), hex(0xF3E9FF), {175, 90}, {675, 410}), 1.5);
    const double h = 56;
    const double stroke = 11;
    const double w = word_width(h, stroke);
    draw_word(c, {425 - w / 2 + 18, 114}, h, stroke, hex(0x2B2F5C));
    draw_note(c, {425 - w / 2 - 22, 162}, 46, hex(0xE76F51));
    words.write(c, "Every word in time with the song.", {425, 190}, 21, true, hex(0x2B2F5C), true);
    if (touch) {
        words.write(c, "An advertisement of Lirik's own.", {425, 226}, 16, false, hex(0x4A4E72),
                    true);
        words.write(c, "This app shows no paid ones.", {425, 248}, 16, false, hex(0x4A4E72), true);
    } else {
        words.write(c, "An advertisement of this app's own,", {425, 226}, 16, false, hex(0x4A4E72),
                    true);
        words.write(c, "shown where a phone shows a paid one.", {425, 248}, 16, false,
                    hex(0x4A4E72), true);
    }
    const std::vector<double> bars{22, 38, 30, 48, 34, 44, 26};
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const double bx = 222 + 22.0 * static_cast<double>(i);
        c.draw(rounded_box({bx, 362 - bars[i]}, {12, bars[i]}, 6),
               hex(i % 2 == 0 ? 0x2A9D8F : 0x8E7CC3, 0.85));
    }
    // The big button closes the card too.
    c.draw(rounded_box({455, 306}, {180, 56}, 28), hex(0x2A9D8F), 1.5);
    words.write(c, "Close", {545, 320}, 22, true, hex(0xFFFFFF), true);

    if (touch) {
        words.write(c, "Tap Close, or tap anywhere outside the card, to close it.", {425, 440}, 15,
                    false, hex(0xFFFFFF, 0.8), true);
    } else {
        words.write(c, "Esc, Space or Enter closes it, and so does a tap outside the card.",
                    {425, 440}, 15, false, hex(0xFFFFFF, 0.8), true);
    }
    return c;
}

// Frame 0 for a desktop, frame 1 for a touch screen.
Canvas interstitials(Lettering& words) {
    Canvas c(2 * k_width, k_height);
    c.paste(interstitial(words, false), {0, 0});
    c.paste(interstitial(words, true), {k_width, 0});
    return c;
}

Canvas edge_decoration() {
    Canvas c(40, 420);
    c.draw(capsule({17, 8}, {17, 412}, 2.5),
           linear(hex(0x8ECAE6, 0.5), hex(0xCDB4DB, 0.5), {0, 0}, {0, 420}), 1.5);
    const std::vector<unsigned> colours{0x2A9D8F, 0xE5989B, 0x8E7CC3, 0xF4A261};
    for (int i = 0; i < 10; ++i) {
        const double y = 24 + 41.0 * i;
        const double r = i % 3 == 0 ? 8.5 : (i % 3 == 1 ? 6 : 4.5);
        c.draw(circle({17, y}, r), hex(colours[static_cast<std::size_t>(i) % colours.size()], 0.55),
               1.5);
    }
    draw_note(c, {15, 402}, 18, hex(0x8E7CC3, 0.7));
    return c;
}

// The app's window icon: the title plate's colours in a rounded square, a note and a spark.
Canvas app_icon() {
    constexpr int k_size = 128;
    Canvas c(k_size, k_size);
    c.draw(rounded_box({4, 4}, {120, 120}, 28),
           linear(hex(0x2B2F5C), hex(0x5A3F86), {0, 0}, {k_size, k_size}), 1.5);
    c.glow({40, 34}, 70, hex(0x8ECAE6, 0.18));
    draw_note(c, {54, 90}, 78, hex(0xFFD166));
    c.draw(circle({96, 34}, 5), hex(0xFFF8E7, 0.95));
    c.draw(circle({106, 50}, 3.2), hex(0xBDE0FE, 0.9));
    return c;
}

struct Entry {
    std::string name;
    Canvas canvas;
    bool alpha;
    int frames;
    int origin_x;
    int origin_y;
};

}  // namespace

int main(int argc, char** argv) {
    lirik::cli::CommandLine cli("artgen", {"PACK_DIR"},
                                "Draws every image of the pack into PACK_DIR/images, with "
                                "PACK_DIR/images.tsv and the window's\nicon, PACK_DIR/icon.png. "
                                "Exit status 1 on a failure, 2 on a usage error.");
    std::vector<std::string> operands;
    cli.operands(operands, {"PACK_DIR"});
    if (const auto status = cli.parse(argc, argv)) return *status;
    const fs::path pack = operands[0];
    const fs::path images = pack / "images";
    std::error_code ec;
    fs::create_directories(images, ec);
    if (ec) {
        std::fprintf(stderr, "artgen: cannot create %s: %s\n", images.string().c_str(),
                     ec.message().c_str());
        return 1;
    }

    // In the order of the app's backdrop picker (src/presentation/backdrop.h): the header band's
    // frames follow it.
    const std::vector<ListTheme> themes{
        {"background1", 0xFFE8D6, 0xFFF6EE, {0xFFD6A5, 0xFFC4A3, 0xFFB4A2}, Motif::sun},
        {"background8", 0xE3F6EC, 0xF4FBF7, {0xB7E4C7, 0x95D5B2, 0xD8F3DC}, Motif::leaves},
        {"background13", 0xECE6FA, 0xF6F3FD, {0xCDB4DB, 0xBDE0FE, 0xFFC8DD}, Motif::bubbles},
        {"background14", 0xFFF7D6, 0xFFFCF0, {0xFFE8A3, 0xFFD6A5, 0xFFF1B8}, Motif::rays},
        {"background15", 0xDDEEFF, 0xF3F8FF, {0xFFFFFF}, Motif::clouds},
        {"background16",
         0xFDE7EC,
         0xFFF7F3,
         {0xF8C8D4, 0xFFD6E0, 0xFBC4AB, 0xF6BDC0},
         Motif::waves},
        {"background17", 0xEEF3E2, 0xFAF6EC, {0xD4E2C3, 0xE9DDC4, 0xB8CBA4}, Motif::hills},
    };

    if (TTF_Init() != 0) {
        std::fprintf(stderr, "artgen: cannot start the font rasteriser: %s\n", TTF_GetError());
        return 1;
    }
    Lettering words;
    std::vector<Entry> entries;
    entries.push_back({"background0", player_backdrop(), false, 1, 0, 0});
    std::vector<Canvas> list_backdrops;
    for (const auto& theme : themes) {
        list_backdrops.push_back(list_backdrop(theme));
        entries.push_back({theme.name, list_backdrops.back(), false, 1, 0, 0});
    }
    entries.push_back({"sprite0", row_highlight(), true, 2, 0, 0});
    entries.push_back({"sprite1", line_band(), true, 1, 0, 0});
    entries.push_back({"sprite2", word_cursor(), true, 1, 8, 0});
    entries.push_back({"sprite3",
                       pause_icon(72, hex(0xFFFFFF, 0.14), hex(0xFFFFFF, 0.55), hex(0xFFFFFF), 30),
                       true, 2, 0, 0});
    entries.push_back({"sprite4", list_title(), true, 1, 150, 36});
    entries.push_back({"sprite5",
                       pause_icon(64, hex(0x000000, 0.35), hex(0xFFFFFF, 0.35), hex(0xFFFFFF), 26),
                       true, 2, 0, 0});
    entries.push_back({"sprite6", banner(), true, 1, 0, 0});
    entries.push_back({"sprite7", interstitials(words), false, 2, 0, 0});
    entries.push_back({"sprite8", edge_decoration(), true, 1, 0, 210});
    entries.push_back({"sprite9", header_band(list_backdrops), true,
                       static_cast<int>(list_backdrops.size()), 0, 0});

    std::ostringstream table;
    table << "# name\tfile\tframes\torigin_x\torigin_y  (drawn by tools/artgen)\n";
    int failures = 0;
    std::string error;
    for (const auto& e : entries) {
        const std::string file = e.name + ".png";
        if (!e.canvas.save_png(images / file, e.alpha, error)) {
            std::fprintf(stderr, "artgen: cannot write %s: %s\n", file.c_str(), error.c_str());
            ++failures;
        }
        table << e.name << '\t' << file << '\t' << e.frames << '\t' << e.origin_x << '\t'
              << e.origin_y << '\n';
    }
    if (!lirik::files::write_file(pack / "images.tsv", table.str(), error)) {
        std::fprintf(stderr, "artgen: %s\n", error.c_str());
        ++failures;
    }
    // The icon is the window's, not the frames': it stands beside the table, not in it.
    if (!app_icon().save_png(pack / "icon.png", true, error)) {
        std::fprintf(stderr, "artgen: cannot write icon.png: %s\n", error.c_str());
        ++failures;
    }
    if (words.failed()) ++failures;
    std::printf("artgen: %zu images in %s\n", entries.size(), images.string().c_str());
    return failures == 0 ? 0 : 1;
}
