// Paints the frames the world draws: images from the pack, text with the same faces that
// measured it, cached as textures. A frame that draws the same as the last one is not painted
// again; on a software renderer, which keeps what it painted, one that differs in a few ops
// paints only the box around what they covered and cover now. Both caches are bounded: what the
// frame being painted uses stays, and of the rest only a few recent images and a small budget of
// text are kept, so memory does not grow with the songs visited.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "content/pack.h"
#include "content/png_image.h"
#include "platform/fonts/ttf_metrics.h"
#include "runtime/drawing.h"

struct SDL_Rect;
struct SDL_Renderer;
struct SDL_Texture;

namespace lirik::sdl {

// What stands over the app's frame on the display, in interface-layer units: the ads, and a
// notice of the desktop's own (a line of text at the bottom left, over the app, under the card).
struct Overlay {
    std::optional<ImageOp> banner;
    std::optional<ImageOp> card;
    std::optional<std::string> notice;
};

bool same_overlay(const Overlay& a, const Overlay& b);
bool same_drawing(const FrameDrawing& a, const FrameDrawing& b);

class SdlRenderer final : public Renderer {
  public:
    static constexpr std::size_t k_default_text_cache = 512;
    // Pixels of text kept beyond what the frame being painted shows.
    static constexpr std::size_t k_default_text_bytes = 1 << 20;
    // Images kept beyond those the frame being painted draws.
    static constexpr std::size_t k_recent_images = 2;

    SdlRenderer(SDL_Renderer* renderer, const content::Pack& pack, const fonts::TtfFonts& fonts,
                std::size_t text_cache_limit = k_default_text_cache,
                std::size_t text_bytes_limit = k_default_text_bytes);
    ~SdlRenderer() override;
    SdlRenderer(const SdlRenderer&) = delete;
    SdlRenderer& operator=(const SdlRenderer&) = delete;

    // Paints and presents the frame unless it is the same as the last one painted.
    void render(const FrameDrawing& frame) override;
    // The overlay shows from the next paint on; flush() paints at once when it changed, or when
    // the last frame is not presented yet, unless the paint just before it was one left for
    // later: a frame made ready over several paints spends one budget a frame, not two.
    void set_overlay(Overlay overlay);
    void flush();
    // The image's file changed (a page wrote the real image over a stand-in): it is decoded
    // again, and the next frame painted whatever. `key` is the image's name, or a frame_key()
    // for a frame whose file came apart.
    void reload_image(const std::string& key);
    // Images whose files are still on their way, the pack holding clear stand-ins (a page's,
    // which fetches them after its first frame): a frame that draws one is not presented until
    // reload_image() says it is in, and `want` is told the first time a frame draws it, so that
    // it comes at once.
    void await_images(std::set<std::string, std::less<>> names,
                      std::function<void(const std::string&)> want);
    bool awaiting() const { return !m_awaited.empty(); }
    // An image whose frames come as files of their own, frame i in files[i] (a page's, which
    // fetches only the frames it draws): each frame is decoded from its own file as it is first
    // drawn. One such frame on its way is awaited, wanted and reloaded as frame_key(image, i).
    // False, and the strip stays whole, unless there is a file for each of its frames.
    bool frames_apart(const std::string& image, std::vector<std::filesystem::path> files);
    static std::string frame_key(std::string_view image, int frame);
    // How long a frame waits for an image on its way before it is presented with the stand-in
    // (a fetch that failed, a slow network): the screen never stays on the last one for good,
    // and the image still shows once it comes.
    void set_longest_image_wait(double ms) { m_longest_wait_ms = ms; }
    static constexpr double k_longest_image_wait_ms = 3000;
    // The window lost what it showed (exposed, resized): the next frame is painted whatever.
    void invalidate() {
        m_valid = false;
        m_output_w = -1;
    }

    // At most this long, in milliseconds, decoding images and rasterising lines in one paint: a
    // frame that needs more is made ready over the next paints and presented once whole, so that
    // no paint holds the thread for long (a page's, which the browser needs back). 0, the
    // default: every frame is presented at once, whatever it costs.
    void set_preparation_budget(double ms) { m_budget_ms = ms; }
    // A frame is being made over several paints, with more of it to make than the images on
    // their way.
    bool making() const { return !m_valid && m_more_to_make; }
    // Paints the frame being made once more, within the budget: a page calls it in tasks of
    // their own between its frames, so that the frame comes sooner and no task is long.
    void make_more() {
        if (!m_valid) paint();
    }

    bool last_presented() const { return m_last_presented; }
    long frames_presented() const { return m_presented; }
    // Of those, the frames painted only in the box around their changes.
    long partial_paints() const { return m_partial_paints; }
    // Lines of text rasterised so far; a steady screen adds none.
    long text_renders() const { return m_text_renders; }
    std::size_t cached_texts() const { return m_texts.size(); }
    std::size_t cached_text_bytes() const { return m_text_bytes; }
    // Images decoded so far; an image drawn again while it is cached adds none.
    long image_loads() const { return m_image_loads; }
    std::size_t cached_images() const { return m_images.size(); }
    // Frames of images held as textures: only those drawn since the image was decoded.
    std::size_t cached_frames() const;

