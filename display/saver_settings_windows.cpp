// The screensaver's settings on Windows: kept under HKEY_CURRENT_USER, one
// DWORD each, and changed in the dialog IDD_SAVER_SETTINGS.
#include <string>

#include "display/resources/saver_dialog.h"
#include "display/saver_settings.h"
#include "display/setting_values.h"
#include "platform/exit_codes.h"

namespace {

constexpr const char* SETTINGS_KEY = "Software\\Orvelix";
constexpr const char* SAVER_NAME = "Orvelix";

// The dialog's fields, in the order of SaverValue, and what each takes.
struct Field {
    int control;
    // Whether the field shows thousandths as a decimal (seconds, mass).
    bool thousandths;
    const char* takes;
};

// These texts repeat the limits that SAVER_VALUES enforces, so a changed limit has to be changed
// here too.
const Field FIELDS[SAVER_VALUE_COUNT] = {
    {IDC_STARS, false, "Stars: a whole number from 1 to 100000."},
    {IDC_PERIOD, true, "Orbit period: seconds from 1 to 600, with at most three decimals."},
    {IDC_MASS, true, "Lens mass: a number from 1 to 1024, with at most three decimals."},
    {IDC_INTERVAL, false, "Frame interval: milliseconds from 10 to 1000."},
    {IDC_SEED, false,
     "Seed: a whole number from 0 to 4294967295, or nothing for a new field each time."},
};

// Writes the values one by one. After a failure no further value is written, but those already
// written stay, so false can mean a partly updated store.
bool Store(const SaverSettings& settings) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, SETTINGS_KEY, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return false;
    bool stored = true;
    for (int i = 0; i < SAVER_VALUE_COUNT; ++i) {
        // No seed is kept as an absent value, because a stored 0 would be read back as a chosen
        // seed. A value that was not there to delete counts as success.
        if (i == SAVER_SEED && !settings.seedGiven) {
            const LONG gone = RegDeleteValueA(key, SAVER_VALUES[i].name);
            stored = stored && (gone == ERROR_SUCCESS || gone == ERROR_FILE_NOT_FOUND);
            continue;
        }
        const DWORD value = settings.value[i];
        stored = stored && RegSetValueExA(key, SAVER_VALUES[i].name, 0, REG_DWORD,
                                          reinterpret_cast<const BYTE*>(&value),
                                          sizeof value) == ERROR_SUCCESS;
    }
    RegCloseKey(key);
    return stored;
}

// A missing seed shows as an empty field, which ReadDialog takes back as no seed.
void ShowInDialog(HWND dialog, const SaverSettings& settings) {
    for (int i = 0; i < SAVER_VALUE_COUNT; ++i) {
        const uint64_t value = settings.value[i];
        const std::string text = i == SAVER_SEED && !settings.seedGiven ? ""
                                 : FIELDS[i].thousandths                ? ThousandthsText(value)
                                                                        : std::to_string(value);
        SetDlgItemTextA(dialog, FIELDS[i].control, text.c_str());
    }
}

// Reads every field; on a bad one says what it takes, puts the focus on it
// and answers false.
bool ReadDialog(HWND dialog, SaverSettings& settings) {
    // Starting from the defaults leaves seedGiven false until a seed is read. `settings` is
    // overwritten even when the answer is false, so the caller must not use it then.
    settings = DefaultSaverSettings();
    for (int i = 0; i < SAVER_VALUE_COUNT; ++i) {
        char text[32] = "";
        const int length = GetDlgItemTextA(dialog, FIELDS[i].control, text, sizeof text);
        const SaverValueRow& row = SAVER_VALUES[i];
        uint64_t value = 0;
        // The buffer holds 31 characters and a terminator. A length of 31 may be a longer text cut
        // short, so it is refused, and 30 is the most a field can hold.
        bool good = length < static_cast<int>(sizeof text) - 1;
        if (good && i == SAVER_SEED && length == 0) continue;  // no seed
        // The limits are in the stored unit, so a field in seconds or mass is checked in
        // thousandths. They are DWORDs, and the cast below relies on the value keeping to them.
        good = good && (FIELDS[i].thousandths ? ReadThousandths(text, row.low, row.high, value)
                                              : ReadWholeNumber(text, row.low, row.high, value));
        if (!good) {
            MessageBoxA(dialog, FIELDS[i].takes, SAVER_NAME, MB_OK | MB_ICONEXCLAMATION);
            const HWND field = GetDlgItem(dialog, FIELDS[i].control);
            SetFocus(field);
            // Selects the whole text, so that typing replaces the bad entry.
            SendMessageA(field, EM_SETSEL, 0, -1);
            return false;
        }
        settings.value[i] = static_cast<DWORD>(value);
        if (i == SAVER_SEED) settings.seedGiven = true;
    }
    return true;
}

INT_PTR OnInitDialog(HWND dialog) {
    ShowInDialog(dialog, LoadSaverSettings());
    return TRUE;  // the focus to the first field
}

// The dialog closes only once everything is stored; after a bad field or a failed write it stays
// open with what the user typed. TRUE says that the command was handled, not that it succeeded.
INT_PTR OnOk(HWND dialog) {
    SaverSettings settings;
    if (!ReadDialog(dialog, settings)) return TRUE;
    if (!Store(settings)) {
        MessageBoxA(dialog, "The settings could not be saved.", SAVER_NAME,
                    MB_OK | MB_ICONEXCLAMATION);
        return TRUE;
    }
    EndDialog(dialog, IDOK);
    return TRUE;
}

INT_PTR OnCommand(HWND dialog, WORD command) {
    switch (command) {
        case IDOK:
            return OnOk(dialog);
        case IDCANCEL:
            // Escape and the close box arrive here too, as IDCANCEL.
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        case IDC_DEFAULTS:
            // Changes only the fields; the store keeps its old values until OK.
            ShowInDialog(dialog, DefaultSaverSettings());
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

// Every value starts as absent, so a user without the key gets all the defaults. Ranges are left
// to SaverSettingsFrom.
SaverSettings LoadSaverSettings() {
    DWORD values[SAVER_VALUE_COUNT] = {};
    bool present[SAVER_VALUE_COUNT] = {};
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, SETTINGS_KEY, 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
        for (int i = 0; i < SAVER_VALUE_COUNT; ++i) {
            DWORD type = 0;
            // The call overwrites `size` with the length it found, so it is set anew for each
            // value.
            DWORD size = sizeof values[i];
            // Type and size are both checked: the string "abc" with its terminator also fills four
            // bytes, but it is not a DWORD.
            present[i] =
                RegQueryValueExA(key, SAVER_VALUES[i].name, nullptr, &type,
                                 reinterpret_cast<BYTE*>(&values[i]), &size) == ERROR_SUCCESS &&
                type == REG_DWORD && size == sizeof values[i];
        }
        RegCloseKey(key);
    }
    return SaverSettingsFrom(values, present);
}

int ShowSaverSettings(HINSTANCE hInstance, HWND owner) {
    const INT_PTR chosen =
        DialogBoxParamA(hInstance, MAKEINTRESOURCEA(IDD_SAVER_SETTINGS),
                        IsWindow(owner) ? owner : nullptr, SettingsDialogProc, 0);
    // DialogBoxParamA answers -1 when the dialog could not be made; OK and Cancel both exit with
    // 0.
    return chosen == -1 ? EXIT_FAILED : 0;
}
