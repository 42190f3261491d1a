// SPDX-License-Identifier: MIT
// The program's one window on the Windows API: built from its layout resource,
// borderless, black with lime text, moved by dragging its body, driven by the shared
// commands through clicks on its buttons and arrows and through the key map.
#include "commands.h"
#include "controls.h"
#include "layout_template.h"

#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <uxtheme.h>

#include <map>
#include <string>

namespace {

const COLORREF Lime = RGB(0, 255, 0);
const COLORREF Black = RGB(0, 0, 0);
const COLORREF FailureRed = RGB(255, 0, 0);

bool IsButton(int id) { return id >= Label16 && id <= Label20; }           // look A
bool IsArrow(int id) { return id >= Label8 && id <= Label15; }             // look D
bool IsTitle(int id) { return id == Label3 || id == Label4 || id == Label5 || id == Label7; }  // look C
bool IsPanel(int id) { return id >= Panel1 && id <= Panel4; }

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
HFONT MakeFont(int height, bool bold)
{
    const HFONT terminal = CreateFixedFont(L"Terminal", height, 0, bold);
    if (FaceOf(terminal) == L"Terminal") return terminal;
    DeleteObject(terminal);
    return CreateFixedFont(L"Terminus (TTF)", height, (height * 8 + 9) / 19, bold);
}

// A panel: black with a one-pixel raised edge; passes its labels' messages on to the
// window and lets the mouse through to it.
LRESULT CALLBACK PanelProc(HWND panel, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CTLCOLORSTATIC:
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

WNDPROC progressBarProc = nullptr;

// The volume bar lets the mouse through to the window, so that it drags it.
LRESULT CALLBACK ProgressBarProc(HWND bar, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCHITTEST) return HTTRANSPARENT;
    return CallWindowProcW(progressBarProc, bar, message, wParam, lParam);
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
    std::string AskSaveName() override;
    void ShowError(const std::string &message) override;
    bool OpenWebPage(const std::string &address) override;

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void FormCreate();
    void Click(int id);
    void FitToText(int id);
    LRESULT ControlColours(HDC dc, int id);
    void FormMouseDown();
    void FormMouseMove();
    void FormMouseUp();

    HWND Control(int id) const { return controls_.at(id); }

    HWND window_ = nullptr;
    std::map<int, HWND> controls_;
    HFONT font19_, font19Bold_, font13_;
    HBRUSH lime_, black_, red_;
    bool Dragging = false;  // a mouse button went down on the window body and is still down
    POINT DragOffset{};     // the pointer's place on the screen less the window's, at that press
};

TForm1::TForm1(HINSTANCE instance)
    : font19_(MakeFont(19, false)), font19Bold_(MakeFont(19, true)), font13_(MakeFont(13, false)),
      lime_(CreateSolidBrush(Lime)), black_(CreateSolidBrush(Black)), red_(CreateSolidBrush(FailureRed))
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

    const Layout layout = LoadLayout(instance, Form1);
    // The client area is the layout's size: the window has no border and no title bar,
    // which the layout's caption would otherwise bring.
    window_ = CreateWindowExW(0, L"TForm1", layout.Caption.c_str(), layout.Style & ~WS_CAPTION, layout.Place.left,
                              layout.Place.top, layout.Place.right - layout.Place.left,
                              layout.Place.bottom - layout.Place.top, nullptr, nullptr, instance, this);
    HWND parent = window_;
    for (const LayoutItem &item : layout.Items) {
        const bool onWindow = IsButton(item.Id) || IsPanel(item.Id);
        if (onWindow) parent = window_;
        const HWND control = CreateWindowExW(
            0, item.ClassName.c_str(), item.Text.c_str(), item.Style | WS_CHILD | WS_VISIBLE, item.Place.left,
            item.Place.top, item.Place.right - item.Place.left, item.Place.bottom - item.Place.top, parent,
            HMENU(INT_PTR(item.Id)), instance, nullptr);
        controls_[item.Id] = control;
        SendMessageW(control, WM_SETFONT,
                     WPARAM(IsArrow(item.Id) ? font13_ : IsTitle(item.Id) ? font19Bold_ : font19_), FALSE);
        if (IsPanel(item.Id)) parent = control;
    }
    for (int id : {Label1, Label2, Label6}) FitToText(id);
    FormCreate();
}

