// orvelix-render: runs the whole program on the in-memory
// window system with a virtual clock, and writes what its screen shows.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>

#include "hosts/common/output_file.h"
#include "hosts/common/run_program.h"
#include "hosts/common/standard_files.h"
#include "hosts/render/image_writers.h"
#include "hosts/render/render_options.h"
#include "hosts/render/video_encoder.h"
#include "hosts/render/y4m_writer.h"
#include "platform/exit_codes.h"
#include "platform/memory/memory_window_system.h"

namespace {

constexpr const char* VERSION = "orvelix-render " ORVELIX_VERSION;

// Frames done of total, on a terminal, once the run has taken a second.
class Progress {
  public:
    explicit Progress(uint64_t total)
        : total_(total), start_(std::chrono::steady_clock::now()), terminal_(isatty(2) != 0) {}
    void Update(uint64_t done) {
        if (!terminal_) return;
        const auto now = std::chrono::steady_clock::now();
        if (now - start_ < std::chrono::seconds(1) || now - shown_ < std::chrono::milliseconds(100))
            return;
        shown_ = now;
        std::fprintf(stderr, "\rorvelix-render: frame %llu of %llu",
                     static_cast<unsigned long long>(done),
                     static_cast<unsigned long long>(total_));
        std::fflush(stderr);
        visible_ = true;
        SetTerminalLineOpen(true);
    }
    // Clears the line, so that what follows starts on a line of its own.
    void End() {
        if (!visible_) return;
        std::fputs("\r\033[K", stderr);
        visible_ = false;
        SetTerminalLineOpen(false);
    }
    ~Progress() { End(); }

  private:
    uint64_t total_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point shown_{};
    bool terminal_;
    bool visible_ = false;
};

// Set when an allocation failed, so that a program that could not start
// says why. The allocation then fails as usual: an array the program asks
// for without exceptions comes back empty, any other throws.
bool outOfMemory = false;

void NoteOutOfMemory() {
    outOfMemory = true;
    throw std::bad_alloc();
}

class Renderer {
  public:
    explicit Renderer(const RenderOptions& options)
        : options_(options),
          ticks_(uint64_t{options.skippedFrames} + options.frames),
          progress_(ticks_) {}

