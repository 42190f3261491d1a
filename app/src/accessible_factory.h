// SPDX-License-Identifier: MIT
// Gives every widget of a class of the window its own accessible interface.
#pragma once

#include <QAccessible>
#include <QString>

// Installs, once, a factory that makes an Accessible for each widget of class Widget.
template <class Widget, class Accessible>
void InstallAccessible()
{
    static const bool installed = (QAccessible::installFactory([](const QString &className, QObject *object)
                                                                   -> QAccessibleInterface * {
        if (className != QLatin1String(Widget::staticMetaObject.className())) return nullptr;
        return new Accessible(static_cast<Widget *>(object));
    }), true);
    Q_UNUSED(installed);
}
