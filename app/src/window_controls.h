// SPDX-License-Identifier: MIT
// The window's controls, one table for every window: each control's fixed name and id,
// its kind, the panel it lies on, its place and size in pixels of a 96 DPI screen, its
// caption, the name assistive technology gives it where its caption does not say what
// it is, and the command a click on it gives. The Windows window is built from it; the
// Qt window's Designer file describes the same controls, which its test checks.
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

    // The name assistive technology gives it.
    const char *SpokenName() const { return AccessibleName ? AccessibleName : Caption; }
};

// The window itself: its place on the screen and size, and its title, which it does not
// show (it has no title bar).
struct WindowForm {
    const char *Name;
    ControlPlace Place;
    const char *Caption;
};

inline constexpr WindowForm MainForm = {"Form1", {301, 142, 260, 84}, "Orvessa"};

// In the layout's order: each panel's controls follow it.
inline constexpr WindowControl WindowControls[] = {
    // The row of buttons along the top.
    {Label16, "Label16", ControlKind::TextButton, Form1, {5, 5, 46, 18}, "Play", nullptr, &TCommands::play},
    {Label17, "Label17", ControlKind::TextButton, Form1, {55, 5, 46, 18}, "Stop", nullptr, &TCommands::stop},
    {Label18, "Label18", ControlKind::TextButton, Form1, {105, 5, 46, 18}, "Save", nullptr, &TCommands::save},
    {Label19, "Label19", ControlKind::TextButton, Form1, {155, 5, 46, 18}, "WEB", "Web page", &TCommands::openweb},
    {Label20, "Label20", ControlKind::TextButton, Form1, {205, 5, 46, 18}, "Close", nullptr, &TCommands::closeproc},

    // The base frequency's group.
    {Panel1, "Panel1", ControlKind::Panel, Form1, {70, 25, 66, 56}, "", "Base frequency", nullptr},
    {Label1, "Label1", ControlKind::Value, Panel1, {5, 28, 40, 18}, "440Hz", nullptr, nullptr},
    {Label3, "Label3", ControlKind::Title, Panel1, {5, 5, 37, 18}, "Base", nullptr, nullptr},
    {Label8, "Label8", ControlKind::Arrow, Panel1, {50, 25, 12, 13}, "↑", "Base frequency up", &TCommands::TuningUp},
    {Label9, "Label9", ControlKind::Arrow, Panel1, {50, 38, 12, 13}, "↓", "Base frequency down", &TCommands::TuningDown},

    // The note's group.
    {Panel2, "Panel2", ControlKind::Panel, Form1, {140, 25, 46, 56}, "", "Note", nullptr},
    {Label2, "Label2", ControlKind::Value, Panel2, {10, 28, 8, 18}, "A", nullptr, nullptr},
    {Label4, "Label4", ControlKind::Title, Panel2, {5, 5, 37, 18}, "Note", nullptr, nullptr},
    {Label10, "Label10", ControlKind::Arrow, Panel2, {30, 25, 12, 13}, "↑", "Note up", &TCommands::NoteUp},
    {Label11, "Label11", ControlKind::Arrow, Panel2, {30, 38, 12, 13}, "↓", "Note down", &TCommands::NoteDown},

    // The octave's group.
    {Panel3, "Panel3", ControlKind::Panel, Form1, {190, 25, 66, 56}, "", "Octave", nullptr},
    {Label6, "Label6", ControlKind::Value, Panel3, {15, 30, 16, 18}, "+0", nullptr, nullptr},
    {Label5, "Label5", ControlKind::Title, Panel3, {5, 5, 55, 18}, "Octave", nullptr, nullptr},
    {Label12, "Label12", ControlKind::Arrow, Panel3, {40, 25, 12, 13}, "↑", "Octave up", &TCommands::OctUp},
    {Label13, "Label13", ControlKind::Arrow, Panel3, {40, 38, 12, 13}, "↓", "Octave down", &TCommands::OctDown},

    // The volume's group.
    {Panel4, "Panel4", ControlKind::Panel, Form1, {5, 25, 61, 56}, "", "Volume", nullptr},
    {Label7, "Label7", ControlKind::Title, Panel4, {5, 5, 55, 18}, "Volume", nullptr, nullptr},
    {Label14, "Label14", ControlKind::Arrow, Panel4, {40, 25, 12, 13}, "↑", "Volume up", &TCommands::VolUp},
    {Label15, "Label15", ControlKind::Arrow, Panel4, {40, 38, 12, 13}, "↓", "Volume down", &TCommands::VolDown},
    {ProgressBar1, "ProgressBar1", ControlKind::VolumeBar, Panel4, {5, 25, 31, 26}, "", "Volume", nullptr},
};

// The buttons and arrows in the window's reading order, the order that Tab follows.
inline constexpr ControlId FocusOrder[] = {Label16, Label17, Label18, Label19, Label20, Label14, Label15,
                                           Label8,  Label9,  Label10, Label11, Label12, Label13};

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