    int Run() {
        // What can fail before any work fails before it.
        if (options_.perFrame && !CheckOutputPath(FrameFileName(options_.framePattern, 0), error_))
            return Fail();
        // An MP4 goes back to write its index at the front: only a file
        // can take it, and a FIFO would wait for its reader first.
        struct stat target;
        if (options_.kind == OutputKind::Mp4 && stat(options_.output.c_str(), &target) == 0 &&
            !S_ISREG(target.st_mode) && !S_ISDIR(target.st_mode)) {
            error_ = MP4_NEEDS_A_FILE;
            return Fail(options_.output);
        }
        if (!options_.perFrame && !options_.toStandardOutput &&
            !output_.Open(options_.output, error_))
            return Fail();
        if (options_.kind == OutputKind::Gif &&
            !gif_.Begin(output_.Stream(), options_.width, options_.height, error_))
            return Fail(options_.output);
        if (options_.kind == OutputKind::Y4m &&
            !y4m_.Begin(Stream(), options_.width, options_.height, IntervalMs()))
            return FailWriting();
        if (ThroughTheVideoModule()) {
            const VideoShape shape{options_.width, options_.height, IntervalMs(), options_.quality};
            switch (video_.Begin(options_.kind, fileno(output_.Stream()), output_.WrittenPath(),
                                 shape, error_)) {
                case VideoEncoder::Began::Ok:
                    break;
                case VideoEncoder::Began::Refused:
                    Fail();
                    return EXIT_BAD_ARGUMENTS;
                case VideoEncoder::Began::Failed:
                    return Fail(options_.output);
            }
        }
        if (!options_.loopNote.empty())
            std::fprintf(stderr, "orvelix-render: %s\n", options_.loopNote.c_str());

        // The screen's own answers are the settings', so that its pixels
        // start in the background colour; the timer runs at the interval
        // in virtual time, whatever the program's range.
        const Settings& chosen = options_.settings;
        MemoryScreenSettings settings;
        settings.width = options_.width;
        settings.height = options_.height;
        settings.desktopColour =
            window_system::FromPixel(static_cast<uint32_t>(chosen.value[SETTING_BACKGROUND]));
        settings.calendarSeconds = static_cast<uint32_t>(chosen.value[SETTING_SEED]);
        settings.timerPeriodMs = IntervalMs();
        // The timer is set at start-up and first fires one interval later,
        // so the clock starts an interval before the first tick.
        settings.startMs =
            (uint64_t{options_.startTick} + (uint64_t{1} << 32) - IntervalMs()) & 0xFFFFFFFFu;
        screen_ = MakeMemoryWindowSystem(settings);
        lastFrameMs_ = settings.startMs;
        screen_->SetPaintObserver(
            [this](const RECT* changed, int count) { OnPaint(changed, count); });
        const int exitCode = RunWithSettings(*screen_, chosen);
        screen_.reset();

        if (!error_.empty()) return Fail();
        if (exitCode != EXIT_ENDED) {
            error_ = outOfMemory ? "not enough memory for the program's star field"
                                 : "the program could not start (exit code " +
                                       std::to_string(exitCode) + ")";
            return Fail();
        }
        if (framesDone_ < ticks_) {
            error_ = "the program ended after " + std::to_string(framesDone_) + " of " +
                     std::to_string(ticks_) + " frames";
            return Fail();
        }
        if (options_.kind == OutputKind::Gif && !gif_.End(error_)) return Fail(options_.output);
        if (ThroughTheVideoModule() && !video_.End(error_)) return Fail(options_.output);
        if (options_.toStandardOutput) {
            errno = 0;
            if (std::fflush(stdout) != 0 || std::ferror(stdout)) return FailWriting();
            return exitCode;
        }
        if (!options_.perFrame && !output_.Commit(error_)) return Fail();
        return exitCode;
    }

  private:
    UINT IntervalMs() const { return static_cast<UINT>(options_.settings.value[SETTING_INTERVAL]); }

    // `error_` is about writing `path`; says so.
    int Fail(const std::string& path) {
        error_ = CannotWrite(path, error_);
        return Fail();
    }

    // Whether FFmpeg's libraries encode the output (YUV4MPEG2 is ours).
    bool ThroughTheVideoModule() const {
        return IsVideo(options_.kind) && options_.kind != OutputKind::Y4m;
    }

    // The stream of a single output: the file, or standard output.
    FILE* Stream() const { return options_.toStandardOutput ? stdout : output_.Stream(); }

    // The message of a failed write to the single output, as errno says.
    std::string WritingFailure() const {
        const std::string reason = std::strerror(errno != 0 ? errno : EIO);
        return options_.toStandardOutput ? "cannot write to standard output: " + reason
                                         : CannotWrite(options_.output, reason);
    }

    int FailWriting() {
        error_ = WritingFailure();
        return Fail();
    }

    int Fail() {
        video_.Abandon();
        gif_.Abandon();
        output_.Abandon();
        progress_.End();
        std::fprintf(stderr, "orvelix-render: %s\n", error_.c_str());
        return EXIT_FAILED;
    }

    // The virtual clock moves only to the timer's next tick, so every paint
    // at a later reading than the last frame's follows a tick: a frame.
    void OnPaint(const RECT* changed, int count) {
        const uint64_t now = screen_->NowMs();
        if (now <= lastFrameMs_ || framesDone_ >= ticks_) return;
        lastFrameMs_ = now;
        if (error_.empty() && framesDone_ >= options_.skippedFrames) WriteFrame(changed, count);
        ++framesDone_;
        progress_.Update(framesDone_);
        // Done, or failed: the program is asked to close, as a window
        // manager asks it.
        if (framesDone_ == ticks_ || !error_.empty()) screen_->RequestClose(nullptr);
    }