    // An image of the pack that could not be drawn: gone, or no longer what the loader checked.
    // Each is reported once on stderr and left out of every frame after.
    struct Failure {
        std::string image;
        std::string message;  // the file and why
    };
    const std::vector<Failure>& failures() const { return m_failed; }

  private:
    // A texture per frame, made when the frame is first drawn: a strip of frames of which a
    // screen shows one costs the memory of that one.
    struct Frame {
        SDL_Texture* texture = nullptr;
        int w = 0, h = 0;
    };
    struct Image {
        std::vector<Frame> frames;
        const content::ImageDef* def = nullptr;
        long used = 0;  // the paint that last drew it
        bool opaque = false;
        bool decoded = false;  // decoded once already: a second frame drawn makes all of them
        bool failed = false;
        // A decoding begun within a paint's budget and carried on in the next ones; of one
        // frame, for frames apart.
        std::unique_ptr<content::png::StepDecoder> decoding;
        int decoding_frame = 0;
    };
    struct Text {
        SDL_Texture* texture = nullptr;
        int w = 0, h = 0;  // texture pixels
        float scale = 1;   // texture pixels per layout unit
        long used = 0;
    };
    using TextList = std::list<std::pair<std::string, Text>>;

    // The whole frame, or only within `box` (pixels of an unscaled window).
    void paint(const SDL_Rect* box = nullptr);
    // The box around what the ops that differ between `old` and `now` cover, when `now` can be
    // painted over `old` in it; nothing when it must be painted whole.
    std::optional<SDL_Rect> changed_box(const FrameDrawing& old, const FrameDrawing& now);
    std::optional<SDL_Rect> covers(const DrawOp& op, const View& v);
    // Within the budget, makes what the frame draws that is not made yet; false when some is
    // left for the next paint.
    bool prepare();
    void draw_image(const ImageOp& op, double dx, double dy);
    void draw_text(const TextOp& op, double dx, double dy);
    void draw_notice(const std::string& notice);
    Image* image(const std::string& name);
    const Frame* frame_of(Image& img, int frame);
    // Whether the frame is made or cannot be; `frame` wrapped to the image's frames.
    static bool made(const Image& img, int frame);
    static int cell(const Image& img, int frame);
    // The files of an image's frames apart, if they are; what a frame of it is awaited as; what
    // a frame is decoded from.
    const std::vector<std::filesystem::path>* apart(std::string_view image) const;
    std::string awaited_as(const std::string& image, int frame) const;
    // Whether the image, or the frame of it apart, is on its way; cheap while nothing is.
    bool awaited(const std::string& image, int frame) const;
    content::ImageDef source_of(const Image& img, int frame) const;
    void make_frames(Image& img, int frame);
    // One step of making a frame: the file read, some rows decoded, or the textures made.
    void make_frames_step(Image& img, int frame);
    void make_textures(Image& img, int frame, const content::png::Decoded& decoded);
    void report(const std::string& image, const std::string& message);
    static void destroy(Image& img);
    const Text* text(const TextOp& op);
    void trim_images();
    bool covered_by_first_op(const View& v);
    void trim_texts();

    SDL_Renderer* m_renderer;
    const content::Pack& m_pack;
    const fonts::TtfFonts& m_fonts;
    std::size_t m_text_limit;
    std::size_t m_text_bytes_limit;
    std::size_t m_text_bytes = 0;

    std::map<std::string, Image, std::less<>> m_images;
    TextList m_lru;  // most recent first
    std::unordered_map<std::string, TextList::iterator> m_texts;
    std::string m_key;

    FrameDrawing m_last;
    Overlay m_overlay;
    bool m_valid = false;
    bool m_keeps_pixels = false;  // a software renderer: what it painted stays until painted over
    bool m_last_presented = false;
    bool m_left_for_later = false;  // the last paint's frame was not ready
    bool m_more_to_make = false;    // and its budget ran out before all of it was made
    long m_presented = 0;
    long m_partial_paints = 0;
    long m_text_renders = 0;
    long m_image_loads = 0;
    long m_steps = 0;  // of images made in steps
    long m_paint = 0;
    double m_budget_ms = 0;
    std::vector<Failure> m_failed;
    std::set<std::string, std::less<>> m_unknown;
    std::map<std::string, std::vector<std::filesystem::path>, std::less<>> m_apart;
    std::set<std::string, std::less<>> m_awaited;
    std::set<std::string, std::less<>> m_wanted;  // of those, the ones `m_want` was told of
    std::map<std::string, std::uint64_t, std::less<>> m_waited_since;  // performance counter
    double m_longest_wait_ms = k_longest_image_wait_ms;
    std::function<void(const std::string&)> m_want;
    int m_logical_w = 0, m_logical_h = 0;
    int m_output_w = -1, m_output_h = -1;  // asked again after invalidate()
};

}  // namespace lirik::sdl
