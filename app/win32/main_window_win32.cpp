// SPDX-License-Identifier: MIT
// The program's one window on the Windows API: built from the table of its controls and
// scaled to its monitor's DPI, borderless, black with lime text, moved by dragging its
// body, driven by the shared commands through clicks on its buttons and arrows and
// through the key map, and described to assistive technology.
#include "commands.h"
#include "control_accessible.h"
#include "resources.h"
#include "screen_place.h"
#include "window_controls.h"

#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <oleacc.h>
#include <shellapi.h>
#include <uxtheme.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwctype>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

const COLORREF Lime = RGB(0, 255, 0);
const COLORREF Black = RGB(0, 0, 0);
const COLORREF FailureRed = RGB(255, 0, 0);

bool IsButton(int id) { return IsKind(id, ControlKind::TextButton); }
bool IsArrow(int id) { return IsKind(id, ControlKind::Arrow); }
bool IsTitle(int id) { return IsKind(id, ControlKind::Title); }
bool IsPanel(int id) { return IsKind(id, ControlKind::Panel); }
bool IsValue(int id) { return IsKind(id, ControlKind::Value); }

// The window class and style that show a control of the kind.
const wchar_t *ClassOf(ControlKind kind)
{
    switch (kind) {
    case ControlKind::Panel: return L"OrvessaPanel";
    case ControlKind::VolumeBar: return PROGRESS_CLASSW;
    default: return L"Static";
    }
}

DWORD StyleOf(ControlKind kind)
{
    switch (kind) {
    case ControlKind::TextButton:
    case ControlKind::Arrow: return SS_CENTER | SS_NOTIFY;
    case ControlKind::Panel: return 0;
    case ControlKind::VolumeBar: return PBS_SMOOTH | PBS_VERTICAL;
    default: return SS_LEFT;
    }
}

std::wstring Wide(const char *utf8)
{
    std::wstring wide(std::strlen(utf8), L'\0');
    wide.resize(MultiByteToWideChar(CP_UTF8, 0, utf8, int(wide.size()), wide.data(), int(wide.size())));
    return wide;
}

// The layout's pixels are those of a 96 DPI screen.
int Scaled(int pixels, int dpi) { return MulDiv(pixels, dpi, 96); }

// A place's edges at the DPI: left, top, right, bottom.
RECT Scaled(const ControlPlace &place, int dpi)
{
    return {Scaled(place.Left, dpi), Scaled(place.Top, dpi), Scaled(place.Left + place.Width, dpi),
            Scaled(place.Top + place.Height, dpi)};
}

// The DPI the window is shown at: its monitor's where the system tells each window's
// (Windows 10 and later), the system's otherwise.
int DpiOf(HWND window)
{
    using GetDpiForWindowFunction = UINT(WINAPI *)(HWND);
    static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpiForWindow) return int(getDpiForWindow(window));
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

HFONT CreateFixedFont(const wchar_t *face, int height, int width, bool bold)
{
    return CreateFontW(-height, width, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, FIXED_PITCH | FF_MODERN, face);
}

std::wstring FaceOf(HFONT font)
{
    const HDC dc = GetDC(nullptr);
    const HGDIOBJ old = SelectObject(dc, font);
    wchar_t face[LF_FACESIZE] = L"";
    GetTextFaceW(dc, LF_FACESIZE, face);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return face;
}

// "Terminal" where the system has it. Otherwise Terminus, drawn from a raster terminal
// font, narrowed to Terminal's proportions (8-pixel characters at 19 pixels), or the
// font mapper's fixed-pitch choice in the same proportions; Terminus shows the arrows.
// width is the characters' width for a font of that height.
HFONT MakeFont(int height, int width, bool bold)
{
    const HFONT terminal = CreateFixedFont(L"Terminal", height, 0, bold);
    if (FaceOf(terminal) == L"Terminal") return terminal;
    DeleteObject(terminal);
    return CreateFixedFont(L"Terminus (TTF)", height, width, bold);
}

// Where a text's ink lies, relative to the top left corner of the text's line.
struct Ink {
    int Left, Top, Right, Bottom;
};

