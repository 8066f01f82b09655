#include "platform/sdl/renderer.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace lirik::sdl {

namespace {

bool same_image(const ImageOp& i, const ImageOp& j) {
    return i.frame == j.frame && i.x == j.x && i.y == j.y && i.image == j.image;
}

bool same_optional_image(const std::optional<ImageOp>& a, const std::optional<ImageOp>& b) {
    return a.has_value() == b.has_value() && (!a || same_image(*a, *b));
}

bool same_op(const DrawOp& a, const DrawOp& b) {
    if (a.what.index() != b.what.index()) return false;
    if (const auto* t = std::get_if<TextOp>(&a.what)) {
        const auto& u = std::get<TextOp>(b.what);
        return t->left == u.left && t->y == u.y && t->colour == u.colour && t->font == u.font &&
               t->text == u.text;
    }
    return same_image(std::get<ImageOp>(a.what), std::get<ImageOp>(b.what));
}

SDL_Color colour_of(std::uint32_t c) {
    return SDL_Color{static_cast<Uint8>((c >> 16) & 0xFF), static_cast<Uint8>((c >> 8) & 0xFF),
                     static_cast<Uint8>(c & 0xFF), 255};
}

}  // namespace

bool same_overlay(const Overlay& a, const Overlay& b) {
    return same_optional_image(a.banner, b.banner) && same_optional_image(a.card, b.card) &&
           a.notice == b.notice;
}

bool same_drawing(const FrameDrawing& a, const FrameDrawing& b) {
    return a.view.x == b.view.x && a.view.y == b.view.y && a.view.w == b.view.w &&
           a.view.h == b.view.h && a.clear_colour == b.clear_colour &&
           std::equal(a.ops.begin(), a.ops.end(), b.ops.begin(), b.ops.end(), same_op);
}

