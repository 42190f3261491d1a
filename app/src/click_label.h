// SPDX-License-Identifier: MIT
// A label that acts as a button: it takes the mouse press for itself (so the press
// starts no window drag) and reports a click when the button comes up over it. It
// takes the keyboard focus by Tab and by a click; Enter or Return clicks it, and every
// other key goes on to the window's key map. While it has the focus its property
// "focused" is true, for the window's style sheet to draw the focus by.
// Assistive technology meets it as a button, named by its accessible name, that can
// be pressed. A checkable one is a toggle: it is checked while what it started goes on,
// and assistive technology hears when that changes.
#pragma once

#include <QLabel>

class ClickLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(bool checkable READ isCheckable WRITE setCheckable)
public:
    explicit ClickLabel(QWidget *parent = nullptr);

    bool isCheckable() const { return checkable_; }
    void setCheckable(bool checkable) { checkable_ = checkable; }
    bool isChecked() const { return checked_; }
    void setChecked(bool checked);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void showFocus(bool focused);

    bool checkable_ = false;
    bool checked_ = false;
};
