// The video module: WebM, MP4 and Matroska written through FFmpeg's
// libraries, as orvelix-render's VideoEncoder asks.
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <numeric>

#include "hosts/render/video_module.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "platform/posix/printable.h"

namespace {

// What each kind is made of: container, encoder and the pixels it takes.
struct VideoFormat {
    OutputKind kind;
    const char* muxer;
    const char* encoder;
    const char* what;  // for messages
    AVPixelFormat pixels;
};

const VideoFormat FORMATS[] = {
    {OutputKind::Webm, "webm", "libvpx-vp9", "VP9 (libvpx)", AV_PIX_FMT_YUV420P},
    {OutputKind::Mp4, "mp4", "libx264", "H.264 (libx264)", AV_PIX_FMT_YUV420P},
    // The screen's own 0x00RRGGBB words, which FFV1 keeps exactly.
    {OutputKind::Mkv, "matroska", "ffv1", "FFV1", AV_PIX_FMT_0RGB32},
};

const VideoFormat* FormatOf(OutputKind kind) {
    for (const VideoFormat& f : FORMATS)
        if (f.kind == kind) return &f;
    return nullptr;
}

// The libraries' last error, kept for the one line that says why a video
// failed; they print nothing themselves.
char lastLibraryError[256];

void KeepLibraryError(void* context, int level, const char* format, va_list arguments) {
    if (level > AV_LOG_ERROR) return;
    va_list copy;
    va_copy(copy, arguments);
    char line[sizeof lastLibraryError];
    std::vsnprintf(line, sizeof line, format, copy);
    va_end(copy);
    (void)context;
    size_t length = std::strlen(line);
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == ' '))
        line[--length] = '\0';
    if (length > 0) std::memcpy(lastLibraryError, line, length + 1);
}

// FFmpeg's text for `code`, and what the library said before it.
std::string AvText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    std::string said = text;
    if (lastLibraryError[0] != '\0') said += " (" + Printable(lastLibraryError) + ")";
    lastLibraryError[0] = '\0';
    return said;
}

// The file as FFmpeg's muxer writes it: straight to the descriptor, every
// failure kept with the system's reason.
struct FileIo {
    int fd = -1;
    int failure = 0;  // errno of the first failed write or seek
};