    void WriteFrame(const RECT* changedAreas, int count) {
        const Image screen{screen_->ScreenPixels(), options_.width, options_.height,
                           options_.width};
        const bool last = framesDone_ + 1 == ticks_;
        if (options_.kind == OutputKind::Y4m) {
            errno = 0;
            if (!y4m_.AddFrame(screen)) error_ = WritingFailure();
            return;
        }
        if (IsVideo(options_.kind)) {
            if (!video_.AddFrame(screen, error_)) error_ = CannotWrite(options_.output, error_);
            return;
        }
        if (options_.kind == OutputKind::Gif) {
            RECT changed{0, 0, 0, 0};
            bool any = false;
            for (int i = 0; i < count; ++i) {
                const RECT& r = changedAreas[i];
                if (r.left >= r.right || r.top >= r.bottom) continue;
                changed =
                    any ? RECT{std::min(changed.left, r.left), std::min(changed.top, r.top),
                               std::max(changed.right, r.right), std::max(changed.bottom, r.bottom)}
                        : r;
                any = true;
            }
            if (!gif_.AddFrame(screen, changed.left, changed.top, changed.right, changed.bottom,
                               GifDelayOf(IntervalMs()), error_))
                error_ = CannotWrite(options_.output, error_);
            return;
        }
        if (options_.perFrame) {
            OutputFile file;
            const std::string name =
                FrameFileName(options_.framePattern, static_cast<uint32_t>(framesDone_));
            if (file.Open(name, error_) && WriteStill(file.Stream(), screen, name))
                file.Commit(error_);
            return;
        }
        if (last) WriteStill(output_.Stream(), screen, options_.output);
    }

    // On failure `error_` names `path` and the reason.
    bool WriteStill(FILE* file, const Image& screen, const std::string& path) {
        errno = 0;
        std::string reason;
        if (options_.kind == OutputKind::Ppm ? WritePpm(file, screen)
                                             : WritePng(file, screen, reason))
            return true;
        if (reason.empty()) reason = std::strerror(errno != 0 ? errno : EIO);
        error_ = CannotWrite(path, reason);
        return false;
    }

    const RenderOptions& options_;
    std::unique_ptr<MemoryWindowSystem> screen_;
    uint64_t lastFrameMs_ = 0;
    OutputFile output_;
    GifWriter gif_;
    Y4mWriter y4m_;
    VideoEncoder video_;
    uint64_t ticks_;  // the frames run, those skipped and those written
    Progress progress_;
    uint64_t framesDone_ = 0;
    std::string error_;
};

}  // namespace

int main(int argc, char** argv) {
    OpenClosedStandardFiles();
    RenderOptions options;
    std::string error;
    const ParseResult parsed = ParseRenderOptions(argc, argv, options, error);
    switch (parsed) {
        case ParseResult::Help:
        case ParseResult::Version: {
            std::string reason;
            if (WriteStandardOutput(
                    parsed == ParseResult::Help ? RenderUsage() : std::string(VERSION) + "\n",
                    reason))
                return 0;
            std::fprintf(stderr, "orvelix-render: cannot write to standard output: %s\n",
                         reason.c_str());
            return EXIT_FAILED;
        }
        case ParseResult::Error:
            std::fprintf(stderr, "orvelix-render: %s\n", error.c_str());
            return EXIT_BAD_ARGUMENTS;
        case ParseResult::Run:
            break;
    }
    if (options.toStandardOutput && isatty(1) != 0) {
        std::fprintf(stderr,
                     "orvelix-render: OUTPUT - writes video to standard output, which is a "
                     "terminal: pipe it into a player (| mpv -) or name a file\n");
        return EXIT_BAD_ARGUMENTS;
    }
    // The seed given, else the second now, as the screen's calendar.
    if (!options.settings.given[SETTING_SEED])
        options.settings.value[SETTING_SEED] = static_cast<uint32_t>(std::time(nullptr));
    RemoveUnfinishedOutputOnSignals();
    std::set_new_handler(NoteOutOfMemory);
    try {
        return Renderer(options).Run();
    } catch (const std::bad_alloc&) {
        // The renderer is gone, and with it any unfinished file.
        std::fprintf(stderr, "orvelix-render: not enough memory for a %d x %d screen\n",
                     options.width, options.height);
        return EXIT_FAILED;
    }
}
