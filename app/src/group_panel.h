// SPDX-License-Identifier: MIT
// A panel that gathers one setting's title, value and arrows. Assistive technology meets
// it as a group, named by its accessible name.
#pragma once

#include <QFrame>

class GroupPanel : public QFrame {
    Q_OBJECT
public:
    explicit GroupPanel(QWidget *parent = nullptr);
};
