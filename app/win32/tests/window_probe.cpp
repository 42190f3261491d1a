// SPDX-License-Identifier: MIT
// Tells the tests what the running Orvessa window shows, as one line of JSON: the
// window's place and size, and each control's parent, place relative to it, place on
// the screen, text, the volume bar's position, and what assistive technology is told
// of it (name, role, state, description and value, where the system tells them).
// "window_probe version FILE" prints a program's file and product versions instead,
// "window_probe manifest FILE ID" its manifest resource, and "window_probe events
// SECONDS" the accessibility events the window fires for Play in that time, a line each.
#include "window_controls.h"

#include <windows.h>
#include <commctrl.h>
#include <oleacc.h>

#include <cstdio>
#include <cstdlib>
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

// A text as UTF-8 in a JSON string.
std::string Quoted(const wchar_t *wide)
{
    char utf8[256] = "";
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8, sizeof utf8, nullptr, nullptr);
    std::string quoted = "\"";
    for (const char *c = utf8; *c; ++c) quoted += (*c == '"' || *c == '\\') ? std::string("\\") + *c : std::string(1, *c);
    return quoted + "\"";
}

std::string Text(HWND control)
{
    wchar_t wide[64] = L"";
    GetWindowTextW(control, wide, 64);
    return Quoted(wide);
}

// One of the object's texts, or null where it has none.
std::string Answer(IAccessible *accessible, HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT, BSTR *), VARIANT self)
{
    BSTR text = nullptr;
    const HRESULT result = (accessible->*get)(self, &text);
    const std::string quoted = result == S_OK && text ? Quoted(text) : "null";
    SysFreeString(text);
    return quoted;
}

// What the control's accessible object says of it, read as assistive technology would,
// from this other process.
std::string Accessible(HWND control)
{
    IAccessible *accessible = nullptr;
    if (FAILED(AccessibleObjectFromWindow(control, OBJID_CLIENT, __uuidof(IAccessible),
                                          reinterpret_cast<void **>(&accessible))))
        return "null";
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    VARIANT role{}, state{};
    std::string json = "{\"name\": " + Answer(accessible, &IAccessible::get_accName, self);
    json += ", \"description\": " + Answer(accessible, &IAccessible::get_accDescription, self);
    json += ", \"value\": " + Answer(accessible, &IAccessible::get_accValue, self);
    const bool hasRole = accessible->get_accRole(self, &role) == S_OK && role.vt == VT_I4;
    json += ", \"role\": " + (hasRole ? std::to_string(role.lVal) : "null");
    const bool hasState = accessible->get_accState(self, &state) == S_OK && state.vt == VT_I4;
    json += ", \"state\": " + (hasState ? std::to_string(state.lVal) : "null") + "}";
    accessible->Release();
    return json;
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
    json += ", \"accessible\": " + Accessible(control) + "}";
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

// The manifest resource id of a program or library, as it stands.
int Manifest(const char *file, int id)
{
    const HMODULE module = LoadLibraryExA(file, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    const HRSRC resource = module ? FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(24)) : nullptr;
    if (!resource) return 1;
    std::fwrite(LockResource(LoadResource(module, resource)), 1, SizeofResource(module, resource), stdout);
    return 0;
}

void CALLBACK PrintEvent(HWINEVENTHOOK, DWORD event, HWND control, LONG object, LONG child, DWORD, DWORD)
{
    if (GetDlgCtrlID(control) != Label16 || object != OBJID_CLIENT || child != CHILDID_SELF) return;
    std::printf("%s\n", event == EVENT_OBJECT_STATECHANGE         ? "state"
                        : event == EVENT_OBJECT_DESCRIPTIONCHANGE ? "description"
                                                                  : "other");
    std::fflush(stdout);
}

// Listens to the window's process as assistive technology does, from outside it.
int Events(HWND window, int seconds)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    const HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_STATECHANGE, EVENT_OBJECT_DESCRIPTIONCHANGE, nullptr,
                                               PrintEvent, process, 0, WINEVENT_OUTOFCONTEXT);
    if (!hook) return 1;
    std::printf("listening\n");
    std::fflush(stdout);
    const DWORD end = GetTickCount() + DWORD(seconds) * 1000;
    MSG message;
    while (GetTickCount() < end) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
    UnhookWinEvent(hook);
    return 0;
}

}  // namespace

int main(int argc, char *argv[])
{
    if (argc == 3 && std::string(argv[1]) == "version") return Versions(argv[2]);
    if (argc == 4 && std::string(argv[1]) == "manifest") return Manifest(argv[2], std::atoi(argv[3]));
    // Places in the window's own pixels, whatever the DPI.
    SetProcessDPIAware();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // Until the window is shown it is still being laid out for its DPI: nothing to tell.
    const HWND window = FindWindowW(L"TForm1", nullptr);
    if (!window || !IsWindowVisible(window)) {
        std::printf("{}\n");
        return 1;
    }
    if (argc == 3 && std::string(argv[1]) == "events") return Events(window, std::atoi(argv[2]));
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
