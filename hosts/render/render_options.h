// The command line of orvelix-render.
#pragma once

#include <cstdint>
#include <string>

#include "hosts/common/settings.h"

enum class OutputKind { Gif, Png, Ppm, Webm, Mp4, Mkv, Y4m };

// Whether `kind` is a video: every frame in one file, one orbit that joins
// itself unless --frames is given.
bool IsVideo(OutputKind kind);

// --quality, 0 (smallest) to 100 (best), for the lossy videos.
constexpr int DEFAULT_QUALITY = 60;

// A per-frame output name, split around its one integer conversion: frame
// N is `before`, N in at least `width` digits (padded with zeros or
// spaces), then `after`.
struct FrameNamePattern {
    std::string before;
    std::string after;
    size_t width = 0;
    bool zeros = false;
};

struct RenderOptions {
    int32_t width = 1024;
    int32_t height = 768;
    uint32_t frames = 200;
    bool framesGiven = false;
    // Ticks run before the first frame written: a video's loop is the
    // second orbit, whose frames join up where the first orbit's do not.
    uint32_t skippedFrames = 0;
    // Set when a video cannot loop, for one line before the render.
    std::string loopNote;
    int quality = DEFAULT_QUALITY;
    bool qualityGiven = false;
    uint32_t startTick = 0;
    // The settings, as orvelix takes them; the interval in virtual time.
    Settings settings;
    std::string output;
    OutputKind kind = OutputKind::Png;
    // For PNG and PPM: the output names one file per frame, through a
    // printf-style integer conversion such as %04d.
    bool perFrame = false;
    FrameNamePattern framePattern;
    // OUTPUT "-": YUV4MPEG2 on standard output.
    bool toStandardOutput = false;
};

enum class ParseResult { Run, Help, Version, Error };

// The largest screen: its 32-bit pixels may take at most 1 GiB.
constexpr uint64_t MAX_SCREEN_BYTES = uint64_t{1} << 30;
// GIF stores sizes in 16 bits.
constexpr int32_t MAX_GIF_SIDE = 65535;
// libpng writes images of at most this many pixels a side.
constexpr int32_t MAX_PNG_SIDE = 1000000;

// Reads argv; on Error, `error` names the problem in one line.
ParseResult ParseRenderOptions(int argc, const char* const* argv, RenderOptions& options,
                               std::string& error);

// The name of frame `index` for a per-frame output.
std::string FrameFileName(const FrameNamePattern& pattern, uint32_t index);
// The same for a name that holds one integer conversion.
std::string FrameFileName(const std::string& pattern, uint32_t index);

// The text of --help.
std::string RenderUsage();