// Where the text's ink lies in the font: found by drawing it.
Ink InkOf(HFONT font, const std::wstring &text)
{
    const HDC dc = CreateCompatibleDC(nullptr);
    const HGDIOBJ oldFont = SelectObject(dc, font);
    TEXTMETRICW metrics;
    GetTextMetricsW(dc, &metrics);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
    const int margin = metrics.tmMaxCharWidth, width = size.cx + 2 * margin, height = metrics.tmHeight;
    BITMAPINFO format{};
    format.bmiHeader = {sizeof format.bmiHeader, width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void *bits = nullptr;
    const HBITMAP bitmap = CreateDIBSection(dc, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
    Ink ink{width, height, -1, -1};
    if (bitmap) {
        const HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
        PatBlt(dc, 0, 0, width, height, WHITENESS);
        SetTextColor(dc, RGB(0, 0, 0));
        SetBkMode(dc, TRANSPARENT);
        TextOutW(dc, margin, 0, text.c_str(), int(text.size()));
        GdiFlush();
        const auto *pixels = static_cast<const uint32_t *>(bits);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if ((pixels[y * width + x] & 0xFFFFFF) != 0xFFFFFF)
                    ink = {std::min(ink.Left, x), std::min(ink.Top, y), std::max(ink.Right, x + 1),
                           std::max(ink.Bottom, y + 1)};
        SelectObject(dc, oldBitmap);
        DeleteObject(bitmap);
    }
    SelectObject(dc, oldFont);
    DeleteDC(dc);
    if (ink.Right < 0) return {0, 0, size.cx, height};  // no ink
    return {ink.Left - margin, ink.Top, ink.Right - margin, ink.Bottom};
}

// The ink by which a text is placed: a text of letters or digits takes in the ink of
// the font's tallest and deepest letters too, so that all such texts in one font share
// a baseline; a symbol (an arrow) is its own ink.
Ink PlacingInk(HFONT font, const std::wstring &text)
{
    Ink ink = InkOf(font, text);
    if (std::any_of(text.begin(), text.end(), [](wchar_t c) { return iswalnum(c); })) {
        const Ink letters = InkOf(font, L"Hdy");
        ink.Top = std::min(ink.Top, letters.Top);
        ink.Bottom = std::max(ink.Bottom, letters.Bottom);
    }
    return ink;
}

// The window's font for texts like sample in controls room pixels high: the given
// height, or less where that font's ink would not leave a pixel free above and below
// (an outline font inks more of its height than a raster one). Its characters keep
// the width of the given height.
HFONT FittingFont(int height, int room, bool bold, const std::wstring &sample)
{
    const int width = (height * 8 + 9) / 19;
    for (;; --height) {
        const HFONT font = MakeFont(height, width, bold);
        const Ink ink = PlacingInk(font, sample);
        if (ink.Bottom - ink.Top <= room - 2 || height <= 1) return font;
        DeleteObject(font);
    }
}

// A panel: black with a one-pixel raised edge; passes its labels' clicks on to the
// window and lets the mouse through to it.
LRESULT CALLBACK PanelProc(HWND panel, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND: return SendMessageW(GetParent(panel), message, wParam, lParam);
    case WM_NCHITTEST: return HTTRANSPARENT;
    case WM_ERASEBKGND: {
        RECT area;
        GetClientRect(panel, &area);
        FillRect(HDC(wParam), &area, HBRUSH(GetStockObject(BLACK_BRUSH)));
        DrawEdge(HDC(wParam), &area, BDR_RAISEDINNER, BF_RECT);
        return 1;
    }
    default: return DefWindowProcW(panel, message, wParam, lParam);
    }
}

class TForm1 : public TCommands {
public:
    explicit TForm1(HINSTANCE instance);
    ~TForm1() override;
    HWND Window() const { return window_; }

    void closeproc() override { DestroyWindow(window_); }

private:
    void ShowSettings() override;
    void ShowSound() override;
    // Screen readers hear this window's changes only through its controls' own events
    // (the values' names, the bar's value, Play's state); it has no spoken notice yet.
    void Announce(const std::string &) override {}
    std::string AskSaveName() override;
    void ShowError(const std::string &message) override;
    bool OpenWebPage(const std::string &address) override;

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK ControlProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                        DWORD_PTR form);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void FormCreate();
    void LayOut(int dpi);
    void MakeFonts(int dpi);
    void DeleteFonts();
    HFONT FontOf(int id) const;
    void Click(int id);
    void FitToText(int id);
    HBRUSH ControlColours(HDC dc, int id);
    void PaintLabel(HWND label);
    void PaintFocusMark();
    void MoveFocus(int id, bool back);
    void ShowFocus(HWND control);
    AccessibleFacts FactsOf(int id);
    std::wstring NameOf(int id);
    void FormMouseDown();
    void FormMouseMove();
    void FormMouseUp();

    HWND Control(int id) const { return controls_.at(id); }

    HWND window_ = nullptr;
    std::map<int, HWND> controls_;
    HFONT font19_ = nullptr, font19Bold_ = nullptr, font13_ = nullptr;
    HBRUSH lime_, black_, red_;
    bool Dragging = false;  // a mouse button went down on the window body and is still down
    POINT DragOffset{};     // the pointer's place on the screen less the window's, at that press
};

