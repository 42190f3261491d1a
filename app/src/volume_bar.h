// SPDX-License-Identifier: MIT
// The volume bar: a progress bar that is drawn anew at every value it is given, and whose
// Increase and Decrease actions, as assistive technology offers them, ask for a volume
// step rather than setting the value themselves.
#pragma once

#include <QProgressBar>

class VolumeBar : public QProgressBar {
    Q_OBJECT
public:
    explicit VolumeBar(QWidget *parent = nullptr);

signals:
    void stepRequested(int direction);  // +1 up, -1 down
};
