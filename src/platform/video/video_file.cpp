#include "platform/video/video_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <thread>

#include "files/output_file.h"

namespace lirik::video {

namespace fs = std::filesystem;

namespace {

std::string av_error(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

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

struct Choice {
    const char* video;
    const char* audio;
    const char* format;
};

Choice choice_for(Container c) {
    if (c == Container::webm) return {"libvpx-vp9", "libopus", "webm"};
    return {"libx264", "aac", "mp4"};
}

// The encoder's own rate when it takes the samples' rate; otherwise the lowest it takes above
// it (Opus runs at 48 kHz and a few fractions of it), or its highest.
int rate_for(const AVCodec* codec, int wanted) {
    const int* rates = codec->supported_samplerates;
    if (!rates) return wanted;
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
    return out->write(data, static_cast<std::size_t>(size)) ? size : AVERROR(EIO);
}

std::int64_t seek_cb(void* opaque, std::int64_t offset, int whence) {
    const int fd = static_cast<files::OutputFile*>(opaque)->fd();
    if ((whence & AVSEEK_SIZE) != 0) {
        const off_t here = ::lseek(fd, 0, SEEK_CUR);
        const off_t end = ::lseek(fd, 0, SEEK_END);
        ::lseek(fd, here, SEEK_SET);
        return end;
    }
    const off_t at = ::lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
}

constexpr int k_io_buffer = 1 << 16;

int encoder_threads() {
    const unsigned cores = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(cores, 1U, 8U));
}

}  // namespace

Container container_for(const fs::path& file) {
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".webm" ? Container::webm : Container::mp4;
}

struct VideoFile::State {
    fs::path target;
    std::unique_ptr<files::OutputFile> out;
    AVIOContext* io = nullptr;
    VideoSettings settings;
    std::string video_name;
    std::string audio_name;

    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* video_stream = nullptr;
    AVStream* audio_stream = nullptr;
    SwsContext* sws = nullptr;
    SwrContext* swr = nullptr;
    AVAudioFifo* fifo = nullptr;
    AVFrame* picture = nullptr;
    AVFrame* sound = nullptr;
    AVPacket* packet = nullptr;
    uint8_t** converted = nullptr;  // resampled audio on its way to the fifo
    int converted_room = 0;
    int audio_frame = 0;  // samples per encoded audio frame

    std::int64_t frames = 0;
    std::int64_t samples_sent = 0;
    bool finished = false;
    bool failed = false;

    ~State() {
        if (converted) av_freep(&converted[0]);
        av_freep(&converted);
        av_packet_free(&packet);
        av_frame_free(&sound);
        av_frame_free(&picture);
        if (fifo) av_audio_fifo_free(fifo);
        swr_free(&swr);
        sws_freeContext(sws);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        avformat_free_context(format);
        if (io) av_freep(&io->buffer);
        avio_context_free(&io);
    }

    Status fail(std::string what) {
        failed = true;
        return Status{target.string() + ": " + std::move(what)};
    }

    // Sends a frame (null drains) and writes every packet the encoder gives back.
    Status send(AVCodecContext* ctx, AVStream* stream, const AVFrame* frame) {
        int rc = avcodec_send_frame(ctx, frame);
        if (rc < 0)
            return fail(std::string("the ") + ctx->codec->name +
                        " encoder failed: " + av_error(rc));
        for (;;) {
            rc = avcodec_receive_packet(ctx, packet);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return {};
            if (rc < 0)
                return fail(std::string("the ") + ctx->codec->name +
                            " encoder failed: " + av_error(rc));
            av_packet_rescale_ts(packet, ctx->time_base, stream->time_base);
            packet->stream_index = stream->index;
            rc = av_interleaved_write_frame(format, packet);
            if (rc < 0) return fail("cannot write: " + av_error(rc));
        }
    }