TForm1::TForm1(HINSTANCE instance)
    : lime_(CreateSolidBrush(Lime)), black_(CreateSolidBrush(Black)), red_(CreateSolidBrush(FailureRed))
{
    const INITCOMMONCONTROLSEX progress{sizeof progress, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&progress);
    WNDCLASSW panelClass{};
    panelClass.lpfnWndProc = PanelProc;
    panelClass.hInstance = instance;
    panelClass.lpszClassName = L"OrvessaPanel";
    RegisterClassW(&panelClass);
    WNDCLASSW formClass{};
    formClass.lpfnWndProc = WindowProc;
    formClass.hInstance = instance;
    formClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(OrvessaIcon));
    formClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512) /* IDC_ARROW */);
    formClass.hbrBackground = HBRUSH(GetStockObject(BLACK_BRUSH));
    formClass.lpszClassName = L"TForm1";
    RegisterClassW(&formClass);

    // The client area is the layout's size: the window has no border and no title bar.
    // It is made at the layout's place, where it learns its monitor's DPI, then scaled
    // to it.
    const ControlPlace &place = MainForm.Place;
    window_ = CreateWindowExW(0, L"TForm1", Wide(MainForm.Caption).c_str(), WS_POPUP, place.Left, place.Top,
                              place.Width, place.Height, nullptr, nullptr, instance, this);
    // Made in the table's order, the controls are read by assistive technology in it.
    for (const WindowControl &item : WindowControls) {
        const HWND parent = item.Parent == Form1 ? window_ : Control(item.Parent);
        const HWND control = CreateWindowExW(0, ClassOf(item.Kind), Wide(item.Caption).c_str(),
                                             StyleOf(item.Kind) | WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent,
                                             HMENU(INT_PTR(item.Id)), instance, nullptr);
        controls_[item.Id] = control;
        SetWindowSubclass(control, ControlProc, 0, DWORD_PTR(this));
    }

    const int dpi = DpiOf(window_);
    const ScreenRect wanted{Scaled(place.Left, dpi), Scaled(place.Top, dpi), Scaled(place.Width, dpi),
                            Scaled(place.Height, dpi)};
    MONITORINFO monitor{sizeof monitor, {}, {}, 0};
    GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT &work = monitor.rcWork;
    const ScreenRect shown =
        PlaceOnScreen(wanted, {work.left, work.top, work.right - work.left, work.bottom - work.top});
    SetWindowPos(window_, nullptr, shown.Left, shown.Top, shown.Width, shown.Height, SWP_NOZORDER | SWP_NOACTIVATE);
    LayOut(dpi);
    FormCreate();
}

TForm1::~TForm1()
{
    DeleteFonts();
    for (HGDIOBJ object : {HGDIOBJ(lime_), HGDIOBJ(black_), HGDIOBJ(red_)}) DeleteObject(object);
}

