// SPDX-License-Identifier: MIT
// Tells the tests what the running Orvessa window shows, as one line of JSON: the
// window's place and size, and each control's parent, place relative to it, place on
// the screen and text, and the volume bar's position. "window_probe version FILE"
// prints a program's file and product versions instead.
#include "controls.h"

#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <string>

namespace {

std::string Name(HWND control)
{
    const int id = GetDlgCtrlID(control);
    if (id >= Label1 && id <= Label20) return "Label" + std::to_string(id - Label1 + 1);
    if (id >= Panel1 && id <= Panel4) return "Panel" + std::to_string(id - Panel1 + 1);
    if (id == ProgressBar1) return "ProgressBar1";
    return "Form1";
}

std::string Rect(const RECT &r)
{
    return "[" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right - r.left) +
           ", " + std::to_string(r.bottom - r.top) + "]";
}

// The text as UTF-8 in a JSON string.
std::string Text(HWND control)
{
    wchar_t wide[64] = L"";
    GetWindowTextW(control, wide, 64);
    char utf8[256] = "";
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8, sizeof utf8, nullptr, nullptr);
    std::string quoted = "\"";
    for (const char *c = utf8; *c; ++c) quoted += (*c == '"' || *c == '\\') ? std::string("\\") + *c : std::string(1, *c);
    return quoted + "\"";
}

BOOL CALLBACK Describe(HWND control, LPARAM output)
{
    auto &json = *reinterpret_cast<std::string *>(output);
    RECT screen, place;
    GetWindowRect(control, &screen);
    place = screen;
    MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT *>(&place), 2);
    json += ", \"" + Name(control) + "\": {\"parent\": \"" + Name(GetParent(control)) + "\", \"place\": " + Rect(place) +
            ", \"screen\": " + Rect(screen) + ", \"text\": " + Text(control);
    if (GetDlgCtrlID(control) == ProgressBar1)
        json += ", \"position\": " + std::to_string(SendMessageW(control, PBM_GETPOS, 0, 0));
    json += "}";
    return TRUE;
}

int Versions(const char *file)
{
    DWORD handle = 0;
    std::string data(GetFileVersionInfoSizeA(file, &handle), '\0');
    VS_FIXEDFILEINFO *info = nullptr;
    UINT size = 0;
    if (data.empty() || !GetFileVersionInfoA(file, 0, data.size(), data.data()) ||
        !VerQueryValueA(data.data(), "\\", reinterpret_cast<void **>(&info), &size))
        return 1;
    std::printf("%u.%u.%u.%u %u.%u.%u.%u\n", HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS),
                HIWORD(info->dwFileVersionLS), LOWORD(info->dwFileVersionLS), HIWORD(info->dwProductVersionMS),
                LOWORD(info->dwProductVersionMS), HIWORD(info->dwProductVersionLS), LOWORD(info->dwProductVersionLS));
    return 0;
}

}  // namespace

int main(int argc, char *argv[])
{
    if (argc == 3 && std::string(argv[1]) == "version") return Versions(argv[2]);
    const HWND window = FindWindowW(L"TForm1", nullptr);
    if (!window) {
        std::printf("{}\n");
        return 1;
    }
    RECT place, client;
    GetWindowRect(window, &place);
    GetClientRect(window, &client);
    std::string json = "{\"window\": " + Rect(place) + ", \"client\": " + Rect(client) + ", \"caption\": " + Text(window) +
                       ", \"style\": " + std::to_string(GetWindowLongW(window, GWL_STYLE));
    EnumChildWindows(window, Describe, LPARAM(&json));
    json += "}";
    std::printf("%s\n", json.c_str());
    return 0;
}
