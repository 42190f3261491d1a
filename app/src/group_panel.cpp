// SPDX-License-Identifier: MIT
#include "group_panel.h"

#include <QAccessibleWidget>

namespace {

QAccessibleInterface *GroupPanelAccessibleFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String(GroupPanel::staticMetaObject.className()))
        return new QAccessibleWidget(static_cast<GroupPanel *>(object), QAccessible::Grouping);
    return nullptr;
}

}  // namespace

GroupPanel::GroupPanel(QWidget *parent) : QFrame(parent)
{
    static const bool accessible = (QAccessible::installFactory(GroupPanelAccessibleFactory), true);
    Q_UNUSED(accessible);
}
