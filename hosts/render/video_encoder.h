// Video files through FFmpeg's libraries (in a module loaded for the first
// video), written frame by frame: WebM
// (VP9), MP4 (H.264, its index at the front so that a browser plays it as
// it arrives) and Matroska (FFV1 in RGB, which gives back every pixel).
// Each frame is the whole screen, converted once; the file states its
// colour range and matrix.
#pragma once

#include <cstdint>
#include <string>

#include "hosts/render/image_writers.h"
#include "hosts/render/render_options.h"

// Why an MP4 cannot be written to a pipe or a device.
constexpr const char* MP4_NEEDS_A_FILE =
    "an MP4 is written to a file it can go back in, not a pipe or a device (.webm, .mkv and "
    ".y4m can be)";

// Why this build cannot write `kind`, or "" when it can.
std::string VideoEncoderMissing(OutputKind kind);

struct VideoShape {
    int width = 0;
    int height = 0;
    uint32_t intervalMs = 50;  // the time between frames, exactly
    int quality = DEFAULT_QUALITY;
};

class VideoEncoder {
  public:
    VideoEncoder() = default;
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;
    ~VideoEncoder();

    enum class Began { Ok, Refused, Failed };
    // Starts a video of `kind` on `fd`, a file open for reading and writing
    // at `path` (an MP4 reads itself back to move its index to the front).
    // Refused: the codec cannot take this shape (bad input); Failed: the
    // file could not be written. `error` says why.
    Began Begin(OutputKind kind, int fd, const std::string& path, const VideoShape& shape,
                std::string& error);
    bool AddFrame(const Image& image, std::string& error);
    // Writes what the encoder still holds and the file's index.
    bool End(std::string& error);
    void Abandon();

  private:
    void* encoder_ = nullptr;  // the video module's
};
