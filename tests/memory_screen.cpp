/*
 * Lets tests drive and inspect an in-memory window system through free functions. MemoryStart
 * builds that system, wraps it in a recorder and installs the recorder as the backend, so window
 * creations and painted areas are noted as they pass. BeginPaint and SetPixel are recorded
 * separately by the link-time wrappers, and only while recording is switched on. The state is
 * file-wide, so one screen exists at a time, and functions that reach the recorder or the screen
 * abort outside MemoryStart and MemoryStop.
 */
#include "tests/memory_screen.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "hosts/common/run_program.h"
#include "platform/core/forwarding_backend.h"

namespace {

// Hands every call on to the in-memory window system, keeping a record of
// what passes.
class RecordingBackend final : public window_system::ForwardingBackend {
  public:
    // The observer captures this, so the inner window system must not paint once the recorder is
    // destroyed.
    explicit RecordingBackend(MemoryWindowSystem& inner) : ForwardingBackend(inner) {
        inner.SetPaintObserver([this](const RECT* changed, int count) {
            // The areas are copied before the test's observer runs, so that observer already sees
            // the current paint through MemoryLastPaintChanged.
            lastChanged.assign(changed, changed + count);
            if (paintObserver) paintObserver();
        });
    }

    bool CreateNativeWindow(const window_system::WindowView& window,
                            const window_system::WindowCreation& call,
                            const WNDCLASSEXA& windowClass) override {
        // Noted before the call is handed on, so a creation that fails is listed too.
        creations.push_back(call);
        // Classes are kept once per name, with the first registration seen: two windows of one
        // class give two creations but one class entry.
        bool known = false;
        for (const ClassRegistration& c : classes) known = known || c.className == call.className;
        if (!known) classes.push_back(ClassRegistration{windowClass, call.className});
        return ForwardingBackend::CreateNativeWindow(window, call, windowClass);
    }

    std::vector<WindowCreationCall> creations;
    std::vector<ClassRegistration> classes;
    std::vector<RECT> lastChanged;
    std::function<void()> paintObserver;
};

std::unique_ptr<MemoryWindowSystem> screen;
std::unique_ptr<RecordingBackend> recorder;
bool recordingPaints = false;
std::vector<PaintRecord> paintRecords;

// Screen and recorder are set and reset together, so this check also covers the dereference in
// MemoryScreen.
RecordingBackend& Recorder() {
    if (!recorder) {
        std::fputs("tests: the in-memory window system was used before MemoryStart\n", stderr);
        std::abort();
    }
    return *recorder;
}

}  // namespace

// The program's BeginPaint and SetPixel calls pass through here on their way
// to the window system (the test programs are linked with --wrap for both),
// so that a test can see each pixel call of each paint, in order, with what
// the window system made of it.
extern "C" HDC WINAPI __real_BeginPaint(HWND hwnd, PAINTSTRUCT* paint);
extern "C" HDC WINAPI __wrap_BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
    const HDC hdc = __real_BeginPaint(hwnd, paint);
    // The record is opened even if no pixel follows, so an empty paint still counts as one.
    if (recordingPaints) paintRecords.push_back(PaintRecord{hdc, {}});
    return hdc;
}

extern "C" COLORREF WINAPI __real_SetPixel(HDC hdc, int x, int y, COLORREF colour);
extern "C" COLORREF WINAPI __wrap_SetPixel(HDC hdc, int x, int y, COLORREF colour) {
    const COLORREF result = __real_SetPixel(hdc, x, y, colour);
    if (recordingPaints) {
        // Only the latest record is compared, which keeps the calls in order: pixels on contexts
        // A, B, then A again give three records, not two.
        if (paintRecords.empty() || paintRecords.back().hdc != hdc)
            paintRecords.push_back(PaintRecord{hdc, {}});
        paintRecords.back().pixels.push_back(PixelOperation{x, y, colour, result != CLR_INVALID});
    }
    return result;
}

