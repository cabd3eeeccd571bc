#pragma once

#include <windows.h>

#include <string>

// Input as the user gives it: xdotool, a Linux program, sends it through the
// X server, so it reaches Wine's windows the way a keyboard and a mouse do.
// Each call returns once xdotool has sent it (false: it could not run, or
// failed); the window gets it some time after.

bool RunXdotool(const std::string &arguments);

// Typed as keys, to whichever window has the keyboard.
bool TypeAsUser(const char *text);
// One key by its X name ("Delete"), pressed and released; or held down, or let go.
bool PressKeyAsUser(const char *key);
bool HoldKeyAsUser(const char *key);
bool ReleaseKeyAsUser(const char *key);
// A left click at the middle of the window's rectangle on the screen, or at
// a point of the screen.
bool ClickAsUser(HWND window);
bool ClickAsUser(POINT screen);
