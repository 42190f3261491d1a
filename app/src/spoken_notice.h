// SPDX-License-Identifier: MIT
// A notice for screen readers that takes no room on the screen: assistive technology
// meets it as a notification named by its text, and a screen reader speaks a
// notification as it is shown. Each say() shows it anew with its new text.
#pragma once

#include <QWidget>

class SpokenNotice : public QWidget {
    Q_OBJECT
public:
    explicit SpokenNotice(QWidget *parent = nullptr);

    QString text() const { return text_; }
    void say(const QString &text);

private:
    QString text_;
};
