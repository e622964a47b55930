/*
 * Finds and loads the video module when a call first needs it, then forwards each encoder call
 * through the module's table of functions. One search result, found or not, serves the whole
 * process, while each encoder object holds its own opaque pointer. AddFrame and End pass that
 * pointer on unchecked, so they need a Begin that gave an encoder.
 */
#include "hosts/render/video_encoder.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstring>

#include "hosts/render/video_module.h"

namespace {

// Where the module lies: as installed beside this program (bin/ beside
// lib/orvelix/), as built (in the build's folder), then where the package
// installs it, for a copy of this program elsewhere or a system without
// /proc.
const char* const MODULE_BESIDE[] = {ORVELIX_VIDEO_MODULE_RELATIVE, "orvelix-video.so"};

struct Loaded {
    const VideoModule* module = nullptr;
    std::string why;  // when there is none
};

const VideoModule* Open(const std::string& path, std::string& why) {
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* said = dlerror();
        // A file that exists but will not load says more than an absent one, so absent places
        // leave `why` as it was.
        if (access(path.c_str(), F_OK) == 0 && why.empty()) why = said != nullptr ? said : path;
        return nullptr;
    }
    auto* entry =
        reinterpret_cast<const VideoModule* (*)()>(dlsym(library, ORVELIX_VIDEO_MODULE_ENTRY));
    const VideoModule* module = entry != nullptr ? entry() : nullptr;
    // The version is compared before any function in the table is called, since C++ strings and
    // structs cross this border and both sides must lay them out alike.
    if (module == nullptr || std::strcmp(module->version, ORVELIX_VERSION) != 0) {
        why = path + " is not this version's video module";
        dlclose(library);
        return nullptr;
    }
    return module;
}

const Loaded& Module() {
    // Initialised once, even with several threads; a failed search is kept too and not tried
    // again.
    static const Loaded loaded = [] {
        Loaded l;
        char self[PATH_MAX];
        const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
        if (length > 0) {
            // readlink adds no terminator, hence the byte held back above. Cutting after the last
            // slash turns /usr/bin/x into /usr/bin/.
            self[length] = '\0';
            *(std::strrchr(self, '/') + 1) = '\0';
            for (const char* place : MODULE_BESIDE)
                if ((l.module = Open(std::string(self) + place, l.why)) != nullptr) return l;
        }
        if ((l.module = Open(ORVELIX_VIDEO_MODULE_INSTALLED, l.why)) != nullptr) return l;
        if (l.why.empty())
            l.why = "no video module at " ORVELIX_VIDEO_MODULE_INSTALLED
                    " (it is built where FFmpeg's libraries are; .y4m and - need none)";
        return l;
    }();
    return loaded;
}

}  // namespace

std::string VideoEncoderMissing(OutputKind kind) {
    if (kind != OutputKind::Webm && kind != OutputKind::Mp4 && kind != OutputKind::Mkv) return "";
    const Loaded& loaded = Module();
    return loaded.module != nullptr ? loaded.module->missing(kind) : loaded.why;
}

VideoEncoder::~VideoEncoder() {
    Abandon();
}

VideoEncoder::Began VideoEncoder::Begin(OutputKind kind, int fd, const std::string& path,
                                        const VideoShape& shape, std::string& error) {
    // An encoder still running is released first, or its pointer would be overwritten and lost.
    Abandon();
    const VideoModule* module = Module().module;
    if (module == nullptr) {
        error = Module().why;
        return Began::Refused;
    }
    Began began = Began::Failed;
    encoder_ = module->begin(kind, fd, path, shape, began, error);
    return began;
}

bool VideoEncoder::AddFrame(const Image& image, std::string& error) {
    return Module().module->addFrame(encoder_, image, error);
}

bool VideoEncoder::End(std::string& error) {
    const bool ended = Module().module->end(encoder_, error);
    Abandon();
    return ended;
}

void VideoEncoder::Abandon() {
    // Makes repeated calls harmless, and keeps the destructor of an unused encoder from loading
    // the module.
    if (encoder_ == nullptr) return;
    Module().module->abandon(encoder_);
    encoder_ = nullptr;
}