SdlRenderer::SdlRenderer(SDL_Renderer* renderer, const content::Pack& pack,
                         const fonts::TtfFonts& fonts, std::size_t text_cache_limit,
                         std::size_t text_bytes_limit)
    : m_renderer(renderer),
      m_pack(pack),
      m_fonts(fonts),
      m_text_limit(std::max<std::size_t>(1, text_cache_limit)),
      m_text_bytes_limit(text_bytes_limit) {
    SDL_RendererInfo info{};
    m_keeps_pixels =
        SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

SdlRenderer::~SdlRenderer() {
    for (auto& [name, img] : m_images)
        destroy(img);
    for (auto& [key, t] : m_lru)
        SDL_DestroyTexture(t.texture);
}

void SdlRenderer::render(const FrameDrawing& frame) {
    m_last_presented = false;
    if (m_valid && same_drawing(frame, m_last)) return;
    const std::optional<SDL_Rect> box =
        m_valid && m_keeps_pixels ? changed_box(m_last, frame) : std::nullopt;
    m_last = frame;
    // What changed paints nothing on the window (lines off the view): nothing to present.
    if (box && SDL_RectEmpty(&*box)) return;
    paint(box ? &*box : nullptr);
}

std::optional<SDL_Rect> SdlRenderer::changed_box(const FrameDrawing& old, const FrameDrawing& now) {
    const View& v = now.view;
    if (v.x != old.view.x || v.y != old.view.y || v.w != old.view.w || v.h != old.view.h ||
        now.clear_colour != old.clear_colour || now.ops.empty() || old.ops.empty() ||
        !same_op(now.ops.front(), old.ops.front()))
        return std::nullopt;
    // The backdrop drawn first repaints the box whole; without one the box would need the fills
    // that only a whole paint makes.
    if (!covered_by_first_op(v)) return std::nullopt;
    SDL_Rect box{0, 0, 0, 0};
    const auto add = [&](const DrawOp* op, const View& view) {
        if (!op) return;
        if (auto r = covers(*op, view)) SDL_UnionRect(&box, &*r, &box);
    };
    const std::size_t n = std::max(old.ops.size(), now.ops.size());
    for (std::size_t i = 1; i < n; ++i) {
        const DrawOp* a = i < old.ops.size() ? &old.ops[i] : nullptr;
        const DrawOp* b = i < now.ops.size() ? &now.ops[i] : nullptr;
        if (a && b && same_op(*a, *b)) continue;
        add(a, old.view);
        add(b, v);
    }
    const SDL_Rect window{0, 0, m_logical_w, m_logical_h};
    SDL_Rect clipped{0, 0, 0, 0};
    SDL_IntersectRect(&box, &window, &clipped);
    return clipped;
}

// The pixels the op paints, as draw_image() and draw_text() place them; nothing when it
// paints none.
std::optional<SDL_Rect> SdlRenderer::covers(const DrawOp& op, const View& v) {
    SDL_FRect r{};
    if (const auto* t = std::get_if<TextOp>(&op.what)) {
        const double top = t->y - v.y;
        if (top >= m_logical_h || top + m_fonts.line_height(t->font) <= 0) return std::nullopt;
        const Text* tex = text(*t);
        if (!tex) return std::nullopt;
        r = {static_cast<float>(std::round(t->left - v.x)), static_cast<float>(std::round(top)),
             static_cast<float>(tex->w) / tex->scale, static_cast<float>(tex->h) / tex->scale};
    } else {
        const auto& i = std::get<ImageOp>(op.what);
        Image* img = image(i.image);
        const Frame* f = frame_of(*img, i.frame);
        if (!f) return std::nullopt;
        const content::ImageDef& d = *img->def;
        r = {static_cast<float>(std::round(i.x - d.origin_x - v.x)),
             static_cast<float>(std::round(i.y - d.origin_y - v.y)), static_cast<float>(f->w),
             static_cast<float>(f->h)};
    }
    const int x0 = static_cast<int>(std::floor(r.x));
    const int y0 = static_cast<int>(std::floor(r.y));
    const int x1 = static_cast<int>(std::ceil(r.x + r.w));
    const int y1 = static_cast<int>(std::ceil(r.y + r.h));
    if (x1 <= x0 || y1 <= y0) return std::nullopt;
    return SDL_Rect{x0, y0, x1 - x0, y1 - y0};
}

void SdlRenderer::set_overlay(Overlay overlay) {
    if (same_overlay(overlay, m_overlay)) return;
    m_overlay = std::move(overlay);
    m_valid = false;
}

void SdlRenderer::await_images(std::set<std::string, std::less<>> names,
                               std::function<void(const std::string&)> want) {
    m_awaited = std::move(names);
    m_wanted.clear();
    m_waited_since.clear();
    m_want = std::move(want);
    m_valid = false;
}

bool SdlRenderer::frames_apart(const std::string& image, std::vector<std::filesystem::path> files) {
    // A file for each frame, or the strip stays whole.
    const content::ImageDef* def = m_pack.image(image);
    if (!def || static_cast<int>(files.size()) != def->frames) return false;
    m_apart[image] = std::move(files);
    if (auto it = m_images.find(image); it != m_images.end()) {
        destroy(it->second);
        m_images.erase(it);
    }
    m_valid = false;
    return true;
}

std::string SdlRenderer::frame_key(std::string_view image, int frame) {
    return std::string(image) + "#" + std::to_string(frame);
}

const std::vector<std::filesystem::path>* SdlRenderer::apart(std::string_view image) const {
    const auto it = m_apart.find(image);
    return it == m_apart.end() || it->second.empty() ? nullptr : &it->second;
}

std::string SdlRenderer::awaited_as(const std::string& image, int frame) const {
    const auto* files = apart(image);
    if (!files) return image;
    const int n = static_cast<int>(files->size());
    return frame_key(image, ((frame % n) + n) % n);
}

bool SdlRenderer::awaited(const std::string& image, int frame) const {
    if (m_awaited.empty()) return false;
    if (!apart(image)) return m_awaited.count(image) > 0;
    return m_awaited.count(awaited_as(image, frame)) > 0;
}

content::ImageDef SdlRenderer::source_of(const Image& img, int frame) const {
    content::ImageDef d = *img.def;
    if (const auto* files = apart(d.name); files && frame < static_cast<int>(files->size())) {
        d.file = (*files)[static_cast<std::size_t>(frame)];
        d.frames = 1;
    }
    return d;
}

void SdlRenderer::reload_image(const std::string& key) {
    if (auto it = m_awaited.find(key); it != m_awaited.end()) m_awaited.erase(it);
    m_valid = false;
    // A frame apart goes alone: the others were decoded from files of their own.
    const auto hash = key.rfind('#');
    if (hash != std::string::npos && apart(std::string_view(key).substr(0, hash))) {
        const auto it = m_images.find(std::string_view(key).substr(0, hash));
        if (it == m_images.end()) return;
        Image& img = it->second;
        int frame = -1;
        std::from_chars(key.data() + hash + 1, key.data() + key.size(), frame);
        if (img.decoding && img.decoding_frame == frame) img.decoding.reset();
        if (frame >= 0 && frame < static_cast<int>(img.frames.size())) {
            Frame& f = img.frames[static_cast<std::size_t>(frame)];
            if (f.texture) SDL_DestroyTexture(f.texture);
            f = Frame{};
        }
        img.failed = false;
        return;
    }
    if (auto it = m_images.find(key); it != m_images.end()) {
        destroy(it->second);
        m_images.erase(it);
    }
    m_valid = false;
}

void SdlRenderer::flush() {
    if (m_valid) return;
    if (m_left_for_later) {
        m_left_for_later = false;
        return;
    }
    paint();
}

void SdlRenderer::paint(const SDL_Rect* box) {
    ++m_paint;
    const View& v = m_last.view;
    const int lw = static_cast<int>(std::lround(v.w));
    const int lh = static_cast<int>(std::lround(v.h));
    if (lw != m_logical_w || lh != m_logical_h) {
        SDL_RenderSetLogicalSize(m_renderer, lw, lh);
        m_logical_w = lw;
        m_logical_h = lh;
    }
    m_left_for_later = false;
    if (!prepare()) {
        // What the window shows is not this frame: the next paint goes on with it.
        m_valid = false;
        m_last_presented = false;
        m_left_for_later = true;
        return;
    }
    // Letterbox bars stay black; the layout's own area takes the screen's colour. Both fills
    // cost more than the rest of a paint, so they are left out when an opaque backdrop drawn
    // first covers the whole window pixel for pixel anyway. In a box, every op is drawn as in a
    // whole paint, clipped to it: the backdrop first, then the rest over it.
    if (box) {
        SDL_RenderSetClipRect(m_renderer, box);
        ++m_partial_paints;
    } else if (!covered_by_first_op(v)) {
        SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
        SDL_RenderClear(m_renderer);
        const SDL_Color clear = colour_of(m_last.clear_colour);
        SDL_SetRenderDrawColor(m_renderer, clear.r, clear.g, clear.b, 255);
        SDL_RenderFillRect(m_renderer, nullptr);
    }

    for (const DrawOp& op : m_last.ops) {
        if (const auto* t = std::get_if<TextOp>(&op.what))
            draw_text(*t, v.x, v.y);
        else
            draw_image(std::get<ImageOp>(op.what), v.x, v.y);
    }
    if (m_overlay.banner) draw_image(*m_overlay.banner, 0, 0);
    if (m_overlay.notice) draw_notice(*m_overlay.notice);
    if (m_overlay.card) draw_image(*m_overlay.card, 0, 0);
    if (box) SDL_RenderSetClipRect(m_renderer, nullptr);

    SDL_RenderPresent(m_renderer);
    trim_images();
    trim_texts();
    m_valid = true;
    m_last_presented = true;
    ++m_presented;
}

bool SdlRenderer::covered_by_first_op(const View& v) {
    if (m_last.ops.empty()) return false;
    const auto* op = std::get_if<ImageOp>(&m_last.ops.front().what);
    if (!op) return false;
    // Unscaled and without bars: one logical unit is one pixel of the window.
    // The window's size changes only with an invalidate().
    if (m_output_w < 0 && SDL_GetRendererOutputSize(m_renderer, &m_output_w, &m_output_h) != 0)
        m_output_w = -1;
    float sx = 0, sy = 0;
    SDL_RenderGetScale(m_renderer, &sx, &sy);
    if (m_output_w != m_logical_w || m_output_h != m_logical_h || sx != 1.0F || sy != 1.0F)
        return false;
    Image* img = image(op->image);
    const Frame* f = frame_of(*img, op->frame);
    if (!f || !img->opaque) return false;
    const content::ImageDef& d = *img->def;
    const double x = std::round(op->x - d.origin_x - v.x);
    const double y = std::round(op->y - d.origin_y - v.y);
    return x <= 0 && y <= 0 && x + f->w >= m_logical_w && y + f->h >= m_logical_h;
}

SdlRenderer::Image* SdlRenderer::image(const std::string& name) {
    if (auto it = m_images.find(name); it != m_images.end()) {
        it->second.used = m_paint;
        return &it->second;
    }
    // Old screens' images go before a new one is decoded, so the two never add up.
    trim_images();
    Image img;
    img.used = m_paint;
    img.def = m_pack.image(name);
    if (img.def) {
        img.frames.resize(static_cast<std::size_t>(std::max(1, img.def->frames)));
    } else {
        img.failed = true;
        // A pack made small on purpose (a test's) lacks images; said once, and no failure.
        if (m_unknown.insert(name).second)
            std::fprintf(stderr, "lirik: no image named %s in the pack\n", name.c_str());
    }
    return &m_images.emplace(name, std::move(img)).first->second;
}

int SdlRenderer::cell(const Image& img, int frame) {
    const int frames = static_cast<int>(img.frames.size());
    return ((frame % frames) + frames) % frames;
}

bool SdlRenderer::made(const Image& img, int frame) {
    return img.failed || img.frames[static_cast<std::size_t>(cell(img, frame))].texture;
}

const SdlRenderer::Frame* SdlRenderer::frame_of(Image& img, int frame) {
    // A stand-in is never drawn, nor decoded: its image is on its way.
    if (img.failed || awaited(img.def->name, frame)) return nullptr;
    frame = cell(img, frame);
    Frame& f = img.frames[static_cast<std::size_t>(frame)];
    if (!f.texture) make_frames(img, frame);
    return f.texture ? &f : nullptr;
}

// Makes the frame at once, finishing a decoding begun in steps.
void SdlRenderer::make_frames(Image& img, int frame) {
    while (!made(img, frame))
        make_frames_step(img, frame);
}

// Decodes the image and makes the frame asked for; an image whose second frame is asked for is
// animating, so then every frame is made from the one decoding. The file is opened and decoded
// as the loader did: one replaced since by anything the loader refuses is not drawn. Within a
// budget the rows come a step at a time, about this many pixels a step.
void SdlRenderer::make_frames_step(Image& img, int frame) {
    constexpr int k_pixels_a_step = 1 << 16;
    if (!img.decoding) {
        ++m_image_loads;
        const content::ImageDef d = source_of(img, frame);
        std::string bytes;
        if (std::string problem = content::png::read_image(d, bytes); !problem.empty()) {
            img.failed = true;
            report(d.name, problem);
            return;
        }
        img.decoding = std::make_unique<content::png::StepDecoder>(std::move(bytes), d.frames);
        img.decoding_frame = frame;
        if (m_budget_ms > 0) return;
    }
    // A frame apart being decoded is finished first, whichever frame was asked for.
    const bool one_apart = apart(img.def->name) != nullptr;
    if (one_apart) frame = img.decoding_frame;
    const int width = img.def->frame_width * (one_apart ? 1 : img.def->frames);
    const int rows = m_budget_ms > 0 ? std::max(1, k_pixels_a_step / std::max(1, width))
                                     : std::numeric_limits<int>::max();
    if (!img.decoding->step(rows)) return;
    content::png::Decoded decoded = img.decoding->take();
    img.decoding.reset();
    content::png::vet_decoded(source_of(img, frame), decoded);
    make_textures(img, frame, decoded);
}

void SdlRenderer::make_textures(Image& img, int frame, const content::png::Decoded& decoded) {
    const content::ImageDef& d = *img.def;
    std::string problem = decoded.problem;
    const content::png::Image& pixels = decoded.image;
    // A frame apart is the whole of what was decoded, and never brings the others with it.
    const bool one_apart = apart(d.name) != nullptr;
    const bool all = img.decoded && !one_apart;
    if (problem.empty()) {
        // Opaque images (the backdrops) are copied, not blended, in the renderer's own pixel
        // format: blending a full-screen image costs a software renderer many milliseconds.
        img.opaque = pixels.opaque;
        img.decoded = !one_apart;
        const SDL_Rect whole{0, 0, pixels.width, pixels.height};
        const int pitch = pixels.width * 4;
        auto* base = const_cast<std::uint32_t*>(pixels.pixels.data());
        for (std::size_t i = 0; i < img.frames.size(); ++i) {
            Frame& f = img.frames[i];
            if (f.texture || (!all && static_cast<int>(i) != frame)) continue;
            const SDL_Rect cell{one_apart ? 0 : static_cast<int>(i) * d.frame_width, 0,
                                d.frame_width, d.height};
            SDL_Rect clip;
            if (!SDL_IntersectRect(&cell, &whole, &clip)) continue;
            // The frame's pixels in place, rows a whole strip apart: copied once into its texture.
            SDL_Surface* part =
                SDL_CreateRGBSurfaceWithFormatFrom(base + clip.y * pixels.width + clip.x, clip.w,
                                                   clip.h, 32, pitch, SDL_PIXELFORMAT_ARGB8888);
            if (!part) continue;
            f.texture = SDL_CreateTextureFromSurface(m_renderer, part);
            SDL_FreeSurface(part);
            if (!f.texture) continue;
            f.w = clip.w;
            f.h = clip.h;
            SDL_SetTextureBlendMode(f.texture,
                                    img.opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
            SDL_SetTextureScaleMode(f.texture, SDL_ScaleModeLinear);
        }
        if (!img.frames[static_cast<std::size_t>(frame)].texture)
            problem = std::string("cannot make a texture: ") + SDL_GetError();
    }
    if (!problem.empty()) {
        img.failed = true;
        report(d.name, problem);
    }
}

void SdlRenderer::report(const std::string& image, const std::string& message) {
    const bool first = m_failed.empty();
    const bool known = std::find_if(m_failed.begin(), m_failed.end(), [&](const auto& f) {
                           return f.image == image;
                       }) != m_failed.end();
    if (known) return;
    m_failed.push_back({image, message});
    std::fprintf(stderr, "lirik: cannot draw image %s: %s%s\n", image.c_str(), message.c_str(),
                 first ? "; it is left out of every frame that shows it" : "");
}

void SdlRenderer::destroy(Image& img) {
    for (Frame& f : img.frames)
        if (f.texture) SDL_DestroyTexture(f.texture);
    img.frames.clear();
}

std::size_t SdlRenderer::cached_frames() const {
    std::size_t n = 0;
    for (const auto& [name, img] : m_images)
        for (const Frame& f : img.frames)
            n += f.texture != nullptr;
    return n;
}

// Keeps the images this paint drew and the few drawn most recently before it.
void SdlRenderer::trim_images() {
    std::size_t current = 0;
    for (const auto& [name, img] : m_images)
        current += img.used == m_paint;
    while (m_images.size() > current + k_recent_images) {
        auto oldest = m_images.end();
        for (auto it = m_images.begin(); it != m_images.end(); ++it)
            if (it->second.used != m_paint &&
                (oldest == m_images.end() || it->second.used < oldest->second.used))
                oldest = it;
        destroy(oldest->second);
        m_images.erase(oldest);
    }
}

// Drops the least recent lines over the count or the byte budget, never one this paint drew.
void SdlRenderer::trim_texts() {
    while (!m_lru.empty() && m_lru.back().second.used != m_paint &&
           (m_lru.size() > m_text_limit || m_text_bytes > m_text_bytes_limit)) {
        const Text& t = m_lru.back().second;
        SDL_DestroyTexture(t.texture);
        m_text_bytes -= static_cast<std::size_t>(t.w) * static_cast<std::size_t>(t.h) * 4;
        m_texts.erase(m_lru.back().first);
        m_lru.pop_back();
    }
}

bool SdlRenderer::prepare() {
    m_more_to_make = false;
    if (m_budget_ms <= 0 && m_awaited.empty()) return true;
    std::vector<const ImageOp*> images;
    for (const DrawOp& op : m_last.ops)
        if (const auto* i = std::get_if<ImageOp>(&op.what)) images.push_back(i);
    if (m_overlay.banner) images.push_back(&*m_overlay.banner);
    if (m_overlay.card) images.push_back(&*m_overlay.card);
    // The frame waits for an image still on its way, the rest made meanwhile, for so long.
    bool waiting = false;
    const std::uint64_t now = SDL_GetPerformanceCounter();
    for (const ImageOp* op : images) {
        if (!awaited(op->image, op->frame)) continue;
        const std::string key = awaited_as(op->image, op->frame);
        const auto on_its_way = m_awaited.find(key);
        if (m_wanted.insert(key).second && m_want) m_want(key);
        const std::uint64_t since = m_waited_since.try_emplace(key, now).first->second;
        if (static_cast<double>(now - since) * 1000.0 /
                static_cast<double>(SDL_GetPerformanceFrequency()) >=
            m_longest_wait_ms) {
            m_awaited.erase(on_its_way);
            continue;
        }
        waiting = true;
    }
    if (m_budget_ms <= 0) return !waiting;
    // The images made in earlier paints count as this one's first, so that making the others
    // never lets them go.
    for (const ImageOp* op : images)
        if (auto it = m_images.find(op->image); it != m_images.end()) it->second.used = m_paint;
    // A paint makes one thing at least, however small the budget, so every frame comes.
    const std::uint64_t start = SDL_GetPerformanceCounter();
    const long done = m_image_loads + m_steps + m_text_renders;
    const auto spent = [&] {
        m_more_to_make = m_image_loads + m_steps + m_text_renders > done &&
                         static_cast<double>(SDL_GetPerformanceCounter() - start) * 1000.0 /
                                 static_cast<double>(SDL_GetPerformanceFrequency()) >=
                             m_budget_ms;
        return m_more_to_make;
    };
    // An image is decoded over as many paints as it takes, a few rows a step.
    for (const ImageOp* op : images) {
        if (awaited(op->image, op->frame)) continue;
        Image& img = *image(op->image);
        while (!made(img, op->frame)) {
            if (spent()) return false;
            make_frames_step(img, cell(img, op->frame));
            ++m_steps;
        }
    }
    const View& v = m_last.view;
    for (const DrawOp& op : m_last.ops) {
        const auto* t = std::get_if<TextOp>(&op.what);
        if (!t) continue;
        const double top = t->y - v.y;
        if (top >= m_logical_h || top + m_fonts.line_height(t->font) <= 0) continue;
        if (spent()) return false;
        text(*t);
    }
    return !waiting;
}

void SdlRenderer::draw_image(const ImageOp& op, double dx, double dy) {
    Image* img = image(op.image);
    const Frame* f = frame_of(*img, op.frame);
    if (!f) return;
    const content::ImageDef& d = *img->def;
    const SDL_FRect dst{static_cast<float>(std::round(op.x - d.origin_x - dx)),
                        static_cast<float>(std::round(op.y - d.origin_y - dy)),
                        static_cast<float>(f->w), static_cast<float>(f->h)};
    SDL_RenderCopyF(m_renderer, f->texture, nullptr, &dst);
}

const SdlRenderer::Text* SdlRenderer::text(const TextOp& op) {
    // Text is rasterised at the pixels it lands on, so that it stays crisp when the layout is
    // scaled up (a dense phone screen, a large window): the face at the scaled size, for this
    // line only, as its metrics are the layout's.
    float sx = 1, sy = 1;
    SDL_RenderGetScale(m_renderer, &sx, &sy);
    const content::FontDef* def = m_pack.font(op.font);
    const int point = def ? def->point_size : 0;
    const int scaled = static_cast<int>(std::lround(point * std::min(sx, sy)));
    const bool resized = point > 0 && scaled > point;
    m_key.clear();
    m_key.append(std::to_string(resized ? scaled : point)).push_back('\x1f');
    m_key.append(op.font).push_back('\x1f');
    m_key.append(std::to_string(op.colour)).push_back('\x1f');
    m_key.append(op.text);
    if (auto it = m_texts.find(m_key); it != m_texts.end()) {
        m_lru.splice(m_lru.begin(), m_lru, it->second);
        it->second->second.used = m_paint;
        return &it->second->second;
    }
    TTF_Font* face = m_fonts.face(op.font);
    if (!face) return nullptr;
    if (resized) TTF_SetFontSize(face, scaled);
    SDL_Surface* surface = TTF_RenderUTF8_Blended(face, op.text.c_str(), colour_of(op.colour));
    if (resized) TTF_SetFontSize(face, point);
    if (!surface) return nullptr;
    ++m_text_renders;
    Text t;
    t.scale = resized ? static_cast<float>(scaled) / static_cast<float>(point) : 1;
    t.texture = SDL_CreateTextureFromSurface(m_renderer, surface);
    t.w = surface->w;
    t.h = surface->h;
    t.used = m_paint;
    SDL_FreeSurface(surface);
    if (!t.texture) return nullptr;
    SDL_SetTextureBlendMode(t.texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t.texture, SDL_ScaleModeLinear);
    m_text_bytes += static_cast<std::size_t>(t.w) * static_cast<std::size_t>(t.h) * 4;
    m_lru.emplace_front(m_key, t);
    m_texts.emplace(m_key, m_lru.begin());
    return &m_lru.front().second;
}

// White on a dark band at the layout's bottom left, clear of the pause key at the right.
void SdlRenderer::draw_notice(const std::string& notice) {
    constexpr double k_margin = 8, k_padding = 6;
    const std::string font = "font1";
    const double w = m_fonts.text_width(font, notice);
    const double h = m_fonts.line_height(font);
    const double left = k_margin + k_padding;
    const double top = m_logical_h - k_margin - k_padding - h;
    const SDL_FRect band{static_cast<float>(k_margin), static_cast<float>(top - k_padding),
                         static_cast<float>(w + 2 * k_padding),
                         static_cast<float>(h + 2 * k_padding)};
    SDL_SetRenderDrawBlendMode(m_renderer, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 215);
    SDL_RenderFillRectF(m_renderer, &band);
    SDL_SetRenderDrawBlendMode(m_renderer, SDL_BLENDMODE_NONE);
    TextOp op;
    op.text = notice;
    op.x = op.left = left;
    op.y = top;
    op.width = w;
    op.font = font;
    op.colour = k_white;
    draw_text(op, 0, 0);
}

void SdlRenderer::draw_text(const TextOp& op, double dx, double dy) {
    const double top = op.y - dy;
    // A line off the view is not rasterised at all.
    if (top >= m_logical_h || top + m_fonts.line_height(op.font) <= 0) return;
    const Text* t = text(op);
    if (!t) return;
    const SDL_FRect dst{static_cast<float>(std::round(op.left - dx)),
                        static_cast<float>(std::round(top)), static_cast<float>(t->w) / t->scale,
                        static_cast<float>(t->h) / t->scale};
    SDL_RenderCopyF(m_renderer, t->texture, nullptr, &dst);
}

}  // namespace lirik::sdl
