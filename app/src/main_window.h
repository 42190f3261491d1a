// SPDX-License-Identifier: MIT
// The program's one window: the tone settings on show, the commands that change them
// and drive the waveform library, their click and key bindings, and dragging.
#pragma once

#include "commands.h"
#include "ui_main_window.h"
#include "window_controls.h"

#include <QWidget>

#include <functional>

class TForm1 : public QWidget, public TCommands {
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);

    // The drag.
    bool Dragging = false;  // a mouse button went down on the window body and is still down
    int DragX = 0;          // mouse position at that press, relative to the control pressed
    int DragY = 0;

    // Asks for the name to save under; empty when the user cancels.
    std::function<QString()> AskFileName;
    // The desktop's program that opens a web address, given as its one argument, and
    // tells by its exit status whether it could; empty where there is none, and the
    // page goes through Qt's own desktop services instead.
    QString WebOpener;

    void closeproc() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void SetFonts();
    void KeepOnScreen();
    void NameValues();
    void NameValue(QLabel *value);
    void ShowSettings() override;
    void ShowSound() override;
    void Announce(const std::string &change) override;
    std::string AskSaveName() override;
    void ShowError(const std::string &message) override;
    bool OpenWebPage(const std::string &address) override;
    void FormMouseDown(int X, int Y);
    void FormMouseMove(int X, int Y);
    void FormMouseUp(int X, int Y);
    bool RouteMouse(QWidget *control, QEvent *event);

    // The control of that id in the table of the window's controls.
    template <typename Widget> Widget *Control(ControlId id) const
    {
        return findChild<Widget *>(QString::fromLatin1(ControlName(id)));
    }

    Ui::TForm1 ui;
};
