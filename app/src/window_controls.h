// SPDX-License-Identifier: MIT
// The window's controls, one table for every window (window_controls.csv): each
// control's fixed name and id, its kind, the panel it lies on, its place and size in
// pixels of a 96 DPI screen, its caption, the name assistive technology gives it where
// its caption does not say what it is, and the command a click on it gives. The Windows
// window is built from it; the Qt window's Designer file describes the same controls,
// which a test checks.
#pragma once

#include "commands.h"

// The controls' ids; the Windows window's control ids are these numbers.
enum ControlId : int {
    Form1 = 100,
    Label1, Label2, Label3, Label4, Label5, Label6, Label7, Label8, Label9, Label10,
    Label11, Label12, Label13, Label14, Label15, Label16, Label17, Label18, Label19, Label20,
    Panel1, Panel2, Panel3, Panel4,
    ProgressBar1,
};

// Readable names for the controls that the windows' code reads.
constexpr ControlId PlayButton = Label16;
constexpr ControlId FrequencyValue = Label1;
constexpr ControlId NoteValue = Label2;
constexpr ControlId OctaveValue = Label6;
constexpr ControlId VolumeLevel = ProgressBar1;

enum class ControlKind {
    TextButton,  // lime, black caption centred in its fixed box, clicked
    Arrow,       // lime, a small black arrow, clicked
    Title,       // a group's lime title on the panel's black
    Value,       // a setting's lime value, as wide as its text
    Panel,       // a group: black, with a one-pixel raised edge
    VolumeBar,   // vertical, filling lime from the bottom on black, 0 to 100
};

struct ControlPlace {
    int Left, Top, Width, Height;
};

struct WindowControl {
    ControlId Id;
    const char *Name;      // the fixed name the windows bind the control by
    ControlKind Kind;
    ControlId Parent;      // Form1 or the panel it lies on, placed relative to it
    ControlPlace Place;
    const char *Caption;   // UTF-8; empty where it shows none
    const char *AccessibleName;  // where its caption does not say what it is; else null
    void (TCommands::*Click)();  // the command a click gives; null where a press drags the window
};

// The window itself: its place on the screen and size, and its title, which it does not
// show (it has no title bar).
struct WindowForm {
    const char *Name;
    ControlPlace Place;
    const char *Caption;
};

// MainForm and WindowControls[], the table's rows in the window's reading order, as the
// build makes them from window_controls.csv.
#include "window_controls_table.h"

// The control of that id; null where the id is none of the table's (the window's own, 0).
constexpr const WindowControl *ControlWithId(int id)
{
    for (const WindowControl &control : WindowControls)
        if (control.Id == id) return &control;
    return nullptr;
}

// The fixed name of the window or of the control of that id.
constexpr const char *ControlName(ControlId id)
{
    return id == Form1 ? MainForm.Name : ControlWithId(id)->Name;
}

// Whether the id is that of a control of the kind.
constexpr bool IsKind(int id, ControlKind kind)
{
    const WindowControl *control = ControlWithId(id);
    return control && control->Kind == kind;
}
