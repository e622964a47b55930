// The screensaver's settings on Windows: kept under HKEY_CURRENT_USER, one
// DWORD each, and changed in the dialog IDD_SAVER_SETTINGS; the values, the
// fields and their messages are the settings table's rows kept IN_SAVER.
#include <string>

#include "display/resources/saver_dialog.h"
#include "display/saver_settings.h"
#include "platform/exit_codes.h"

namespace {

constexpr const char* SETTINGS_KEY = "Software\\Orvelix";
constexpr const char* SAVER_NAME = "Orvelix";

// Whether the dialog and the store hold `row`.
bool Kept(const SettingRow& row) {
    return (row.hosts & IN_SAVER) != 0;
}

// What a field takes, as its message says: "Stars: a whole number from LOW
// to HIGH." The seed may also be left empty.
std::string FieldTakes(const SettingRow& row) {
    // SettingTakes supplies the middle of the sentence, so the full stop is added here, after the
    // seed's extra words where they apply.
    return std::string(row.dialogName) + ": " + SettingTakes(row, IN_SAVER) +
           (row.id == SETTING_SEED ? ", or nothing for a new field each time." : ".");
}

// Answers true only when each kept row was written or removed. After a failure the && skips the
// remaining writes, but values already written stay, so a failed save can leave a mix of old and
// new.
bool Store(const Settings& settings) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, SETTINGS_KEY, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return false;
    bool stored = true;
    for (const SettingRow& row : SETTINGS) {
        if (!Kept(row)) continue;
        // An empty seed is kept as an absent value: the next load finds none, and SaverSeed takes
        // the calendar second. Deleting a value that was not there counts as success.
        if (row.id == SETTING_SEED && !settings.given[SETTING_SEED]) {
            const LONG gone = RegDeleteValueA(key, row.storeName);
            stored = stored && (gone == ERROR_SUCCESS || gone == ERROR_FILE_NOT_FOUND);
            continue;
        }
        const DWORD value = static_cast<DWORD>(settings.value[row.id]);
        stored = stored && RegSetValueExA(key, row.storeName, 0, REG_DWORD,
                                          reinterpret_cast<const BYTE*>(&value),
                                          sizeof value) == ERROR_SUCCESS;
    }
    RegCloseKey(key);
    return stored;
}

// Fills the fields only. It serves both the opening of the dialog and its defaults button, and the
// registry is untouched until OK.
void ShowInDialog(HWND dialog, const Settings& settings) {
    for (const SettingRow& row : SETTINGS) {
        if (!Kept(row)) continue;
        const std::string text = row.id == SETTING_SEED && !settings.given[SETTING_SEED]
                                     ? ""
                                     : SettingValueText(row, settings.value[row.id]);
        SetDlgItemTextA(dialog, row.dialogControl, text.c_str());
    }
}

// Reads every field; on a bad one says what it takes, puts the focus on it
// and answers false.
bool ReadDialog(HWND dialog, Settings& settings) {
    // Starting from the defaults leaves the seed marked as not given when its field is empty.
    settings = Settings();
    for (const SettingRow& row : SETTINGS) {
        if (!Kept(row)) continue;
        char text[32] = "";
        const int length = GetDlgItemTextA(dialog, row.dialogControl, text, sizeof text);
        // The buffer takes 31 characters and a terminator, and longer text is cut to fit. A length
        // of 31 may therefore be a cut one and is refused; 30 is the longest that goes on to
        // ReadSetting.
        bool good = length < static_cast<int>(sizeof text) - 1;
        if (good && row.id == SETTING_SEED && length == 0) continue;  // no seed
        good = good && ReadSetting(row, IN_SAVER, text, settings);
        if (!good) {
            MessageBoxA(dialog, FieldTakes(row).c_str(), SAVER_NAME, MB_OK | MB_ICONEXCLAMATION);
            const HWND field = GetDlgItem(dialog, row.dialogControl);
            SetFocus(field);
            // Selects the whole text, so that typing replaces the bad entry.
            SendMessageA(field, EM_SETSEL, 0, -1);
            return false;
        }
    }
    return true;
}

INT_PTR OnInitDialog(HWND dialog) {
    ShowInDialog(dialog, LoadSaverSettings());
    return TRUE;  // the focus to the first field
}

INT_PTR OnOk(HWND dialog) {
    Settings settings;
    // TRUE says only that the command was handled. Without EndDialog the dialog stays open, with
    // the user's entries still in its fields.
    if (!ReadDialog(dialog, settings)) return TRUE;
    if (!Store(settings)) {
        MessageBoxA(dialog, "The settings could not be saved.", SAVER_NAME,
                    MB_OK | MB_ICONEXCLAMATION);
        return TRUE;
    }
    EndDialog(dialog, IDOK);
    return TRUE;
}

// Enter and Escape arrive here too, as IDOK and IDCANCEL, by the dialog manager's own key
// handling.
INT_PTR OnCommand(HWND dialog, WORD command) {
    switch (command) {
        case IDOK:
            return OnOk(dialog);
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        case IDC_DEFAULTS:
            ShowInDialog(dialog, Settings());
            return TRUE;
        default:
            return FALSE;
    }
}

INT_PTR CALLBACK SettingsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
    switch (message) {
        case WM_INITDIALOG:
            return OnInitDialog(dialog);
        case WM_COMMAND:
            return OnCommand(dialog, LOWORD(wParam));
        default:
            return FALSE;
    }
}

}  // namespace

Settings LoadSaverSettings() {
    // If the key cannot be opened, as before the first save, present stays false throughout and
    // SaverSettingsFrom answers the defaults.
    DWORD values[SETTING_COUNT] = {};
    bool present[SETTING_COUNT] = {};
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, SETTINGS_KEY, 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
        for (const SettingRow& row : SETTINGS) {
            if (!Kept(row)) continue;
            DWORD type = 0;
            // The call reads this as the buffer's room and overwrites it with the value's size, so
            // it is set anew for each row.
            DWORD size = sizeof values[row.id];
            // A value counts as present only if it was read, is a REG_DWORD and fills exactly four
            // bytes; a string under the same name is passed over for the default.
            present[row.id] = RegQueryValueExA(key, row.storeName, nullptr, &type,
                                               reinterpret_cast<BYTE*>(&values[row.id]),
                                               &size) == ERROR_SUCCESS &&
                              type == REG_DWORD && size == sizeof values[row.id];
        }
        RegCloseKey(key);
    }
    return SaverSettingsFrom(values, present);
}

int ShowSaverSettings(HINSTANCE hInstance, HWND owner) {
    // An owner handle that names no window is replaced by null, since DialogBoxParamA fails on an
    // invalid owner with 0, which the test below would take for success.
    const INT_PTR chosen =
        DialogBoxParamA(hInstance, MAKEINTRESOURCEA(IDD_SAVER_SETTINGS),
                        IsWindow(owner) ? owner : nullptr, SettingsDialogProc, 0);
    // Only a dialog that could not be shown gives -1; OK and Cancel both exit with 0.
    return chosen == -1 ? EXIT_FAILED : 0;
}
