// Plays the screensaver settings dialog for orvelix.scr /p: makes a window,
// starts the screensaver with its handle, waits for the child window the
// preview makes in it, destroys the window and expects the screensaver to
// end with 0. Prints what it saw; exits 0 when all of it happened.
//   orvelix-preview-host SCREENSAVER
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

LRESULT CALLBACK HostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: orvelix-preview-host SCREENSAVER\n", stderr);
        return 2;
    }
    WNDCLASSA wc{};
    wc.lpfnWndProc = HostProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "PREVIEWHOST";
    RegisterClassA(&wc);
    HWND host = CreateWindowExA(0, "PREVIEWHOST", "preview", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10,
                                10, 200, 150, nullptr, nullptr, wc.hInstance, nullptr);
    if (host == nullptr) {
        std::puts("no host window");
        return 1;
    }
    std::string command =
        "\"" + std::string(argv[1]) + "\" /p " + std::to_string(reinterpret_cast<UINT_PTR>(host));
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        std::printf("could not start %s\n", command.c_str());
        return 1;
    }
    HWND child = nullptr;
    for (int i = 0; i < 300 && child == nullptr; ++i) {
        Pump();
        Sleep(50);
        child = FindWindowExA(host, nullptr, "ORVELIX_SAVER", nullptr);
    }
    std::printf("child window: %s\n", child != nullptr ? "made" : "none");
    DWORD stillRunning = WaitForSingleObject(process.hProcess, 0);
    std::printf("running with its child: %s\n", stillRunning == WAIT_TIMEOUT ? "yes" : "no");
    DestroyWindow(host);
    Pump();
    const DWORD waited = WaitForSingleObject(process.hProcess, 10000);
    DWORD exitCode = 99;
    GetExitCodeProcess(process.hProcess, &exitCode);
    std::printf("ended when its parent went: %s, exit code %lu\n",
                waited == WAIT_OBJECT_0 ? "yes" : "no", exitCode);
    if (waited != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return child != nullptr && stillRunning == WAIT_TIMEOUT && waited == WAIT_OBJECT_0 &&
                   exitCode == 0
               ? 0
               : 1;
}
