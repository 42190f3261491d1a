// SPDX-License-Identifier: MIT
// A label that acts as a button: it takes the mouse press for itself (so the press
// starts no window drag) and reports a click when the button comes up over it.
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

private:
    bool checkable_ = false;
    bool checked_ = false;
};
