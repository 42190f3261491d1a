// SPDX-License-Identifier: MIT
// Prints the table of the window's controls as one line of JSON, for the tests that
// read it from outside the program: the window, each control in the table's order
// (name, kind, parent, place, caption, accessible name, whether a click gives a
// command) and the focus order.
#include "window_controls.h"

#include <cstdio>
#include <string>

namespace {

const char *KindName(ControlKind kind)
{
    switch (kind) {
    case ControlKind::TextButton: return "text button";
    case ControlKind::Arrow: return "arrow";
    case ControlKind::Title: return "title";
    case ControlKind::Value: return "value";
    case ControlKind::Panel: return "panel";
    case ControlKind::VolumeBar: return "volume bar";
    }
    return "";
}

// A UTF-8 text as a JSON string; the table's texts hold no control characters.
std::string Quoted(const char *text)
{
    std::string quoted = "\"";
    for (const char *c = text; *c; ++c) quoted += (*c == '"' || *c == '\\') ? std::string("\\") + *c : std::string(1, *c);
    return quoted + "\"";
}

std::string Place(const ControlPlace &place)
{
    return "[" + std::to_string(place.Left) + ", " + std::to_string(place.Top) + ", " + std::to_string(place.Width) +
           ", " + std::to_string(place.Height) + "]";
}

}  // namespace

int main()
{
    std::string json = "{\"window\": {\"name\": " + Quoted(MainForm.Name) + ", \"place\": " + Place(MainForm.Place) +
                       ", \"caption\": " + Quoted(MainForm.Caption) + "}, \"controls\": [";
    for (const WindowControl &control : WindowControls)
        json += std::string(&control == WindowControls ? "" : ", ") + "{\"name\": " + Quoted(control.Name) +
                ", \"kind\": " + Quoted(KindName(control.Kind)) + ", \"parent\": " + Quoted(ControlName(control.Parent)) +
                ", \"place\": " + Place(control.Place) + ", \"caption\": " + Quoted(control.Caption) +
                ", \"accessible name\": " + Quoted(control.SpokenName()) +
                ", \"clicks\": " + (control.Click ? "true" : "false") + "}";
    json += "], \"focus order\": [";
    for (const ControlId id : FocusOrder) json += std::string(id == FocusOrder[0] ? "" : ", ") + Quoted(ControlName(id));
    std::printf("%s]}\n", json.c_str());
}