TForm1::~TForm1()
{
    for (HGDIOBJ object : {HGDIOBJ(font19_), HGDIOBJ(font19Bold_), HGDIOBJ(font13_), HGDIOBJ(lime_),
                           HGDIOBJ(black_), HGDIOBJ(red_)})
        DeleteObject(object);
}

void TForm1::FormCreate()
{
    const HWND bar = Control(ProgressBar1);
    SendMessageW(bar, PBM_SETRANGE32, 0, 100);
    SendMessageW(bar, PBM_SETPOS, VolumeBarPosition(Settings), 0);
    SetWindowTheme(bar, L" ", L" ");  // a themed bar would keep the theme's colours
    SendMessageW(bar, PBM_SETBKCOLOR, 0, LPARAM(Black));
    SendMessageW(bar, PBM_SETBARCOLOR, 0, LPARAM(Lime));
    progressBarProc = WNDPROC(SetWindowLongPtrW(bar, GWLP_WNDPROC, LONG_PTR(ProgressBarProc)));
}

// A value label sizes itself to its text.
void TForm1::FitToText(int id)
{
    const HWND label = Control(id);
    wchar_t text[32];
    const int length = GetWindowTextW(label, text, 32);
    const HDC dc = GetDC(label);
    const HGDIOBJ old = SelectObject(dc, font19_);
    SIZE size{};
    GetTextExtentPoint32W(dc, text, length, &size);
    SelectObject(dc, old);
    ReleaseDC(label, dc);
    SetWindowPos(label, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
    InvalidateRect(GetParent(label), nullptr, TRUE);
}

void TForm1::ShowSettings()
{
    SetWindowTextA(Control(Label1), FrequencyText(Settings).c_str());
    SetWindowTextA(Control(Label2), NoteText(Settings).c_str());
    SetWindowTextA(Control(Label6), OctaveText(Settings).c_str());
    SendMessageW(Control(ProgressBar1), PBM_SETPOS, VolumeBarPosition(Settings), 0);
    for (int id : {Label1, Label2, Label6}) FitToText(id);
}

// The Play button shows the sound: inverted while a tone sounds, red when a play
// started none.
void TForm1::ShowSound() { InvalidateRect(Control(Label16), nullptr, TRUE); }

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
    switch (id) {
    case Label16: play(); break;
    case Label17: stop(); break;
    case Label18: save(); break;
    case Label19: openweb(); break;
    case Label20: closeproc(); break;
    case Label8: TuningUp(); break;
    case Label9: TuningDown(); break;
    case Label10: NoteUp(); break;
    case Label11: NoteDown(); break;
    case Label12: OctUp(); break;
    case Label13: OctDown(); break;
    case Label14: VolUp(); break;
    case Label15: VolDown(); break;
    }
}

LRESULT TForm1::ControlColours(HDC dc, int id)
{
    COLORREF text = Lime, background = Black;
    if (IsButton(id) || IsArrow(id)) std::swap(text, background);
    if (id == Label16 && Sound.Playing) std::swap(text, background);
    if (id == Label16 && !Sound.Playing && !Sound.Failure.empty()) background = FailureRed;
    SetTextColor(dc, text);
    SetBkColor(dc, background);
    return LRESULT(background == Lime ? lime_ : background == Black ? black_ : red_);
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
    case WM_COMMAND:
        if (HIWORD(wParam) == STN_CLICKED || HIWORD(wParam) == STN_DBLCLK) Click(LOWORD(wParam));
        return 0;
    case WM_CTLCOLORSTATIC: return ControlColours(HDC(wParam), GetDlgCtrlID(HWND(lParam)));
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

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show)
{
    TForm1 form(instance);
    ShowWindow(form.Window(), show);
    SetForegroundWindow(form.Window());
    SetFocus(form.Window());
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // A tone still sounding fades out, rather than stop dead with the process: the
    // window is gone, and the fade and what the output holds ahead of it play within
    // a quarter of a second, also on a busy machine.
    if (form.Sound.Playing) {
        StopTone(form.Sound);
        Sleep(250);
    }
    return 0;
}