int WriteAll(void* opaque, uint8_t* bytes, int size) {
    FileIo& io = *static_cast<FileIo*>(opaque);
    for (int done = 0; done < size;) {
        const ssize_t n = write(io.fd, bytes + done, static_cast<size_t>(size - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (io.failure == 0) io.failure = n < 0 ? errno : ENOSPC;
            return AVERROR(io.failure);
        }
        done += static_cast<int>(n);
    }
    return size;
}

int ReadSome(void* opaque, uint8_t* bytes, int size) {
    FileIo& io = *static_cast<FileIo*>(opaque);
    const ssize_t n = read(io.fd, bytes, static_cast<size_t>(size));
    if (n < 0) return AVERROR(errno);
    return n == 0 ? AVERROR_EOF : static_cast<int>(n);
}

int64_t SeekTo(void* opaque, int64_t offset, int whence) {
    FileIo& io = *static_cast<FileIo*>(opaque);
    if (whence == AVSEEK_SIZE) {
        const off_t here = lseek(io.fd, 0, SEEK_CUR);
        const off_t end = lseek(io.fd, 0, SEEK_END);
        if (here < 0 || end < 0 || lseek(io.fd, here, SEEK_SET) < 0) return AVERROR(errno);
        return end;
    }
    const off_t at = lseek(io.fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
}

// The codec's constant-quality value for `quality` 0 (smallest) to 100
// (best): the same share of each codec's scale, where 0 is best.
constexpr int VIDEO_THREADS = 4;

int ConstantRateFactor(OutputKind kind, int quality) {
    const int worst = kind == OutputKind::Webm ? 63 : 51;
    return (worst * (100 - quality) + 50) / 100;
}

std::string Missing(OutputKind kind) {
    const VideoFormat* format = FormatOf(kind);
    if (format == nullptr) return "";
    if (av_guess_format(format->muxer, nullptr, nullptr) == nullptr)
        return std::string("this build of FFmpeg's libraries cannot write ") + format->muxer;
    if (avcodec_find_encoder_by_name(format->encoder) == nullptr)
        return std::string("this build of FFmpeg's libraries has no ") + format->what + " encoder";
    return "";
}

struct Encoder {
    const VideoFormat* format = nullptr;
    FileIo io;
    AVFormatContext* muxer = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    SwsContext* convert = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    int64_t next = 0;  // the next frame's number

    ~Encoder() {
        sws_freeContext(convert);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        if (muxer != nullptr) {
            if (muxer->pb != nullptr) av_freep(&muxer->pb->buffer);
            avio_context_free(&muxer->pb);
            avformat_free_context(muxer);
        }
    }

    // The reason of a failed write, or FFmpeg's text for `code`.
    std::string Failure(int code) const {
        return io.failure != 0 ? std::strerror(io.failure) : AvText(code);
    }

    // Hands the packets the encoder has ready to the muxer.
    bool Drain(std::string& error) {
        for (;;) {
            const int got = avcodec_receive_packet(codec, packet);
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
            if (got < 0) {
                error = std::string(format->what) + " encoding failed: " + AvText(got);
                return false;
            }
            packet->duration = 1;  // every packet is one frame of one interval
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            const int written = av_interleaved_write_frame(muxer, packet);
            if (written < 0) {
                error = Failure(written);
                return false;
            }
        }
    }
};

using Began = VideoEncoder::Began;

// Starts `s`; on failure says how.
Began Begin(Encoder& s, OutputKind kind, int fd, const std::string& path, const VideoShape& shape,
            std::string& error) {
    av_log_set_callback(KeepLibraryError);
    lastLibraryError[0] = '\0';
    s.format = FormatOf(kind);
    s.io.fd = fd;
    const bool seekable = lseek(fd, 0, SEEK_CUR) >= 0;
    if (kind == OutputKind::Mp4 && !seekable) {
        error = MP4_NEEDS_A_FILE;
        return Began::Failed;
    }
    const AVCodec* encoder = avcodec_find_encoder_by_name(s.format->encoder);
    if (avformat_alloc_output_context2(&s.muxer, nullptr, s.format->muxer, nullptr) < 0 ||
        encoder == nullptr) {
        error = Missing(kind);
        return Began::Refused;
    }

    // The frame rate 1000 / interval as an exact fraction.
    const uint32_t common = std::gcd(shape.intervalMs, 1000u);
    const AVRational frameTime{static_cast<int>(shape.intervalMs / common),
                               static_cast<int>(1000 / common)};
    s.codec = avcodec_alloc_context3(encoder);
    s.frame = av_frame_alloc();
    s.packet = av_packet_alloc();
    if (s.codec == nullptr || s.frame == nullptr || s.packet == nullptr) {
        error = "not enough memory for the video encoder";
        return Began::Failed;
    }
    AVCodecContext& c = *s.codec;
    c.width = shape.width;
    c.height = shape.height;
    c.time_base = frameTime;
    c.framerate = av_inv_q(frameTime);
    c.pix_fmt = s.format->pixels;
    c.sample_aspect_ratio = AVRational{1, 1};
    c.color_primaries = AVCOL_PRI_BT709;
    if (kind == OutputKind::Mkv) {
        // The screen's own sRGB pixels.
        c.color_range = AVCOL_RANGE_JPEG;
        c.colorspace = AVCOL_SPC_RGB;
        c.color_trc = AVCOL_TRC_IEC61966_2_1;
    } else {
        // Greys are greys in any matrix; a chosen background is shown as
        // the file says it was converted, in the tags players know best.
        c.color_range = AVCOL_RANGE_MPEG;
        c.colorspace = AVCOL_SPC_BT709;
        c.color_trc = AVCOL_TRC_BT709;
    }
    if ((s.muxer->oformat->flags & AVFMT_GLOBALHEADER) != 0) c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    AVDictionary* options = nullptr;
    const std::string crf = std::to_string(ConstantRateFactor(kind, shape.quality));
    // Four threads on every machine: the same bytes wherever a video is
    // made, and faster than a thread a core, whose hand-overs cost more
    // than they gain on frames this sparse.
    c.thread_count = VIDEO_THREADS;
    switch (kind) {
        case OutputKind::Webm:
            av_dict_set(&options, "crf", crf.c_str(), 0);
            av_dict_set(&options, "b", "0", 0);  // constant quality, no target rate
            av_dict_set(&options, "deadline", "realtime", 0);
            av_dict_set(&options, "cpu-used", "8", 0);
            av_dict_set(&options, "row-mt", "1", 0);
            av_dict_set(&options, "tile-columns", "2", 0);
            break;
        case OutputKind::Mp4:
            av_dict_set(&options, "crf", crf.c_str(), 0);
            av_dict_set(&options, "preset", "veryfast", 0);
            break;
        default:
            av_dict_set(&options, "level", "3", 0);
            av_dict_set(&options, "slicecrc", "1", 0);
            av_dict_set(&options, "slices", "16", 0);
            c.gop_size = 1;
            break;
    }
    const int opened = avcodec_open2(s.codec, encoder, &options);
    av_dict_free(&options);
    if (opened < 0) {
        error = std::string(s.format->what) + " cannot encode a video of " +
                std::to_string(shape.width) + " x " + std::to_string(shape.height) + " at " +
                std::to_string(c.framerate.num) + "/" + std::to_string(c.framerate.den) +
                " frames a second: " + AvText(opened);
        return Began::Refused;
    }

    s.stream = avformat_new_stream(s.muxer, nullptr);
    if (s.stream == nullptr || avcodec_parameters_from_context(s.stream->codecpar, s.codec) < 0) {
        error = "not enough memory for the video's stream";
        return Began::Failed;
    }
    s.stream->time_base = frameTime;
    s.stream->avg_frame_rate = c.framerate;
    s.stream->r_frame_rate = c.framerate;

    constexpr int BUFFER_BYTES = 1 << 16;
    auto* buffer = static_cast<unsigned char*>(av_malloc(BUFFER_BYTES));
    s.muxer->pb = buffer == nullptr ? nullptr
                                    : avio_alloc_context(buffer, BUFFER_BYTES, 1, &s.io, ReadSome,
                                                         WriteAll, seekable ? SeekTo : nullptr);
    if (s.muxer->pb == nullptr) {
        av_free(buffer);
        error = "not enough memory for the video's file";
        return Began::Failed;
    }
    s.muxer->flags |= AVFMT_FLAG_CUSTOM_IO;
    // The MP4 muxer opens the file again by name to move its index.
    s.muxer->url = av_strdup(("file:" + path).c_str());

    AVDictionary* muxing = nullptr;
    if (kind == OutputKind::Mp4) av_dict_set(&muxing, "movflags", "+faststart", 0);
    const int header = avformat_write_header(s.muxer, &muxing);
    av_dict_free(&muxing);
    if (header < 0) {
        error = s.Failure(header);
        return Began::Failed;
    }

    s.frame->format = s.format->pixels;
    s.frame->width = shape.width;
    s.frame->height = shape.height;
    s.frame->color_range = c.color_range;
    s.frame->colorspace = c.colorspace;
    if (s.format->pixels != AV_PIX_FMT_0RGB32) {
        s.convert =
            sws_getContext(shape.width, shape.height, AV_PIX_FMT_0RGB32, shape.width, shape.height,
                           s.format->pixels, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (s.convert == nullptr || av_frame_get_buffer(s.frame, 0) < 0) {
            error = "not enough memory for the video's frames";
            return Began::Failed;
        }
        // From full-range RGB to the range and matrix the file states.
        const int* matrix = sws_getCoefficients(SWS_CS_ITU709);
        sws_setColorspaceDetails(s.convert, sws_getCoefficients(SWS_CS_DEFAULT), 1, matrix, 0, 0,
                                 1 << 16, 1 << 16);
    }
    return Began::Ok;
}

bool AddFrame(void* encoder, const Image& image, std::string& error) {
    Encoder& s = *static_cast<Encoder*>(encoder);
    if (s.convert != nullptr) {
        if (av_frame_make_writable(s.frame) < 0) {
            error = "not enough memory for the video's frames";
            return false;
        }
        const uint8_t* source[1] = {reinterpret_cast<const uint8_t*>(image.pixels)};
        const int pitch[1] = {image.pitch * 4};
        sws_scale(s.convert, source, pitch, 0, image.height, s.frame->data, s.frame->linesize);
    } else {
        // The encoder reads the screen's own words; it copies what it keeps.
        s.frame->data[0] = reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(image.pixels));
        s.frame->linesize[0] = image.pitch * 4;
    }
    s.frame->pts = s.next++;
    const int sent = avcodec_send_frame(s.codec, s.frame);
    if (sent < 0) {
        error = std::string(s.format->what) + " encoding failed: " + AvText(sent);
        return false;
    }
    return s.Drain(error);
}

bool End(void* encoder, std::string& error) {
    Encoder& s = *static_cast<Encoder*>(encoder);
    const int flushed = avcodec_send_frame(s.codec, nullptr);
    if (flushed < 0 && flushed != AVERROR_EOF) {
        error = AvText(flushed);
        return false;
    }
    if (!s.Drain(error)) return false;
    const int trailer = av_write_trailer(s.muxer);
    avio_flush(s.muxer->pb);
    if (trailer < 0 || s.io.failure != 0 || s.muxer->pb->error < 0) {
        error = s.Failure(trailer < 0 ? trailer : s.muxer->pb->error);
        return false;
    }
    return true;
}

void* BeginEncoder(OutputKind kind, int fd, const std::string& path, const VideoShape& shape,
                   Began& began, std::string& error) {
    auto* encoder = new (std::nothrow) Encoder;
    if (encoder == nullptr) {
        began = Began::Failed;
        error = "not enough memory for the video encoder";
        return nullptr;
    }
    began = Begin(*encoder, kind, fd, path, shape, error);
    if (began == Began::Ok) return encoder;
    delete encoder;
    return nullptr;
}

void Abandon(void* encoder) {
    delete static_cast<Encoder*>(encoder);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const VideoModule* OrvelixVideoModule() {
    static const VideoModule module{ORVELIX_VERSION, Missing, BeginEncoder, AddFrame, End, Abandon};
    return &module;
}
