// SPDX-License-Identifier: MIT
// A label that acts as a button: it takes the mouse press for itself (so the press
// starts no window drag) and reports a click when the button comes up over it.
// Assistive technology meets it as a button, named by its accessible name, that can
// be pressed.
#pragma once

#include <QLabel>

class ClickLabel : public QLabel {
    Q_OBJECT
public:
    explicit ClickLabel(QWidget *parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};