void MemoryStart(const MemoryScreenSettings& settings) {
    // Stopping first makes a repeated start begin afresh. It also switches paint recording off, so
    // MemoryRecordPaints(true) belongs after this call.
    MemoryStop();
    screen = MakeMemoryWindowSystem(settings);
    recorder = std::make_unique<RecordingBackend>(*screen);
    window_system::Install(recorder.get());
}

void MemoryStop() {
    // Uninstalled before the recorder is destroyed, so the installed pointer never dangles; the
    // recorder goes before the screen it forwards to.
    window_system::Install(nullptr);
    recorder.reset();
    screen.reset();
    recordingPaints = false;
    paintRecords.clear();
}

MemoryWindowSystem& MemoryScreen() {
    Recorder();
    return *screen;
}

int MemoryRunProgram(int showCommand) {
    const int exitCode = RunProgram(Recorder(), showCommand);
    // Left installed, as the tests look at the screen after the run.
    window_system::Install(recorder.get());
    return exitCode;
}

int MemoryRunProgramOnEveryScreen(bool (*stopped)()) {
    const int exitCode = RunProgramOnEveryScreen(Recorder(), stopped);
    window_system::Install(recorder.get());
    return exitCode;
}

int MemoryRunProgramWithSettings(const Settings& settings) {
    const int exitCode = RunWithSettings(Recorder(), settings);
    window_system::Install(recorder.get());
    return exitCode;
}

const std::vector<WindowCreationCall>& MemoryWindowCreations() {
    return Recorder().creations;
}

const std::vector<ClassRegistration>& MemoryClassesOfWindows() {
    return Recorder().classes;
}

const uint32_t* MemoryScreenPixels() {
    return MemoryScreen().ScreenPixels();
}

COLORREF MemoryScreenColour(int x, int y) {
    return MemoryScreen().ScreenColour(x, y);
}

uint64_t MemoryNowMs() {
    return MemoryScreen().NowMs();
}

void MemoryAdvanceClock(uint64_t ms) {
    MemoryScreen().AdvanceClock(ms);
}

void MemoryTypeCharacter(unsigned char character) {
    MemoryScreen().TypeCharacter(character);
}

void MemoryTypeCharacterAt(uint64_t atMs, unsigned char character) {
    MemoryScreen().TypeCharacterAt(atMs, character);
}

void MemoryMoveMouse(int x, int y) {
    MemoryScreen().MoveMouse(x, y);
}

void MemoryPressMouseButton(UINT message, int x, int y) {
    MemoryScreen().PressMouseButton(message, x, y);
}

void MemoryDeactivateApplication() {
    MemoryScreen().DeactivateApplication();
}

bool MemoryCursorVisible() {
    return MemoryScreen().CursorVisible();
}

const std::vector<MessageBoxShown>& MemoryMessageBoxes() {
    return MemoryScreen().MessageBoxes();
}

void MemoryRequestClose(HWND hwnd) {
    MemoryScreen().RequestClose(hwnd);
}

void MemoryExpose(HWND hwnd, const RECT& area) {
    MemoryScreen().Expose(hwnd, area);
}

void MemoryFailNextWindowCreation() {
    MemoryScreen().FailNextWindowCreation();
}

void MemorySetPaintObserver(std::function<void()> observer) {
    Recorder().paintObserver = std::move(observer);
}

void MemorySetIdleHandler(std::function<void()> handler) {
    MemoryScreen().SetIdleHandler(std::move(handler));
}

// Each paint overwrites this vector, so a caller comparing frames must copy it.
const std::vector<RECT>& MemoryLastPaintChanged() {
    return Recorder().lastChanged;
}

// Switching recording off keeps the records already made, so they can be read afterwards.
void MemoryRecordPaints(bool record) {
    recordingPaints = record;
}

const std::vector<PaintRecord>& MemoryPaintRecords() {
    return paintRecords;
}

void MemoryClearPaintRecords() {
    paintRecords.clear();
}
