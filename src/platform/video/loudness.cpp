/*
 * Measures a sound's integrated loudness and true peak by running it through a libavfilter graph
 * that ends in the ebur128 meter, and searches for the loudnorm target that lands on a wanted
 * loudness. Each measurement builds its own graph, feeds it in chunks, reads the meter's values
 * from the metadata of the frames that come out, then flushes it. The search measures the
 * untouched sound once, then the filtered sound a few times, moving the target by each pass's
 * error. The libav log level set on the way is process-wide.
 */
#include "platform/video/loudness.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lirik::video {

namespace {

constexpr int k_chunk = 4096;        // samples a channel fed at a time
constexpr double k_tolerance = 0.2;  // LU: close enough not to measure again
// Each pass filters and measures the whole sound again, so this bounds the time a search takes.
constexpr int k_passes = 4;

std::string av_error(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Frees the graph and frame on whichever return is taken. The source and sink belong to the graph
// and go with it.
struct Graph {
    AVFilterGraph* graph = avfilter_graph_alloc();
    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;
    AVFrame* frame = av_frame_alloc();
    ~Graph() {
        av_frame_free(&frame);
        avfilter_graph_free(&graph);
    }
    Graph() = default;
    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;
};

double metadata(const AVFrame* frame, const char* key, double otherwise) {
    const AVDictionaryEntry* e = av_dict_get(frame->metadata, key, nullptr, 0);
    return e ? std::strtod(e->value, nullptr) : otherwise;
}

}  // namespace

std::optional<Loudness> measure_loudness(std::span<const float> samples, int rate, int channels,
                                         bool stereo, const std::string& chain,
                                         std::string& error) {
    av_log_set_level(AV_LOG_ERROR);
    Graph g;
    if (!g.graph || !g.frame) {
        error = "out of memory";
        return std::nullopt;
    }
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, channels);
    char layout_name[64] = {};
    av_channel_layout_describe(&layout, layout_name, sizeof layout_name);
    // A time base of one sample lets the frames below carry their sample index as timestamp.
    const std::string args = "sample_rate=" + std::to_string(rate) +
                             ":sample_fmt=flt:channel_layout=" + layout_name + ":time_base=1/" +
                             std::to_string(rate);
    int rc = avfilter_graph_create_filter(&g.source, avfilter_get_by_name("abuffer"), "in",
                                          args.c_str(), nullptr, g.graph);
    if (rc >= 0)
        rc = avfilter_graph_create_filter(&g.sink, avfilter_get_by_name("abuffersink"), "out",
                                          nullptr, nullptr, g.graph);
    // The meter at 48 kHz, the file's rate, so it hears what the file will hold.
    const bool doubled = stereo && channels == 1;
    // The caller's chain runs first, at the input's rate. The layout is named again after it
    // because a filter may leave it unnamed, and pan copies a lone channel into both without
    // lowering it.
    const std::string full = (chain.empty() ? "" : chain + ",") +
                             "aresample=48000,aformat=channel_layouts=" + layout_name +
                             (doubled ? ",pan=stereo|c0=c0|c1=c0" : "") +
                             ",ebur128=peak=true:metadata=1";
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    if (rc >= 0 && outputs && inputs) {
        // The names are seen from the chain: its open input joins the source's output, its open
        // output the sink's input.
        outputs->name = av_strdup("in");
        outputs->filter_ctx = g.source;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = g.sink;
        rc = avfilter_graph_parse_ptr(g.graph, full.c_str(), &inputs, &outputs, nullptr);
        if (rc >= 0) rc = avfilter_graph_config(g.graph, nullptr);
    }
    avfilter_inout_free(&outputs);
    avfilter_inout_free(&inputs);
    if (rc < 0) {
        error = "cannot measure the sound's loudness with '" + full + "': " + av_error(rc);
        return std::nullopt;
    }