    // Encodes `n` samples from the fifo (fewer only for the last frame).
    Status encode_audio(int n) {
        const int rc = av_frame_make_writable(sound);
        if (rc < 0) return fail("out of memory: " + av_error(rc));
        sound->nb_samples = n;
        av_audio_fifo_read(fifo, reinterpret_cast<void**>(sound->data), n);
        sound->pts = samples_sent;
        samples_sent += n;
        return send(audio, audio_stream, sound);
    }

    // Resamples into the fifo; null input drains the resampler.
    Status resample(const float* samples, int count) {
        const int room = swr_get_out_samples(swr, count);
        if (room > converted_room) {
            if (converted) av_freep(&converted[0]);
            av_freep(&converted);
            int linesize = 0;
            if (av_samples_alloc_array_and_samples(&converted, &linesize,
                                                   audio->ch_layout.nb_channels, room,
                                                   audio->sample_fmt, 0) < 0)
                return fail("out of memory");
            converted_room = room;
        }
        const auto* in = reinterpret_cast<const uint8_t*>(samples);
        const int got = swr_convert(swr, converted, room, samples ? &in : nullptr, count);
        if (got < 0) return fail("cannot convert the sound: " + av_error(got));
        if (got > 0 && av_audio_fifo_write(fifo, reinterpret_cast<void**>(converted), got) < got)
            return fail("out of memory");
        return {};
    }
};

VideoFile::VideoFile(std::unique_ptr<State> state) : m_state(std::move(state)) {}

VideoFile::~VideoFile() = default;

std::int64_t VideoFile::frames() const {
    return m_state->frames;
}

const std::string& VideoFile::video_encoder() const {
    return m_state->video_name;
}

const std::string& VideoFile::audio_encoder() const {
    return m_state->audio_name;
}

std::unique_ptr<VideoFile> VideoFile::open(const fs::path& file, const VideoSettings& settings,
                                           std::string& error) {
    const std::string name = file.string();
    auto failed = [&](std::string what) -> std::unique_ptr<VideoFile> {
        error = name + ": " + std::move(what);
        return nullptr;
    };
    if (settings.width <= 0 || settings.height <= 0 || settings.width % 2 != 0 ||
        settings.height % 2 != 0)
        return failed("the picture must have an even, positive width and height");
    if (settings.fps <= 0 || settings.sample_rate <= 0 || settings.channels <= 0)
        return failed("the frame rate, sample rate and channels must be positive");
    if (auto p = files::replace_problem(file); !p.empty()) return failed(p);

    av_log_set_level(AV_LOG_ERROR);
    const Container container = container_for(file);
    const Choice choice = choice_for(container);
    const std::string kind = container == Container::webm ? "WebM" : "MP4";
    const std::string video_name =
        settings.video_encoder.empty() ? choice.video : settings.video_encoder;
    const std::string audio_name =
        settings.audio_encoder.empty() ? choice.audio : settings.audio_encoder;
    const AVCodec* video_codec = avcodec_find_encoder_by_name(video_name.c_str());
    if (!video_codec || video_codec->type != AVMEDIA_TYPE_VIDEO)
        return failed("no video encoder " + video_name + " for " + kind +
                      " in the installed FFmpeg libraries (libavcodec)");
    const AVCodec* audio_codec = avcodec_find_encoder_by_name(audio_name.c_str());
    if (!audio_codec || audio_codec->type != AVMEDIA_TYPE_AUDIO)
        return failed("no audio encoder " + audio_name + " for " + kind +
                      " in the installed FFmpeg libraries (libavcodec)");

    auto s = std::make_unique<State>();
    s->target = file;
    s->settings = settings;
    s->video_name = video_name;
    s->audio_name = audio_name;

    s->out = files::OutputFile::create(file, error);
    if (!s->out) return nullptr;
    int rc = avformat_alloc_output_context2(&s->format, nullptr, choice.format,
                                            s->out->temporary().string().c_str());
    if (rc < 0 || !s->format) return failed("cannot make a " + kind + " file: " + av_error(rc));
    const bool global_header = (s->format->oformat->flags & AVFMT_GLOBALHEADER) != 0;

    // The picture: 4:2:0, tagged BT.709 so every player turns it back into the same colours.
    AVCodecContext* v = s->video = avcodec_alloc_context3(video_codec);
    v->width = settings.width;
    v->height = settings.height;
    v->time_base = AVRational{1, settings.fps};
    v->framerate = AVRational{settings.fps, 1};
    v->pix_fmt = AV_PIX_FMT_YUV420P;
    v->gop_size = 5 * settings.fps;
    v->color_range = AVCOL_RANGE_MPEG;
    v->colorspace = AVCOL_SPC_BT709;
    v->color_primaries = AVCOL_PRI_BT709;
    v->color_trc = AVCOL_TRC_BT709;
    v->thread_count = encoder_threads();
    if (global_header) v->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* video_options = nullptr;
    if (video_name == "libx264") {
        av_dict_set(&video_options, "preset", "fast", 0);
        av_dict_set(&video_options, "crf", "20", 0);
    } else if (video_name == "libvpx-vp9") {
        // Its fastest mode: the good-quality mode runs near real time on these mostly still
        // pictures, for a file only a third smaller.
        v->bit_rate = 0;
        av_dict_set(&video_options, "crf", "32", 0);
        av_dict_set(&video_options, "deadline", "realtime", 0);
        av_dict_set(&video_options, "cpu-used", "8", 0);
        av_dict_set(&video_options, "row-mt", "1", 0);
    }
    rc = avcodec_open2(v, video_codec, &video_options);
    av_dict_free(&video_options);
    if (rc < 0) return failed("cannot start the " + video_name + " encoder: " + av_error(rc));

    AVCodecContext* a = s->audio = avcodec_alloc_context3(audio_codec);
    a->sample_fmt = audio_codec->sample_fmts ? audio_codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    a->sample_rate = rate_for(audio_codec, settings.sample_rate);
    av_channel_layout_default(&a->ch_layout, settings.channels);
    a->bit_rate = (container == Container::webm ? 48000 : 64000) * settings.channels;
    a->time_base = AVRational{1, a->sample_rate};
    if (global_header) a->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    rc = avcodec_open2(a, audio_codec, nullptr);
    if (rc < 0) return failed("cannot start the " + audio_name + " encoder: " + av_error(rc));
    s->audio_frame = a->frame_size > 0 ? a->frame_size : 1024;

    s->video_stream = avformat_new_stream(s->format, nullptr);
    s->audio_stream = avformat_new_stream(s->format, nullptr);
    if (!s->video_stream || !s->audio_stream) return failed("out of memory");
    s->video_stream->time_base = v->time_base;
    s->video_stream->avg_frame_rate = v->framerate;
    s->audio_stream->time_base = a->time_base;
    if (avcodec_parameters_from_context(s->video_stream->codecpar, v) < 0 ||
        avcodec_parameters_from_context(s->audio_stream->codecpar, a) < 0)
        return failed("out of memory");

    auto* buffer = static_cast<unsigned char*>(av_malloc(k_io_buffer));
    if (buffer)
        s->io =
            avio_alloc_context(buffer, k_io_buffer, 1, s->out.get(), nullptr, write_cb, seek_cb);
    if (!s->io) {
        av_free(buffer);
        return failed("out of memory");
    }
    s->format->pb = s->io;
    s->format->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVDictionary* muxer_options = nullptr;
    // The index at the front, so a player or a site can start before the whole file is there.
    if (container == Container::mp4) av_dict_set(&muxer_options, "movflags", "+faststart", 0);
    rc = avformat_write_header(s->format, &muxer_options);
    av_dict_free(&muxer_options);
    if (rc < 0) return failed("cannot write: " + av_error(rc));

    s->sws = sws_getContext(settings.width, settings.height, pixel_format(settings.pixels),
                            settings.width, settings.height, AV_PIX_FMT_YUV420P, SWS_BICUBIC,
                            nullptr, nullptr, nullptr);
    if (!s->sws) return failed("cannot convert the pictures");
    sws_setColorspaceDetails(s->sws, sws_getCoefficients(SWS_CS_DEFAULT), 1,
                             sws_getCoefficients(SWS_CS_ITU709), 0, 0, 1 << 16, 1 << 16);

    AVChannelLayout in_layout{};
    av_channel_layout_default(&in_layout, settings.channels);
    rc = swr_alloc_set_opts2(&s->swr, &a->ch_layout, a->sample_fmt, a->sample_rate, &in_layout,
                             AV_SAMPLE_FMT_FLT, settings.sample_rate, 0, nullptr);
    av_channel_layout_uninit(&in_layout);
    if (rc < 0 || swr_init(s->swr) < 0) return failed("cannot convert the sound");
    s->fifo = av_audio_fifo_alloc(a->sample_fmt, a->ch_layout.nb_channels, s->audio_frame);

    s->picture = av_frame_alloc();
    s->sound = av_frame_alloc();
    s->packet = av_packet_alloc();
    if (!s->fifo || !s->picture || !s->sound || !s->packet) return failed("out of memory");
    s->picture->format = v->pix_fmt;
    s->picture->width = v->width;
    s->picture->height = v->height;
    s->sound->format = a->sample_fmt;
    s->sound->sample_rate = a->sample_rate;
    s->sound->nb_samples = s->audio_frame;
    if (av_channel_layout_copy(&s->sound->ch_layout, &a->ch_layout) < 0 ||
        av_frame_get_buffer(s->picture, 0) < 0 || av_frame_get_buffer(s->sound, 0) < 0)
        return failed("out of memory");

    return std::unique_ptr<VideoFile>(new VideoFile(std::move(s)));
}

Status VideoFile::add_frame(const std::uint8_t* pixels, int stride) {
    State& s = *m_state;
    if (s.finished || s.failed) return Status{s.target.string() + ": the file is closed"};
    const int rc = av_frame_make_writable(s.picture);
    if (rc < 0) return s.fail("out of memory: " + av_error(rc));
    const std::uint8_t* planes[1] = {pixels};
    const int strides[1] = {stride};
    sws_scale(s.sws, planes, strides, 0, s.settings.height, s.picture->data, s.picture->linesize);
    s.picture->pts = s.frames++;
    return s.send(s.video, s.video_stream, s.picture);
}

Status VideoFile::add_audio(std::span<const float> samples) {
    State& s = *m_state;
    if (s.finished || s.failed) return Status{s.target.string() + ": the file is closed"};
    const auto count =
        static_cast<int>(samples.size() / static_cast<std::size_t>(s.settings.channels));
    if (count == 0) return {};
    if (Status st = s.resample(samples.data(), count); !st.ok()) return st;
    while (av_audio_fifo_size(s.fifo) >= s.audio_frame)
        if (Status st = s.encode_audio(s.audio_frame); !st.ok()) return st;
    return {};
}

Status VideoFile::finish() {
    State& s = *m_state;
    if (s.finished || s.failed) return Status{s.target.string() + ": the file is closed"};
    if (Status st = s.resample(nullptr, 0); !st.ok()) return st;
    while (av_audio_fifo_size(s.fifo) > 0)
        if (Status st = s.encode_audio(std::min(av_audio_fifo_size(s.fifo), s.audio_frame));
            !st.ok())
            return st;
    if (Status st = s.send(s.audio, s.audio_stream, nullptr); !st.ok()) return st;
    if (Status st = s.send(s.video, s.video_stream, nullptr); !st.ok()) return st;
    const int rc = av_write_trailer(s.format);
    if (rc < 0) return s.fail("cannot write: " + av_error(rc));
    avio_flush(s.io);
    if (s.io->error < 0) s.out->fail(av_error(s.io->error));
    std::string error;
    if (!s.out->commit(error)) {
        s.failed = true;
        return Status{error};
    }
    s.finished = true;
    return {};
}

}  // namespace lirik::video
