// Reads a video file back with the same libraries that wrote it: every picture counted (the
// chosen ones kept as RGB), the sound as mono floats at its own rate.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lirik::testing {

// What read_video gathers while it decodes a file once from start to end. Picture times and the
// sound start are running minima and maxima, so the huge and zero defaults give way to the first
// decoded frame. The picture count doubles as the index under which chosen pictures are stored,
// and the sound grows by one decoded frame at a time.
struct ReadVideo {
    std::string video_codec;
    std::string audio_codec;
    int width = 0;
    int height = 0;
    double duration = 0;  // of the file, seconds
    // When the first and the last picture start, and when the sound starts, in seconds of the
    // file's clock.
    double first_picture = 1e9;
    double last_picture = 0;
    double sound_start = 1e9;
    long frames = 0;
    std::map<long, std::vector<std::uint8_t>> pictures;  // RGB24, by frame index from 0
    std::vector<float> sound;                            // mono
    int sample_rate = 0;
};

// Opens the file, picks one video and one sound stream, then feeds packets to their decoders in
// file order. `keep` holds 0-based picture indexes; one past the end simply has no entry in the
// result. Pass `error` in empty, as its content decides at the end whether a result is returned.
inline std::optional<ReadVideo> read_video(const std::filesystem::path& file,
                                           const std::set<long>& keep, std::string& error) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, file.c_str(), nullptr, nullptr) < 0) {
        error = "cannot open " + file.string();
        return std::nullopt;
    }
    ReadVideo out;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    int video_index = -1;
    int audio_index = -1;
    SwsContext* sws = nullptr;
    SwrContext* swr = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto open_decoder = [&](int index) {
        const AVCodecParameters* par = format->streams[index]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        AVCodecContext* ctx = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(ctx, par);
        // Gives the decoder the unit of the packet timestamps, which it needs when it has to
        // adjust them, for example after dropping padding samples.
        ctx->pkt_timebase = format->streams[index]->time_base;
        avcodec_open2(ctx, codec, nullptr);
        return ctx;
    };
    if (avformat_find_stream_info(format, nullptr) >= 0) {
        video_index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        audio_index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    }
    // Both indexes are still -1 when the stream information could not be read, so that case ends
    // here too.
    if (video_index < 0 || audio_index < 0) {
        error = file.string() + ": no video and sound streams";
    } else {
        video = open_decoder(video_index);
        audio = open_decoder(audio_index);
        out.video_codec = video->codec->name;
        out.audio_codec = audio->codec->name;
        out.width = video->width;
        out.height = video->height;
        out.sample_rate = audio->sample_rate;
        // The container's duration counts in units of 1/AV_TIME_BASE second: 2500000 becomes 2.5.
        out.duration = static_cast<double>(format->duration) / AV_TIME_BASE;
        const AVRational video_base = format->streams[video_index]->time_base;
        const AVRational audio_base = format->streams[audio_index]->time_base;

        // Takes every frame the decoder has ready. One packet may yield none or several, so this
        // loops until the decoder asks for more input or reports its end.
        auto take = [&](AVCodecContext* ctx) {
            while (avcodec_receive_frame(ctx, frame) == 0) {
                if (ctx == video) {
                    // Timestamps count in the stream's time base: 512 at 1/15360 is about 0.033
                    // seconds.
                    const double at =
                        static_cast<double>(frame->best_effort_timestamp) * av_q2d(video_base);
                    out.first_picture = std::min(out.first_picture, at);
                    out.last_picture = std::max(out.last_picture, at);
                    // Tested before the count goes up, so the first picture has index 0. Only
                    // chosen pictures pay for the conversion and the memory.
                    if (keep.count(out.frames) != 0) {
                        sws = sws_getCachedContext(sws, frame->width, frame->height,
                                                   static_cast<AVPixelFormat>(frame->format),
                                                   frame->width, frame->height, AV_PIX_FMT_RGB24,
                                                   SWS_BICUBIC, nullptr, nullptr, nullptr);
                        // Reads the source as BT.709 with limited range and writes full-range RGB;
                        // the scaler's default matrix would shift the colours. The last three
                        // values are neutral brightness, contrast and saturation, where 1 << 16
                        // stands for 1.0.
                        sws_setColorspaceDetails(sws, sws_getCoefficients(SWS_CS_ITU709), 0,
                                                 sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16,
                                                 1 << 16);
                        std::vector<std::uint8_t> rgb(
                            static_cast<std::size_t>(frame->width * frame->height * 3));
                        std::uint8_t* planes[1] = {rgb.data()};
                        // Rows are packed without padding, the layout mean_difference indexes.
                        const int strides[1] = {frame->width * 3};
                        sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes,
                                  strides);
                        out.pictures[out.frames] = std::move(rgb);
                    }
                    ++out.frames;
                } else {
                    out.sound_start = std::min(
                        out.sound_start,
                        static_cast<double>(frame->best_effort_timestamp) * av_q2d(audio_base));
                    // Built from the first sound frame, whose format and channel layout are known
                    // by then. Input and output rates are equal, so only the sample format and the
                    // channel count change.
                    if (!swr) {
                        AVChannelLayout mono{};
                        av_channel_layout_default(&mono, 1);
                        swr_alloc_set_opts2(&swr, &mono, AV_SAMPLE_FMT_FLT, frame->sample_rate,
                                            &frame->ch_layout,
                                            static_cast<AVSampleFormat>(frame->format),
                                            frame->sample_rate, 0, nullptr);
                        swr_init(swr);
                    }
                    const std::size_t at = out.sound.size();
                    // Makes room for the frame plus 64 spare samples, then cuts back to what was
                    // really converted. The pointer is taken after the resize because growing may
                    // move the buffer. A negative result, an error, adds nothing.
                    out.sound.resize(at + static_cast<std::size_t>(frame->nb_samples) + 64);
                    auto* dst = reinterpret_cast<std::uint8_t*>(out.sound.data() + at);
                    const int got = swr_convert(
                        swr, &dst, frame->nb_samples + 64,
                        const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
                    out.sound.resize(at + static_cast<std::size_t>(std::max(got, 0)));
                }
                av_frame_unref(frame);
            }
        };
        while (av_read_frame(format, packet) >= 0) {
            // Packets of other streams get no decoder and are just released.
            AVCodecContext* ctx = packet->stream_index == video_index   ? video
                                  : packet->stream_index == audio_index ? audio
                                                                        : nullptr;
            if (ctx) {
                avcodec_send_packet(ctx, packet);
                take(ctx);
            }
            av_packet_unref(packet);
        }
        // An empty packet tells a decoder that the input is over, so it hands out the frames it
        // still holds. Without this the last pictures could be missing from the count and from
        // last_picture.
        avcodec_send_packet(video, nullptr);
        take(video);
        avcodec_send_packet(audio, nullptr);
        take(audio);
    }
    // Both paths meet here. These calls accept null pointers, so nothing special is needed when no
    // decoder or converter was made.
    swr_free(&swr);
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    avformat_close_input(&format);
    if (!error.empty()) return std::nullopt;
    return out;
}

// Mean difference per colour value between a decoded picture and a BGRA/ARGB source picture.
inline double mean_difference(const std::vector<std::uint8_t>& rgb, const std::uint8_t* source,
                              int stride, int width, int height, bool bgra) {
    double sum = 0;
    for (int y = 0; y < height; ++y) {
        // The stride is in bytes and may exceed 4 * width when rows are padded; `rgb` has no
        // padding.
        const std::uint8_t* row = source + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = row + 4 * x;
            // BGRA stores blue first and alpha last, ARGB alpha first and blue last. Alpha is left
            // out of the comparison.
            const std::uint8_t r = bgra ? p[2] : p[1];
            const std::uint8_t g = bgra ? p[1] : p[2];
            const std::uint8_t b = bgra ? p[0] : p[3];
            const std::uint8_t* q = rgb.data() + 3 * (static_cast<std::size_t>(y) * width + x);
            sum += std::abs(q[0] - r) + std::abs(q[1] - g) + std::abs(q[2] - b);
        }
    }
    // Three values a pixel: a 2 by 1 picture whose differences sum to 12 gives 12 / 6 = 2. The
    // result runs from 0 for equal pictures to 255; width and height must not be zero.
    return sum / (3.0 * width * height);
}

}  // namespace lirik::testing
