// The program's entry in a user's list of xscreensaver animations: the
// `programs:` setting of ~/.xscreensaver. A user who has no such file, or
// whose file has no `programs:`, runs xscreensaver's own list (its
// app-defaults); that list is copied in first, so that adding the program
// takes none of the others away.
#pragma once

#include <string>

// The entry added, as xscreensaver starts it.
constexpr char XSCREENSAVER_ENTRY[] = "orvelix --root";
// Where xscreensaver keeps its defaults, the `*programs:` among them.
constexpr char XSCREENSAVER_DEFAULTS[] = "/etc/X11/app-defaults/XScreenSaver";

// Whether one of the entries of a `programs:` value (its lines joined where
// backslashes continue them) runs orvelix, enabled or not.
bool ListsOrvelix(const std::string& programsValue);

// The settings file `userFile` (empty for none) with XSCREENSAVER_ENTRY last
// in its `programs:`, every other line kept; `defaults` is the text of
// xscreensaver's app-defaults (empty when it has none). Sets `alreadyListed`
// and returns `userFile` unchanged when an entry runs orvelix already.
std::string WithOrvelixListed(const std::string& userFile, const std::string& defaults,
                              bool& alreadyListed);

// Adds the entry to ~/.xscreensaver once, saying on stdout what it did or
// on stderr in one line why it could not. Returns the exit code.
int InstallXscreensaverEntry();