// The layout's fonts at the DPI, each fitting the height of the controls it is used in.
void TForm1::MakeFonts(int dpi)
{
    font19_ = FittingFont(Scaled(19, dpi), Scaled(18, dpi), false, L"Play");
    font19Bold_ = FittingFont(Scaled(19, dpi), Scaled(18, dpi), true, L"Volume");
    font13_ = FittingFont(Scaled(13, dpi), Scaled(13, dpi), false, L"\u2191\u2193");
}

void TForm1::DeleteFonts()
{
    for (HFONT font : {font19_, font19Bold_, font13_})
        if (font) DeleteObject(font);
}

HFONT TForm1::FontOf(int id) const { return IsArrow(id) ? font13_ : IsTitle(id) ? font19Bold_ : font19_; }

// Every control at its place and every text in its font for the DPI; the window's own
// place and size are the caller's.
void TForm1::LayOut(int dpi)
{
    const HFONT old[] = {font19_, font19Bold_, font13_};
    MakeFonts(dpi);
    for (const WindowControl &item : WindowControls) {
        const RECT place = Scaled(item.Place, dpi);
        const HWND control = Control(item.Id);
        SetWindowPos(control, nullptr, place.left, place.top, place.right - place.left, place.bottom - place.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        SendMessageW(control, WM_SETFONT, WPARAM(FontOf(item.Id)), FALSE);
    }
    for (HFONT font : old)
        if (font) DeleteObject(font);
    for (int id : {FrequencyValue, NoteValue, OctaveValue}) FitToText(id);
    InvalidateRect(window_, nullptr, TRUE);
}

void TForm1::FormCreate()
{
    const HWND bar = Control(VolumeLevel);
    SendMessageW(bar, PBM_SETRANGE32, 0, 100);
    SendMessageW(bar, PBM_SETPOS, VolumeBarPosition(Settings), 0);
    SetWindowTheme(bar, L" ", L" ");  // a themed bar would keep the theme's colours
    SendMessageW(bar, PBM_SETBKCOLOR, 0, LPARAM(Black));
    SendMessageW(bar, PBM_SETBARCOLOR, 0, LPARAM(Lime));
}

// A value label is as wide as its text, with a pixel free before and after its ink,
// and as high as the layout makes it.
void TForm1::FitToText(int id)
{
    const HWND label = Control(id);
    wchar_t text[32];
    const std::wstring shown(text, GetWindowTextW(label, text, 32));
    const HDC dc = GetDC(label);
    const HGDIOBJ old = SelectObject(dc, font19_);
    SIZE size{};
    GetTextExtentPoint32W(dc, shown.c_str(), int(shown.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(label, dc);
    const Ink ink = InkOf(font19_, shown);
    const int width = std::max(int(size.cx), std::max(0, 1 - ink.Left) + ink.Right + 1);
    RECT place;
    GetClientRect(label, &place);
    SetWindowPos(label, nullptr, 0, 0, width, place.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(GetParent(label), nullptr, TRUE);
}

// Each value that changed is shown, and announced with its new name.
void TForm1::ShowSettings()
{
    const std::pair<int, std::string> values[] = {
        {FrequencyValue, FrequencyText(Settings)}, {NoteValue, NoteText(Settings)}, {OctaveValue, OctaveText(Settings)}};
    for (const auto &[id, text] : values) {
        char shown[32] = "";
        GetWindowTextA(Control(id), shown, sizeof shown);
        if (text == shown) continue;
        SetWindowTextA(Control(id), text.c_str());
        FitToText(id);
        NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, Control(id), OBJID_CLIENT, CHILDID_SELF);
    }
    const HWND bar = Control(VolumeLevel);
    if (SendMessageW(bar, PBM_SETPOS, VolumeBarPosition(Settings), 0) != VolumeBarPosition(Settings))
        NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, bar, OBJID_CLIENT, CHILDID_SELF);
}

// The Play button shows the sound: inverted and pressed while a tone sounds, red with
// the reason as its description when a play started none.
void TForm1::ShowSound()
{
    InvalidateRect(Control(PlayButton), nullptr, TRUE);
    NotifyWinEvent(EVENT_OBJECT_STATECHANGE, Control(PlayButton), OBJID_CLIENT, CHILDID_SELF);
    NotifyWinEvent(EVENT_OBJECT_DESCRIPTIONCHANGE, Control(PlayButton), OBJID_CLIENT, CHILDID_SELF);
}

std::string TForm1::AskSaveName()
{
    char name[MAX_PATH] = "";
    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = window_;
    dialog.lpstrFile = name;
    dialog.nMaxFile = sizeof name;
    if (!GetSaveFileNameA(&dialog)) return {};
    return name;
}

void TForm1::ShowError(const std::string &message)
{
    MessageBoxA(window_, message.c_str(), "Orvessa", MB_OK | MB_ICONERROR);
}

bool TForm1::OpenWebPage(const std::string &address)
{
    const HINSTANCE result = ShellExecuteA(nullptr, "open", address.c_str(), nullptr, nullptr, SW_SHOW);
    return reinterpret_cast<INT_PTR>(result) > 32;
}

void TForm1::Click(int id)
{
    const WindowControl *control = ControlWithId(id);
    if (control && control->Click) (this->*control->Click)();
}

HBRUSH TForm1::ControlColours(HDC dc, int id)
{
    COLORREF text = Lime, background = Black;
    if (IsButton(id) || IsArrow(id)) std::swap(text, background);
    if (id == PlayButton && Sound.Playing) std::swap(text, background);
    if (id == PlayButton && !Sound.Playing && !Sound.Failure.empty()) background = FailureRed;
    if (IsArrow(id) && GetFocus() == Control(id)) std::swap(text, background);  // the focus mark's inside
    SetTextColor(dc, text);
    SetBkColor(dc, background);
    return background == Lime ? lime_ : background == Black ? black_ : red_;
}

// A label's text, whole at any DPI: its ink centred in the label's height (a raster
// font's line, where a text is set at the top, would lose the feet of "y" and "p" in
// an outline font), and in its width where the label centres it.
void TForm1::PaintLabel(HWND label)
{
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(label, &paint);
    RECT area;
    GetClientRect(label, &area);
    FillRect(dc, &area, ControlColours(dc, GetDlgCtrlID(label)));
    wchar_t text[32];
    const std::wstring shown(text, GetWindowTextW(label, text, 32));
    const HFONT font = HFONT(SendMessageW(label, WM_GETFONT, 0, 0));
    const HGDIOBJ old = SelectObject(dc, font);
    const Ink ink = PlacingInk(font, shown);
    const bool centred = (GetWindowLongW(label, GWL_STYLE) & SS_TYPEMASK) == SS_CENTER;
    SetBkMode(dc, TRANSPARENT);
    TextOutW(dc, centred ? (area.right - ink.Left - ink.Right) / 2 : std::max(0, 1 - ink.Left),
             (area.bottom - ink.Top - ink.Bottom) / 2, shown.c_str(), int(shown.size()));
    SelectObject(dc, old);
    // A focused arrow, which has no room around it, is framed in lime inside its edge.
    if (IsArrow(GetDlgCtrlID(label)) && GetFocus() == label) {
        const int width = Scaled(1, DpiOf(label));
        for (int i = 0; i < width; ++i) {
            FrameRect(dc, &area, lime_);
            InflateRect(&area, -1, -1);
        }
    }
    EndPaint(label, &paint);
}

// The focus mark of a top-row button: a lime frame one pixel away from it, in the black
// gap around it, drawn on the window.
void TForm1::PaintFocusMark()
{
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(window_, &paint);
    const HWND focused = GetFocus();
    if (focused && IsButton(GetDlgCtrlID(focused)) && GetParent(focused) == window_) {
        const int dpi = DpiOf(window_), gap = Scaled(1, dpi), width = Scaled(1, dpi);
        RECT frame;
        GetWindowRect(focused, &frame);
        MapWindowPoints(nullptr, window_, reinterpret_cast<POINT *>(&frame), 2);
        InflateRect(&frame, gap + width, gap + width);
        for (int i = 0; i < width; ++i) {
            FrameRect(dc, &frame, lime_);
            InflateRect(&frame, -1, -1);
        }
    }
    EndPaint(window_, &paint);
}

// Tab and Shift+Tab from the control id (0 for the window itself): the next or the
// previous button or arrow in the reading order, round and round.
void TForm1::MoveFocus(int id, bool back)
{
    std::vector<int> order;
    for (const WindowControl &control : WindowControls)
        if (control.Click) order.push_back(control.Id);
    const int count = int(order.size());
    const auto at = std::find(order.begin(), order.end(), id);
    int index = at == order.end() ? (back ? 0 : count - 1) : int(at - order.begin());
    index = (index + (back ? count - 1 : 1)) % count;
    SetFocus(Control(order[index]));
}

// Draws a control's focus mark anew as it gains or loses the focus.
void TForm1::ShowFocus(HWND control)
{
    InvalidateRect(control, nullptr, TRUE);
    RECT around;
    GetWindowRect(control, &around);
    MapWindowPoints(nullptr, window_, reinterpret_cast<POINT *>(&around), 2);
    const int margin = Scaled(3, DpiOf(window_));
    InflateRect(&around, margin, margin);
    InvalidateRect(window_, &around, TRUE);
}

// A control's accessible name: its text, or the name the table gives it; a value's
// is its group's name and the value.
std::wstring TForm1::NameOf(int id)
{
    wchar_t text[64];
    const std::wstring shown(text, GetWindowTextW(Control(id), text, 64));
    if (IsValue(id)) return NameOf(GetDlgCtrlID(GetParent(Control(id)))) + L" " + shown;
    const char *named = ControlWithId(id)->AccessibleName;
    return named ? Wide(named) : shown;
}

AccessibleFacts TForm1::FactsOf(int id)
{
    if (IsPanel(id)) return {NameOf(id), ROLE_SYSTEM_GROUPING, 0, L"", L""};
    if (id == VolumeLevel) {
        const auto position = SendMessageW(Control(id), PBM_GETPOS, 0, 0);
        return {NameOf(id), ROLE_SYSTEM_PROGRESSBAR, STATE_SYSTEM_READONLY, L"", std::to_wstring(position)};
    }
    if (!IsButton(id) && !IsArrow(id)) return {NameOf(id), ROLE_SYSTEM_STATICTEXT, STATE_SYSTEM_READONLY, L"", L""};
    const long focus = STATE_SYSTEM_FOCUSABLE | (GetFocus() == Control(id) ? STATE_SYSTEM_FOCUSED : 0);
    if (id != PlayButton) return {NameOf(id), ROLE_SYSTEM_PUSHBUTTON, focus, L"", L""};
    std::wstring failure(Sound.Failure.size(), L'\0');
    failure.resize(MultiByteToWideChar(CP_ACP, 0, Sound.Failure.data(), int(Sound.Failure.size()), failure.data(),
                                       int(failure.size())));
    return {NameOf(id), ROLE_SYSTEM_PUSHBUTTON, focus | (Sound.Playing ? STATE_SYSTEM_PRESSED : 0), failure, L""};
}

// The window follows the pointer, which keeps its place on the pressed control.
void TForm1::FormMouseDown()
{
    POINT pointer;
    RECT place;
    GetCursorPos(&pointer);
    GetWindowRect(window_, &place);
    Dragging = true;
    DragOffset = {pointer.x - place.left, pointer.y - place.top};
    SetCapture(window_);
}

void TForm1::FormMouseMove()
{
    if (!Dragging) return;
    POINT pointer;
    GetCursorPos(&pointer);
    SetWindowPos(window_, nullptr, pointer.x - DragOffset.x, pointer.y - DragOffset.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm1::FormMouseUp()
{
    if (!Dragging) return;
    FormMouseMove();
    Dragging = false;
    ReleaseCapture();
}

LRESULT CALLBACK TForm1::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto *form = static_cast<TForm1 *>(reinterpret_cast<CREATESTRUCTW *>(lParam)->lpCreateParams);
        form->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, LONG_PTR(form));
    }
    auto *form = reinterpret_cast<TForm1 *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return form ? form->Handle(message, wParam, lParam) : DefWindowProcW(window, message, wParam, lParam);
}

LRESULT TForm1::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CHAR: FormKeyPress(char32_t(wParam)); return 0;
    case WM_KEYDOWN:
        if (wParam == VK_TAB) MoveFocus(0, GetKeyState(VK_SHIFT) < 0);
        return 0;
    case WM_PAINT: PaintFocusMark(); return 0;
    case WM_COMMAND:
        if (HIWORD(wParam) == STN_CLICKED || HIWORD(wParam) == STN_DBLCLK) Click(LOWORD(wParam));
        return 0;
    case WM_DPICHANGED: {
        // Moved to a monitor of another DPI: the size and place the system gives.
        const RECT &place = *reinterpret_cast<const RECT *>(lParam);
        SetWindowPos(window_, nullptr, place.left, place.top, place.right - place.left, place.bottom - place.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        LayOut(HIWORD(wParam));
        return 0;
    }
    case WM_SETCURSOR: {
        const int id = GetDlgCtrlID(HWND(wParam));
        if (HWND(wParam) != window_ && (IsButton(id) || IsArrow(id))) {
            SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32649) /* IDC_HAND */));
            return TRUE;
        }
        break;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: FormMouseDown(); return 0;
    case WM_MOUSEMOVE: FormMouseMove(); return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: FormMouseUp(); return 0;
    case WM_CAPTURECHANGED: Dragging = false; return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

