/*
 * Encodes pictures and interleaved float samples, with optional subtitle cues, into an MP4 or WebM
 * file or onto standard output through the FFmpeg libraries. Opening checks the settings, starts
 * the encoders, writes the container's header and builds the sound's filters, so most problems
 * show before the first picture. Pictures are converted and go straight to their encoder; sound
 * passes a filter graph and then a fifo that cuts it into frames of the encoder's size. All
 * packets leave through one shared packet and one interleaving muxer, with timestamps from running
 * counters. The caller adds pictures, sound and cues, then finishes once; after that, or after a
 * failure, further calls are refused.
 */
#include "platform/video/video_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <system_error>
#include <thread>

#include "files/output_file.h"

namespace lirik::video {

namespace fs = std::filesystem;

namespace {

// An unknown code still gets a generic message, so av_strerror's own result is not needed.
std::string av_error(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// These formats name the order of bytes in memory, so the caller's buffer must match byte for
// byte. The last return covers a value outside the enumerators, which the switch lets through.
AVPixelFormat pixel_format(PixelLayout layout) {
    switch (layout) {
        case PixelLayout::rgb24:
            return AV_PIX_FMT_RGB24;
        case PixelLayout::rgba32:
            return AV_PIX_FMT_RGBA;
        case PixelLayout::bgra32:
            return AV_PIX_FMT_BGRA;
        case PixelLayout::argb32:
            return AV_PIX_FMT_ARGB;
    }
    return AV_PIX_FMT_BGRA;
}

// Encoder names as libavcodec knows them, the muxer's as libavformat does, then the file extension
// and the name a caller may ask for. They point at string literals, so a copy stays valid.
struct Choice {
    const char* video;
    const char* audio;
    const char* subtitles;
    const char* format;
    const char* extension;
    const char* name;
};

Choice choice_for(Container c) {
    if (c == Container::webm) return {"libvpx-vp9", "libopus", "webvtt", "webm", ".webm", "webm"};
    return {"libx264", "aac", "mov_text", "mp4", ".mp4", "mp4"};
}

// The lookups by extension and by name, and the list shown in messages, go through this array: a
// new container needs an entry here as well as a branch in choice_for.
constexpr Container k_containers[] = {Container::mp4, Container::webm};

// The encoder's own rate when it takes the wanted rate; otherwise the lowest it takes above
// it (Opus runs at 48 kHz and a few fractions of it), or its highest.
int rate_for(const AVCodec* codec, int wanted) {
    // A null list means the encoder does not restrict its rates; otherwise a zero ends the list.
    const int* rates = codec->supported_samplerates;
    if (!rates) return wanted;
    // With 48000, 24000, 16000, 12000 and 8000 on offer, 44100 gives 48000 as the lowest above it,
    // and 96000 gives 48000 as the highest there is.
    int best = 0;
    int highest = 0;
    for (const int* r = rates; *r != 0; ++r) {
        if (*r == wanted) return wanted;
        highest = std::max(highest, *r);
        if (*r > wanted && (best == 0 || *r < best)) best = *r;
    }
    return best != 0 ? best : highest;
}

// The muxer writes through the tools' one file writer: every write checked, the file created
// afresh beside the target and given its name only when whole.
int write_cb(void* opaque, std::uint8_t* data, int size) {
    auto* out = static_cast<files::OutputFile*>(opaque);
    // The block counts as written whole or not at all; the muxer never sees a short count.
    return out->write(data, static_cast<std::size_t>(size)) ? size : AVERROR(EIO);
}

// Lets the muxer go back to fill in sizes and its index once they are known.
std::int64_t seek_cb(void* opaque, std::int64_t offset, int whence) {
    const int fd = static_cast<files::OutputFile*>(opaque)->fd();
    // A question about the size, not a move: the position is put back after the trip to the end.
    if ((whence & AVSEEK_SIZE) != 0) {
        const off_t here = ::lseek(fd, 0, SEEK_CUR);
        const off_t end = ::lseek(fd, 0, SEEK_END);
        ::lseek(fd, here, SEEK_SET);
        return end;
    }
    // AVSEEK_FORCE is only a hint from libavformat and has to be masked off, as lseek would reject
    // it.
    const off_t at = ::lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
}

// Standard output, which cannot go back: every write checked, no seeking.
int write_stdout_cb(void* opaque, std::uint8_t* data, int size) {
    // A pipe may take part of a block, so the rest is offered again until it is all out. The
    // running byte count grows only after a whole block.
    for (int done = 0; done < size;) {
        const ssize_t n =
            ::write(STDOUT_FILENO, data + done, static_cast<std::size_t>(size - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return AVERROR(EIO);
        done += static_cast<int>(n);
    }
    *static_cast<std::int64_t*>(opaque) += size;
    return size;
}

constexpr int k_io_buffer = 1 << 16;

// hardware_concurrency may answer 0 when it does not know, which becomes 1 thread; 16 cores become
// 8.
int encoder_threads() {
    const unsigned cores = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(cores, 1U, 8U));
}

// What the subtitle encoders parse their styles from; the text is plain, one line a cue.
constexpr const char* k_subtitle_header =
    "[Script Info]\r\nScriptType: v4.00+\r\nPlayResX: 384\r\nPlayResY: 288\r\n\r\n"
    "[V4+ Styles]\r\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, "
    "OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, "
    "Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\r\n"
    "Style: Default,Arial,16,&Hffffff,&Hffffff,&H0,&H0,0,0,0,0,100,100,0,0,1,1,0,2,10,10,10,0"
    "\r\n\r\n[Events]\r\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, "
    "Effect, Text\r\n";

// A cue's text as an ASS event body, which the subtitle encoders take: braces and backslashes
// would be read as commands.
std::string ass_event(const std::string& text) {
    // The fields before the text are read order, layer, style, name, three margins and effect. The
    // style must be one the header above defines.
    std::string body = "0,0,Default,,0,0,0,,";
    // For example "{a}\b" becomes "(a)/b". Line breaks are dropped with no space in their place.
    for (char c : text) {
        if (c == '{' || c == '}')
            body += c == '{' ? '(' : ')';
        else if (c == '\\')
            body += '/';
        else if (c != '\r' && c != '\n')
            body += c;
    }
    return body;
}

}  // namespace

// The extension is compared in lower case, so "clip.MP4" is an MP4; an unknown or absent one gives
// nothing. The unsigned char matters because tolower is undefined for negative values.
std::optional<Container> container_for(const fs::path& file) {
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (Container c : k_containers)
        if (ext == choice_for(c).extension) return c;
    return std::nullopt;
}

// Matches the exact lower-case name, unlike the extension lookup, which folds case.
std::optional<Container> container_named(std::string_view name) {
    for (Container c : k_containers)
        if (name == choice_for(c).name) return c;
    return std::nullopt;
}

// Gives ".mp4, .webm", for the message about a name that fits neither.
std::string container_extensions() {
    std::string out;
    for (Container c : k_containers)
        out += (out.empty() ? "" : ", ") + std::string(choice_for(c).extension);
    return out;
}

// All that an open file owns. It is filled in step by step while opening, and its destructor copes
// with any part still null, so an early return needs no cleanup of its own. The streams belong to
// the format and the source and sink to the graph, so they are not freed separately.
struct VideoFile::State {
    // Also the prefix of error messages, so for standard output it holds those words rather than a
    // path.
    fs::path target;
    std::unique_ptr<files::OutputFile> out;  // none for standard output
    AVIOContext* io = nullptr;
    bool to_stdout = false;
    VideoSettings settings;
    std::string video_name;
    std::string audio_name;

    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVCodecContext* text = nullptr;
    AVStream* video_stream = nullptr;
    AVStream* audio_stream = nullptr;
    AVStream* text_stream = nullptr;
    SwsContext* sws = nullptr;
    AVFilterGraph* graph = nullptr;
    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;
    // The graph gives back blocks of any length while the encoder wants a fixed one; the remainder
    // waits here between calls.
    AVAudioFifo* fifo = nullptr;
    AVFrame* picture = nullptr;
    AVFrame* inner = nullptr;     // a picture smaller than the file's, before it is set in place
    AVFrame* input = nullptr;     // samples on their way into the filter graph
    AVFrame* filtered = nullptr;  // what the graph gives back
    AVFrame* sound = nullptr;
    AVPacket* packet = nullptr;
    int audio_frame = 0;  // samples per encoded audio frame
    // Where a smaller picture's top left corner sits; kept even so that it falls on a whole colour
    // sample in the half-size planes.
    int picture_x = 0, picture_y = 0;

    // Pictures taken so far, and so the timestamp of the next one.
    std::int64_t frames = 0;
    // Samples per channel at the caller's rate, the clock of the graph's input.
    std::int64_t samples_in = 0;
    // Samples per channel at the encoder's rate, the clock of its frames. One second may count
    // 44100 above and 48000 here.
    std::int64_t samples_sent = 0;
    // Taken strictly from the front, so cues must be in order of start, across separate additions
    // too: a late one holds back those behind it.
    std::vector<SubtitleCue> subtitles;
    std::size_t next_cue = 0;
    std::int64_t bytes = 0;
    bool finished = false;
    bool failed = false;

    // The I/O buffer is freed through the context, because libavformat may have replaced the one
    // it was given, and before the context, which does not free it. The output file is a member
    // and outlives this body.
    ~State() {
        av_packet_free(&packet);
        av_frame_free(&sound);
        av_frame_free(&filtered);
        av_frame_free(&input);
        av_frame_free(&picture);
        av_frame_free(&inner);
        if (fifo) av_audio_fifo_free(fifo);
        avfilter_graph_free(&graph);
        sws_freeContext(sws);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        avcodec_free_context(&text);
        avformat_free_context(format);
        if (io) av_freep(&io->buffer);
        avio_context_free(&io);
    }

    // Marks the file as failed for good: the public calls check the flag and refuse to go on with
    // a half-written stream.
    Status fail(std::string what) {
        failed = true;
        return Status{target.string() + ": " + std::move(what)};
    }

    // Moves the packet's times from the encoder's ticks to the stream's, which the muxer may have
    // changed when it wrote the header: frame 30 at 1/30 s becomes 15360 in ticks of 1/15360 s.
    // The muxer takes over the packet's data and leaves it blank for the next use.
    Status write(AVStream* stream, AVRational from) {
        av_packet_rescale_ts(packet, from, stream->time_base);
        packet->stream_index = stream->index;
        const int rc = av_interleaved_write_frame(format, packet);
        if (rc < 0) return fail("cannot write: " + av_error(rc));
        return {};
    }

    // Sends a frame (null drains) and writes every packet the encoder gives back.
    Status send(AVCodecContext* ctx, AVStream* stream, const AVFrame* frame) {
        // Earlier calls left no packet waiting, so the encoder has room for this frame.
        int rc = avcodec_send_frame(ctx, frame);
        if (rc < 0)
            return fail(std::string("the ") + ctx->codec->name +
                        " encoder failed: " + av_error(rc));
        for (;;) {
            rc = avcodec_receive_packet(ctx, packet);
            // Either it wants more input, which is normal while it holds frames back, or it has
            // been drained to the end.
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return {};
            if (rc < 0)
                return fail(std::string("the ") + ctx->codec->name +
                            " encoder failed: " + av_error(rc));
            if (Status st = write(stream, ctx->time_base); !st.ok()) return st;
        }
    }

    // Writes the cues that start before `until` seconds, in order.
    Status write_cues(double until) {
        const std::vector<SubtitleCue>& cues = subtitles;
        // Without a subtitle track this writes nothing. The cursor moves on before encoding, so no
        // cue is written twice.
        while (text && next_cue < cues.size() && cues[next_cue].start < until) {
            const SubtitleCue& cue = cues[next_cue++];
            std::string event = ass_event(cue.text);
            AVSubtitleRect rect{};
            rect.type = SUBTITLE_ASS;
            rect.ass = event.data();
            AVSubtitleRect* rects[1] = {&rect};
            AVSubtitle sub{};
            sub.num_rects = 1;
            sub.rects = rects;
            // Times here are in milliseconds: a cue from 1.5 s to 4 s is shown for 2500.
            sub.end_display_time =
                static_cast<std::uint32_t>(std::lround((cue.end - cue.start) * 1000));
            std::uint8_t buffer[4096];
            const int size = avcodec_encode_subtitle(text, buffer, sizeof buffer, &sub);
            if (size < 0) return fail("the subtitle encoder failed: " + av_error(size));
            // av_new_packet overwrites the packet's fields, so whatever it still held must be let
            // go first.
            av_packet_unref(packet);
            if (av_new_packet(packet, size) < 0) return fail("out of memory");
            std::memcpy(packet->data, buffer, static_cast<std::size_t>(size));
            // Subtitle encoders return bare bytes, so the times are set by hand, in the 1/1000 s
            // ticks passed to write below. The cue from 1.5 s to 4 s gets 1500 and a duration of
            // 2500.
            packet->pts = packet->dts = std::llround(cue.start * 1000);
            packet->duration = std::llround((cue.end - cue.start) * 1000);
            if (Status st = write(text_stream, AVRational{1, 1000}); !st.ok()) return st;
        }
        return {};
    }

    // Encodes `n` samples from the fifo (fewer only for the last frame).
    Status encode_audio(int n) {
        // The encoder may still hold the buffer of the frame sent before; this swaps in another
        // rather than changing samples under it.
        const int rc = av_frame_make_writable(sound);
        if (rc < 0) return fail("out of memory: " + av_error(rc));
        sound->nb_samples = n;
        av_audio_fifo_read(fifo, reinterpret_cast<void**>(sound->data), n);
        // The encoder's time base is one sample, so frames of 1024 are stamped 0, 1024, 2048 and
        // so on.
        sound->pts = samples_sent;
        samples_sent += n;
        return send(audio, audio_stream, sound);
    }

    // Takes what the graph has ready into the fifo, and encodes every whole frame of it.
    Status drain_graph() {
        for (;;) {
            const int rc = av_buffersink_get_frame(sink, filtered);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) break;
            if (rc < 0) return fail("cannot filter the sound: " + av_error(rc));
            // Read before the unref below, which resets the frame.
            const int got = filtered->nb_samples;
            // The fifo grows when it is full, so a short write means that it could not get the
            // memory.
            const bool wrote =
                av_audio_fifo_write(fifo, reinterpret_cast<void**>(filtered->extended_data), got) >=
                got;
            av_frame_unref(filtered);
            if (!wrote) return fail("out of memory");
        }
        // With frames of 1024, a fifo of 2500 gives two and keeps 452 for the next call or for
        // finish.
        while (av_audio_fifo_size(fifo) >= audio_frame)
            if (Status st = encode_audio(audio_frame); !st.ok()) return st;
        return {};
    }

    // The sound's way to the encoder: the caller's filter, the encoder's rate, format and
    // channels.
    Status make_graph() {
        // Must run after the sound encoder has been opened, since the end of the chain is built
        // from its rate, sample format and channels.
        const AVFilter* abuffer = avfilter_get_by_name("abuffer");
        const AVFilter* abuffersink = avfilter_get_by_name("abuffersink");
        graph = avfilter_graph_alloc();
        if (!abuffer || !abuffersink || !graph) return fail("no audio filters in libavfilter");
        AVChannelLayout in_layout{};
        av_channel_layout_default(&in_layout, settings.channels);
        char layout_name[64] = {};
        av_channel_layout_describe(&in_layout, layout_name, sizeof layout_name);
        av_channel_layout_uninit(&in_layout);
        // One tick a sample, to match the running count that add_audio stamps on its frames.
        const std::string args = "sample_rate=" + std::to_string(settings.sample_rate) +
                                 ":sample_fmt=flt:channel_layout=" + layout_name + ":time_base=1/" +
                                 std::to_string(settings.sample_rate);
        int rc = avfilter_graph_create_filter(&source, abuffer, "in", args.c_str(), nullptr, graph);
        if (rc >= 0)
            rc = avfilter_graph_create_filter(&sink, abuffersink, "out", nullptr, nullptr, graph);
        if (rc < 0) return fail("cannot set up the sound's filters: " + av_error(rc));

        char out_layout[64] = {};
        av_channel_layout_describe(&audio->ch_layout, out_layout, sizeof out_layout);
        // A filter may leave the channels unnamed (loudnorm does): they are the caller's still.
        std::string chain =
            settings.audio_filter.empty()
                ? ""
                : settings.audio_filter + ",aformat=channel_layouts=" + layout_name + ",";
        // One channel at 44100 Hz into a stereo encoder taking planar floats at the same rate,
        // without a caller's filter, gives
        // "aresample=44100,pan=stereo|c0=c0|c1=c0,aformat=sample_fmts=fltp:sample_rates=44100:channel_layouts=stereo".
        chain += "aresample=" + std::to_string(audio->sample_rate);
        // One channel into two: the same samples in both, not a mix down by 3 dB.
        if (settings.channels == 1 && audio->ch_layout.nb_channels == 2)
            chain += ",pan=stereo|c0=c0|c1=c0";
        chain += ",aformat=sample_fmts=" + std::string(av_get_sample_fmt_name(audio->sample_fmt)) +
                 ":sample_rates=" + std::to_string(audio->sample_rate) +
                 ":channel_layouts=" + out_layout;

        AVFilterInOut* outputs = avfilter_inout_alloc();
        AVFilterInOut* inputs = avfilter_inout_alloc();
        if (!outputs || !inputs) {
            avfilter_inout_free(&outputs);
            avfilter_inout_free(&inputs);
            return fail("out of memory");
        }
        // Named from the chain's side: "in" is the source's free output, "out" the sink's free
        // input.
        outputs->name = av_strdup("in");
        outputs->filter_ctx = source;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = sink;
        rc = avfilter_graph_parse_ptr(graph, chain.c_str(), &inputs, &outputs, nullptr);
        // The parser may leave unused ends in the lists, so they are freed whether it succeeded or
        // not.
        avfilter_inout_free(&outputs);
        avfilter_inout_free(&inputs);
        if (rc >= 0) rc = avfilter_graph_config(graph, nullptr);
        if (rc < 0) return fail("cannot filter the sound with '" + chain + "': " + av_error(rc));
        return {};
    }
};

VideoFile::VideoFile(std::unique_ptr<State> state) : m_state(std::move(state)) {}

// Defined here, where State is complete. Destroying a file does not finish it: no trailer is
// written and nothing is committed.
VideoFile::~VideoFile() = default;

std::int64_t VideoFile::frames() const {
    return m_state->frames;
}

// For a file this stays 0 until finish has committed it; on standard output it grows as blocks go
// out.
std::int64_t VideoFile::bytes() const {
    return m_state->bytes;
}

// Only queues the cues; they are written by later pictures or by finish. One whose start has
// already passed goes out with the next picture.
Status VideoFile::add_subtitles(const std::vector<SubtitleCue>& cues) {
    State& s = *m_state;
    if (s.finished || s.failed) return Status{s.target.string() + ": the file is closed"};
    if (!s.text) return Status{s.target.string() + ": the file has no subtitle track"};
    s.subtitles.insert(s.subtitles.end(), cues.begin(), cues.end());
    return {};
}

const std::string& VideoFile::video_encoder() const {
    return m_state->video_name;
}

const std::string& VideoFile::audio_encoder() const {
    return m_state->audio_name;
}

// Returns null with the reason in error. The checks and encoder lookups come before the output
// file is created, so a bad setting leaves nothing on disk.
std::unique_ptr<VideoFile> VideoFile::open(const fs::path& file, const VideoSettings& settings,
                                           std::string& error) {
    const bool to_stdout = file == "-";
    const std::string name = to_stdout ? std::string("standard output") : file.string();
    auto failed = [&](std::string what) -> std::unique_ptr<VideoFile> {
        error = name + ": " + std::move(what);
        return nullptr;
    };
    // A picture size of zero means that the pictures fill the whole frame.
    const int picture_width = settings.picture_width > 0 ? settings.picture_width : settings.width;
    const int picture_height =
        settings.picture_height > 0 ? settings.picture_height : settings.height;
    // The colour planes of 4:2:0 are half as wide and half as high, so odd sizes cannot be split.
    if (settings.width <= 0 || settings.height <= 0 || settings.width % 2 != 0 ||
        settings.height % 2 != 0)
        return failed("the picture must have an even, positive width and height");
    if (picture_width > settings.width || picture_height > settings.height ||
        picture_width % 2 != 0 || picture_height % 2 != 0)
        return failed("the pictures must be of even size and fit inside the file's picture");
    if (settings.fps <= 0 || settings.sample_rate <= 0 || settings.channels <= 0)
        return failed("the frame rate, sample rate and channels must be positive");
    // Zero is allowed for all of these and means a default chosen further down.
    if (settings.output_channels < 0 || settings.output_channels > 2 || settings.output_rate < 0 ||
        settings.keyframe_interval < 0)
        return failed("the sound takes one or two channels, and the rates must be positive");
    if (!to_stdout) {
        // Asked now, so that a target that cannot be replaced is reported before the encoding
        // rather than after it.
        if (auto p = files::replace_problem(file); !p.empty()) return failed(p);
    }

    // An explicit container wins over the file's extension; standard output has no extension to go
    // by.
    const std::optional<Container> chosen = settings.container ? settings.container
                                            : to_stdout        ? std::nullopt
                                                               : container_for(file);
    if (!chosen)
        return failed(to_stdout ? "say which container to write (mp4 or webm)"
                                : "expected a name ending in " + container_extensions());
    av_log_set_level(AV_LOG_ERROR);
    const Container container = *chosen;
    const Choice choice = choice_for(container);
    const std::string kind = container == Container::webm ? "WebM" : "MP4";
    const std::string video_name =
        settings.video_encoder.empty() ? choice.video : settings.video_encoder;
    const std::string audio_name =
        settings.audio_encoder.empty() ? choice.audio : settings.audio_encoder;
    const AVCodec* video_codec = avcodec_find_encoder_by_name(video_name.c_str());
    // A caller may name any encoder, so its kind is checked as well as its presence.
    if (!video_codec || video_codec->type != AVMEDIA_TYPE_VIDEO)
        return failed("no video encoder " + video_name + " for " + kind +
                      " in the installed FFmpeg libraries (libavcodec)");
    const AVCodec* audio_codec = avcodec_find_encoder_by_name(audio_name.c_str());
    if (!audio_codec || audio_codec->type != AVMEDIA_TYPE_AUDIO)
        return failed("no audio encoder " + audio_name + " for " + kind +
                      " in the installed FFmpeg libraries (libavcodec)");
    // Stays null when no track is wanted, and that is what the later steps test.
    const AVCodec* text_codec = nullptr;
    if (settings.subtitle_track) {
        text_codec = avcodec_find_encoder_by_name(choice.subtitles);
        if (!text_codec)
            return failed(std::string("no subtitle encoder ") + choice.subtitles + " for " + kind +
                          " in the installed FFmpeg libraries (libavcodec)");
    }

    auto s = std::make_unique<State>();
    s->target = to_stdout ? fs::path("standard output") : file;
    s->to_stdout = to_stdout;
    s->settings = settings;
    s->video_name = video_name;
    s->audio_name = audio_name;
    // Centred, then rounded down to even: a picture 1082 wide in a frame of 1920 leaves 838, half
    // of that is 419, and it starts at 418.
    s->picture_x = ((settings.width - picture_width) / 2) & ~1;
    s->picture_y = ((settings.height - picture_height) / 2) & ~1;

    if (!to_stdout) {
        s->out = files::OutputFile::create(file, error);
        if (!s->out) return nullptr;
    }
    // With faststart the MP4 muxer opens the file again by this name to move its data, so it has
    // to be the temporary's real path.
    int rc =
        avformat_alloc_output_context2(&s->format, nullptr, choice.format,
                                       to_stdout ? "pipe:1" : s->out->temporary().string().c_str());
    if (rc < 0 || !s->format) return failed("cannot make a " + kind + " file: " + av_error(rc));
    // Such a container, MP4 among them, keeps the codec headers once for the whole stream. The
    // encoders have to be told before they are opened.
    const bool global_header = (s->format->oformat->flags & AVFMT_GLOBALHEADER) != 0;

    // The picture: 4:2:0, tagged BT.709 so every player turns it back into the same colours.
    AVCodecContext* v = s->video = avcodec_alloc_context3(video_codec);
    v->width = settings.width;
    v->height = settings.height;
    // One tick a picture, so that timestamps are simply frame numbers.
    v->time_base = AVRational{1, settings.fps};
    v->framerate = AVRational{settings.fps, 1};
    v->pix_fmt = AV_PIX_FMT_YUV420P;
    // By default a key frame at least every five seconds: 150 pictures at 30 fps. MP4 on standard
    // output starts its fragments at key frames, so this bounds their length too.
    v->gop_size = settings.keyframe_interval > 0 ? settings.keyframe_interval : 5 * settings.fps;
    v->color_range = AVCOL_RANGE_MPEG;
    v->colorspace = AVCOL_SPC_BT709;
    v->color_primaries = AVCOL_PRI_BT709;
    v->color_trc = AVCOL_TRC_BT709;
    v->thread_count = encoder_threads();
    if (global_header) v->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // Only the two default encoders get options here; any other one named by the caller runs on
    // its own settings.
    AVDictionary* video_options = nullptr;
    if (video_name == "libx264") {
        av_dict_set(&video_options, "preset", "fast", 0);
        av_dict_set(&video_options, "crf", "20", 0);
        if (!settings.tune.empty()) av_dict_set(&video_options, "tune", settings.tune.c_str(), 0);
    } else if (video_name == "libvpx-vp9") {
        // Its fastest mode: the good-quality mode runs near real time on these mostly still
        // pictures, for a file only a third smaller.
        v->bit_rate = 0;
        // With the bit rate at zero, this quality level alone steers the encoder.
        av_dict_set(&video_options, "crf", "32", 0);
        av_dict_set(&video_options, "deadline", "realtime", 0);
        av_dict_set(&video_options, "cpu-used", "8", 0);
        av_dict_set(&video_options, "row-mt", "1", 0);
    }
    rc = avcodec_open2(v, video_codec, &video_options);
    // Opening leaves the options it did not use in the dictionary, so it is freed on success as
    // well.
    av_dict_free(&video_options);
    if (rc < 0) return failed("cannot start the " + video_name + " encoder: " + av_error(rc));

    AVCodecContext* a = s->audio = avcodec_alloc_context3(audio_codec);
    const int out_channels =
        settings.output_channels > 0 ? settings.output_channels : settings.channels;
    // The encoder's first listed format will do, because the filter graph converts to whatever is
    // set here.
    a->sample_fmt = audio_codec->sample_fmts ? audio_codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    a->sample_rate = rate_for(
        audio_codec, settings.output_rate > 0 ? settings.output_rate : settings.sample_rate);
    av_channel_layout_default(&a->ch_layout, out_channels);
    // A rate for each channel: stereo gets 128000 bits a second in MP4 and 96000 in WebM.
    a->bit_rate = (container == Container::webm ? 48000 : 64000) * out_channels;
    a->time_base = AVRational{1, a->sample_rate};
    if (global_header) a->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    rc = avcodec_open2(a, audio_codec, nullptr);
    if (rc < 0) return failed("cannot start the " + audio_name + " encoder: " + av_error(rc));
    // Zero means that the encoder takes frames of any length, as the PCM ones do; the fifo still
    // needs a size to cut to.
    s->audio_frame = a->frame_size > 0 ? a->frame_size : 1024;

    if (text_codec) {
        AVCodecContext* t = s->text = avcodec_alloc_context3(text_codec);
        t->time_base = AVRational{1, 1000};
        const std::size_t header = std::strlen(k_subtitle_header);
        // Allocated with av_malloc because the codec context frees it. The closing zero is copied
        // but left out of the size.
        t->subtitle_header = static_cast<std::uint8_t*>(av_malloc(header + 1));
        if (!t->subtitle_header) return failed("out of memory");
        std::memcpy(t->subtitle_header, k_subtitle_header, header + 1);
        t->subtitle_header_size = static_cast<int>(header);
        if (global_header) t->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        rc = avcodec_open2(t, text_codec, nullptr);
        if (rc < 0)
            return failed(std::string("cannot start the ") + choice.subtitles +
                          " encoder: " + av_error(rc));
    }

    s->video_stream = avformat_new_stream(s->format, nullptr);
    s->audio_stream = avformat_new_stream(s->format, nullptr);
    if (!s->video_stream || !s->audio_stream) return failed("out of memory");
    // Only a wish: the muxer may settle on other ticks when it writes the header, so write
    // converts each packet.
    s->video_stream->time_base = v->time_base;
    s->video_stream->avg_frame_rate = v->framerate;
    s->audio_stream->time_base = a->time_base;
    // After the encoders are open, since only then do their contexts hold the headers that the
    // container stores.
    if (avcodec_parameters_from_context(s->video_stream->codecpar, v) < 0 ||
        avcodec_parameters_from_context(s->audio_stream->codecpar, a) < 0)
        return failed("out of memory");
    if (s->text) {
        s->text_stream = avformat_new_stream(s->format, nullptr);
        if (!s->text_stream ||
            avcodec_parameters_from_context(s->text_stream->codecpar, s->text) < 0)
            return failed("out of memory");
        s->text_stream->time_base = AVRational{1, 1000};
        av_dict_set(&s->text_stream->metadata, "language", settings.subtitle_language.c_str(), 0);
    }

    auto* buffer = static_cast<unsigned char*>(av_malloc(k_io_buffer));
    // Standard output gets no seek callback, which tells the muxer that it cannot go back.
    if (buffer)
        s->io = to_stdout ? avio_alloc_context(buffer, k_io_buffer, 1, &s->bytes, nullptr,
                                               write_stdout_cb, nullptr)
                          : avio_alloc_context(buffer, k_io_buffer, 1, s->out.get(), nullptr,
                                               write_cb, seek_cb);
    if (!s->io) {
        // The context was never made, so the buffer is still ours; av_free accepts null.
        av_free(buffer);
        return failed("out of memory");
    }
    s->format->pb = s->io;
    // Keeps libavformat from treating the I/O context as its own; State frees it.
    s->format->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVDictionary* muxer_options = nullptr;
    // The index at the front, so a player or a site can start before the whole file is there;
    // on standard output, which cannot go back, in fragments that each carry their own.
    if (container == Container::mp4)
        av_dict_set(&muxer_options, "movflags",
                    to_stdout ? "+frag_keyframe+empty_moov+default_base_moof" : "+faststart", 0);
    // The streams are fixed from here on: all of them, subtitles included, had to be added before
    // this.
    rc = avformat_write_header(s->format, &muxer_options);
    av_dict_free(&muxer_options);
    if (rc < 0) return failed("cannot write: " + av_error(rc));

    // Source and result have the same size, so this converts colours and layout without scaling
    // the picture.
    s->sws =
        sws_getContext(picture_width, picture_height, pixel_format(settings.pixels), picture_width,
                       picture_height, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!s->sws) return failed("cannot convert the pictures");
    // Full-range RGB in, limited-range BT.709 out, to match the tags on the encoder. Without this
    // the converter would use its default matrix and the colours would shift in players that trust
    // the tags. The last three values leave brightness, contrast and saturation as they are.
    sws_setColorspaceDetails(s->sws, sws_getCoefficients(SWS_CS_DEFAULT), 1,
                             sws_getCoefficients(SWS_CS_ITU709), 0, 0, 1 << 16, 1 << 16);

    if (Status st = s->make_graph(); !st.ok()) {
        error = st.error;
        return nullptr;
    }
    // Room for one frame to begin with; writes enlarge it as needed.
    s->fifo = av_audio_fifo_alloc(a->sample_fmt, a->ch_layout.nb_channels, s->audio_frame);

    s->picture = av_frame_alloc();
    s->input = av_frame_alloc();
    s->filtered = av_frame_alloc();
    s->sound = av_frame_alloc();
    s->packet = av_packet_alloc();
    if (!s->fifo || !s->picture || !s->input || !s->filtered || !s->sound || !s->packet)
        return failed("out of memory");
    s->picture->format = v->pix_fmt;
    s->picture->width = v->width;
    s->picture->height = v->height;
    s->sound->format = a->sample_fmt;
    s->sound->sample_rate = a->sample_rate;
    s->sound->nb_samples = s->audio_frame;
    if (av_channel_layout_copy(&s->sound->ch_layout, &a->ch_layout) < 0 ||
        av_frame_get_buffer(s->picture, 0) < 0 || av_frame_get_buffer(s->sound, 0) < 0)
        return failed("out of memory");
    // The second frame exists only for pictures smaller than the file's, and its presence is what
    // add_frame tests.
    if (picture_width != settings.width || picture_height != settings.height) {
        s->inner = av_frame_alloc();
        if (!s->inner) return failed("out of memory");
        s->inner->format = v->pix_fmt;
        s->inner->width = picture_width;
        s->inner->height = picture_height;
        if (av_frame_get_buffer(s->inner, 0) < 0) return failed("out of memory");
    }
    // Black round a picture smaller than the file's; the picture itself is written over it
    // every frame.
    const std::ptrdiff_t linesizes[4] = {s->picture->linesize[0], s->picture->linesize[1],
                                         s->picture->linesize[2], 0};
    av_image_fill_black(s->picture->data, linesizes, v->pix_fmt, AVCOL_RANGE_MPEG, v->width,
                        v->height);

    return std::unique_ptr<VideoFile>(new VideoFile(std::move(s)));
}

// Takes the next picture in order; its time follows from its number alone. The pixels are
// converted before the call returns, so the caller may reuse the buffer.
Status VideoFile::add_frame(const std::uint8_t* pixels, int stride) {
    State& s = *m_state;
    if (s.finished || s.failed) return Status{s.target.string() + ": the file is closed"};
    // Cues that start before this picture ends go to the muxer ahead of it: at 30 fps the first
    // picture lets out those before 1/30 s.
    if (Status st = s.write_cues(static_cast<double>(s.frames + 1) / s.settings.fps); !st.ok())
        return st;
    // The encoder may still be reading the last picture. The new buffer is a copy of the old one,
    // which is how the black border, painted once, lasts from picture to picture.
    const int rc = av_frame_make_writable(s.picture);
    if (rc < 0) return s.fail("out of memory: " + av_error(rc));
    const std::uint8_t* planes[1] = {pixels};
    const int strides[1] = {stride};
    if (!s.inner) {
        sws_scale(s.sws, planes, strides, 0, s.picture->height, s.picture->data,
                  s.picture->linesize);
    } else {
        // Converted on its own, then set into the black: the converter writes whole aligned
        // runs, past the picture's edge.
        if (av_frame_make_writable(s.inner) < 0) return s.fail("out of memory");
        sws_scale(s.sws, planes, strides, 0, s.inner->height, s.inner->data, s.inner->linesize);
        // The two colour planes are half the size each way, so offsets and sizes are halved for
        // them: a picture that starts at column 418 starts at 209 there.
        for (int plane = 0; plane < 3; ++plane) {
            const int shift = plane == 0 ? 0 : 1;
            av_image_copy_plane(
                s.picture->data[plane] + (s.picture_y >> shift) * s.picture->linesize[plane] +
                    (s.picture_x >> shift),
                s.picture->linesize[plane], s.inner->data[plane], s.inner->linesize[plane],
                s.inner->width >> shift, s.inner->height >> shift);
        }
    }
    s.picture->pts = s.frames++;
    return s.send(s.video, s.video_stream, s.picture);
}

// Takes any number of interleaved samples and encodes as many whole frames as the filters have let
// through; the rest waits in the graph or the fifo.
Status VideoFile::add_audio(std::span<const float> samples) {
    State& s = *m_state;
    if (s.finished || s.failed) return Status{s.target.string() + ": the file is closed"};
    // Samples per channel; a last group with fewer samples than channels is dropped.
    const auto count =
        static_cast<int>(samples.size() / static_cast<std::size_t>(s.settings.channels));
    if (count == 0) return {};
    // Clears the frame's fields, since it is set up afresh with a buffer of its own for each call.
    av_frame_unref(s.input);
    s.input->format = AV_SAMPLE_FMT_FLT;
    s.input->sample_rate = s.settings.sample_rate;
    av_channel_layout_default(&s.input->ch_layout, s.settings.channels);
    s.input->nb_samples = count;
    if (av_frame_get_buffer(s.input, 0) < 0) return s.fail("out of memory");
    std::memcpy(s.input->data[0], samples.data(),
                static_cast<std::size_t>(count * s.settings.channels) * sizeof(float));
    s.input->pts = s.samples_in;
    s.samples_in += count;
    // The graph takes over the buffer, so it must not be touched after this.
    const int rc = av_buffersrc_add_frame(s.source, s.input);
    if (rc < 0) return s.fail("cannot filter the sound: " + av_error(rc));
    return s.drain_graph();
}

// Ends the streams in the order the data flows: filters, fifo, encoders, trailer, then the file
// itself. A step that fails marks the file as failed, and the target is not committed.
Status VideoFile::finish() {
    State& s = *m_state;
    if (s.finished || s.failed) return Status{s.target.string() + ": the file is closed"};
    // The null frame tells the graph that no more is coming, so filters that look ahead release
    // what they hold.
    const int rc_flush = av_buffersrc_add_frame(s.source, nullptr);
    if (rc_flush < 0) return s.fail("cannot filter the sound: " + av_error(rc_flush));
    if (Status st = s.drain_graph(); !st.ok()) return st;
    // What is left is less than a full frame, and the last frame may be shorter.
    while (av_audio_fifo_size(s.fifo) > 0)
        if (Status st = s.encode_audio(std::min(av_audio_fifo_size(s.fifo), s.audio_frame));
            !st.ok())
            return st;
    // A time past any real cue, so cues that start after the last picture are written too.
    if (Status st = s.write_cues(1e12); !st.ok()) return st;
    // A null frame drains an encoder, which takes nothing more afterwards.
    if (Status st = s.send(s.audio, s.audio_stream, nullptr); !st.ok()) return st;
    if (Status st = s.send(s.video, s.video_stream, nullptr); !st.ok()) return st;
    // Only after the last packet, because it writes the index and, with faststart, moves it to the
    // front.
    const int rc = av_write_trailer(s.format);
    if (rc < 0) return s.fail("cannot write: " + av_error(rc));
    // Pushes the buffered end through the callbacks, so that the error checked next covers the
    // last bytes as well.
    avio_flush(s.io);
    if (s.to_stdout) {
        if (s.io->error < 0) return s.fail("cannot write: " + av_error(s.io->error));
    } else {
        // An earlier failed write stays recorded in the I/O context; it is handed to the output
        // file before the commit is tried.
        if (s.io->error < 0) s.out->fail(av_error(s.io->error));
        std::string error;
        if (!s.out->commit(error, s.settings.replace)) {
            // Set by hand because the commit's own message is returned as it stands, without the
            // prefix that fail adds.
            s.failed = true;
            return Status{error};
        }
        std::error_code ec;
        // The overload with an error code does not throw; a size that cannot be read shows as -1,
        // and the finished file still counts as a success.
        s.bytes = static_cast<std::int64_t>(fs::file_size(s.target, ec));
    }
    s.finished = true;
    return {};
}

}  // namespace lirik::video
