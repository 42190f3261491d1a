// SPDX-License-Identifier: MIT
#include "group_panel.h"

#include "accessible_factory.h"

#include <QAccessibleWidget>

namespace {

// Gives each GroupPanel the Grouping role through a factory that the first constructed panel
// installs and later ones reuse.
class GroupPanelAccessible : public QAccessibleWidget {
public:
    explicit GroupPanelAccessible(GroupPanel *panel) : QAccessibleWidget(panel, QAccessible::Grouping) {}
};

}  // namespace

GroupPanel::GroupPanel(QWidget *parent) : QFrame(parent)
{
    InstallAccessible<GroupPanel, GroupPanelAccessible>();
}