    // Silence keeps this peak of -200, since only peaks above zero reach the logarithm.
    Loudness found{-70, -200};
    bool measured = false;
    // Empties the sink. Needing more input and having reached the end both count as success; any
    // other code stays in the shared rc for the caller's message.
    auto drain = [&]() -> bool {
        for (;;) {
            rc = av_buffersink_get_frame(g.sink, g.frame);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
            if (rc < 0) return false;
            // The integrated value covers the sound so far, so the last frame's stands. Peaks are
            // linear and the highest channel wins: 0.5 becomes about -6.02 dBTP.
            found.integrated = metadata(g.frame, "lavfi.r128.I", found.integrated);
            for (int ch = 0; ch < (doubled ? 2 : channels); ++ch) {
                char key[64];
                std::snprintf(key, sizeof key, "lavfi.r128.true_peaks_ch%d", ch);
                const double peak = metadata(g.frame, key, 0);
                if (peak > 0) found.true_peak = std::max(found.true_peak, 20 * std::log10(peak));
            }
            measured = true;
            av_frame_unref(g.frame);
        }
    };
    // Samples per channel; 10000 of them go in as 4096, 4096 and 1808. A total that is a multiple
    // of the chunk leaves through the break.
    const std::size_t total = samples.size() / static_cast<std::size_t>(channels);
    for (std::size_t at = 0; at <= total; at += k_chunk) {
        const int n = static_cast<int>(std::min<std::size_t>(k_chunk, total - at));
        if (n == 0) break;
        AVFrame* in = av_frame_alloc();
        in->format = AV_SAMPLE_FMT_FLT;
        in->sample_rate = rate;
        av_channel_layout_default(&in->ch_layout, channels);
        in->nb_samples = n;
        in->pts = static_cast<std::int64_t>(at);
        if (av_frame_get_buffer(in, 0) < 0) {
            av_frame_free(&in);
            error = "out of memory";
            return std::nullopt;
        }
        std::memcpy(in->data[0], samples.data() + at * static_cast<std::size_t>(channels),
                    static_cast<std::size_t>(n * channels) * sizeof(float));
        // The graph takes over the frame's buffer; only the emptied frame is left to free.
        rc = av_buffersrc_add_frame(g.source, in);
        av_frame_free(&in);
        if (rc < 0 || !drain()) {
            error = "cannot measure the sound's loudness: " + av_error(rc);
            return std::nullopt;
        }
    }
    // The null frame marks the end, so filters that look ahead give up their tail. If no metered
    // frame ever came out, the starting values are not passed off as a result.
    rc = av_buffersrc_add_frame(g.source, nullptr);
    if (rc < 0 || !drain() || !measured) {
        error = "cannot measure the sound's loudness: " + av_error(rc);
        return std::nullopt;
    }
    return found;
}

// Targets of -14 and -1 give "loudnorm=I=-14.00:TP=-1.00:LRA=11".
std::string loudnorm_chain(double integrated, double true_peak) {
    char text[128];
    std::snprintf(text, sizeof text, "loudnorm=I=%.2f:TP=%.2f:LRA=11", integrated, true_peak);
    return text;
}

std::optional<Normalised> normalise(std::span<const float> samples, int rate, int channels,
                                    bool stereo, double integrated, double true_peak,
                                    std::string& error) {
    Normalised n;
    const auto before = measure_loudness(samples, rate, channels, stereo, "", error);
    if (!before) return std::nullopt;
    n.before = *before;
    // loudnorm's limiter and its gain gate make the result a smooth but not a straight
    // function of the target: a secant step from two measured passes, a few at most.
    double aim = integrated;
    double last_aim = 0, last_got = 0;
    for (int pass = 0; pass < k_passes; ++pass) {
        n.chain = loudnorm_chain(aim, true_peak);
        const auto after = measure_loudness(samples, rate, channels, stereo, n.chain, error);
        if (!after) return std::nullopt;
        n.after = *after;
        const double got = after->integrated;
        // Leaves before the aim moves, so chain and after describe the same pass. If no pass comes
        // close enough, the last one is returned as it is, and after shows how far off it was.
        if (std::fabs(got - integrated) <= k_tolerance) break;
        // For a target of -14: an aim of -14 that gives -15 moves to -13 at slope 1; if that gives
        // -14.4, the slope is 0.6 and the next aim about -12.33. Two passes with nearly equal
        // results keep slope 1, which also avoids dividing by an aim that did not move.
        double slope = 1;
        if (pass > 0 && std::fabs(got - last_got) > 1e-3)
            slope = (got - last_got) / (aim - last_aim);
        last_aim = aim;
        last_got = got;
        // loudnorm takes targets from -70 to -5 LUFS.
        aim = std::clamp(aim + (integrated - got) / std::clamp(slope, 0.2, 5.0), -70.0, -5.0);
    }
    return n;
}

}  // namespace lirik::video
