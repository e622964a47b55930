// What orvelix-render and its video module (orvelix-video.so, the one part
// that links FFmpeg's libraries) pass between them. The module is loaded
// only for a video, so that every other render starts without the hundred
// and more libraries FFmpeg's bring; both are built together, and the
// module answers only to its own version.
#pragma once

#include <string>

#include "hosts/render/video_encoder.h"

struct VideoModule {
    const char* version;
    std::string (*missing)(OutputKind kind);
    // An encoder, or null with `began` and `error` saying why.
    void* (*begin)(OutputKind kind, int fd, const std::string& path, const VideoShape& shape,
                   VideoEncoder::Began& began, std::string& error);
    bool (*addFrame)(void* encoder, const Image& image, std::string& error);
    bool (*end)(void* encoder, std::string& error);
    void (*abandon)(void* encoder);
};

// The module's one export.
#define ORVELIX_VIDEO_MODULE_ENTRY "OrvelixVideoModule"
extern "C" const VideoModule* OrvelixVideoModule();