// Every control: its text painted by the window, its accessible facts told, and the
// volume bar letting the mouse through to the window, so that it drags it.
LRESULT CALLBACK TForm1::ControlProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                     DWORD_PTR form)
{
    auto &self = *reinterpret_cast<TForm1 *>(form);
    const int id = GetDlgCtrlID(control);
    switch (message) {
    case WM_ERASEBKGND:
        if (IsPanel(id) || id == VolumeLevel) break;
        return 1;  // painted whole with its text
    case WM_PAINT:
        if (IsPanel(id) || id == VolumeLevel) break;
        self.PaintLabel(control);
        return 0;
    case WM_NCHITTEST:
        if (id == VolumeLevel) return HTTRANSPARENT;
        break;
    // A focused button or arrow: Tab moves on, Enter presses it, and every character
    // goes to the window's key map.
    case WM_KEYDOWN:
        if (wParam == VK_TAB) self.MoveFocus(id, GetKeyState(VK_SHIFT) < 0);
        if (wParam == VK_RETURN) self.Click(id);
        return 0;
    case WM_CHAR: return SendMessageW(self.window_, WM_CHAR, wParam, lParam);
    case WM_SETFOCUS:
    case WM_KILLFOCUS: self.ShowFocus(control); break;
    case WM_GETOBJECT:
        if (const LRESULT answer = AnswerGetObject(control, wParam, lParam, [&self, id] { return self.FactsOf(id); }))
            return answer;
        break;
    case WM_NCDESTROY: RemoveWindowSubclass(control, ControlProc, 0); break;
    }
    return DefSubclassProc(control, message, wParam, lParam);
}

}  // namespace

// How long a program closed while its tone sounds stays for the tone's fade: the fade and
// what the output holds ahead of it play within a quarter of a second, also on a busy
// machine.
constexpr DWORD ClosingFadeMs = 250;

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show)
{
    // Assistive technology is answered through COM.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    TForm1 form(instance);
    ShowWindow(form.Window(), show);
    SetForegroundWindow(form.Window());
    SetFocus(GetDlgItem(form.Window(), PlayButton));  // the keyboard starts on the first button
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // A tone still sounding fades out, rather than stop dead with the process.
    if (form.Sound.Playing) {
        StopTone(form.Sound);
        Sleep(ClosingFadeMs);
    }
    return 0;
}
