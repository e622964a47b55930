// The Windows programs' resources, read as Windows reads them: the version
// of both, and the name that the list of screensavers shows for the .scr.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

std::string Beside(const char* name) {
    return std::string(ORVELIX_WINDOWS_DIRECTORY) + "/" + name;
}

std::string VersionOf(const std::string& path) {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
    if (size == 0) return "";
    std::vector<char> data(size);
    if (!GetFileVersionInfoA(path.c_str(), 0, size, data.data())) return "";
    char* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(data.data(), "\\StringFileInfo\\040904B0\\ProductVersion",
                        reinterpret_cast<void**>(&value), &length))
        return "";
    return std::string(value);
}

TEST(WindowsResources, BothProgramsCarryTheVersionAndTheScreensaverItsName) {
    EXPECT_EQ(VersionOf(Beside("orvelix.exe")), ORVELIX_VERSION);
    EXPECT_EQ(VersionOf(Beside("orvelix.scr")), ORVELIX_VERSION);
    HMODULE saver =
        LoadLibraryExA(Beside("orvelix.scr").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(saver, nullptr);
    char name[64] = {};
    EXPECT_GT(LoadStringA(saver, 1, name, sizeof name), 0);
    EXPECT_STREQ(name, "Orvelix");
    FreeLibrary(saver);
}

}  // namespace
