// SPDX-License-Identifier: MIT
#include "click_label.h"

#include "accessible_factory.h"

#include <QAccessibleWidget>
#include <QMouseEvent>

namespace {

// Presents a ClickLabel to assistive technology as a button whose state is read from the label at
// each query. A press action emits the same clicked() signal as a mouse release, so handlers need
// not tell them apart.
class ClickLabelAccessible : public QAccessibleWidget {
public:
    explicit ClickLabelAccessible(ClickLabel *label) : QAccessibleWidget(label, QAccessible::Button) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        const auto *label = static_cast<const ClickLabel *>(widget());
        state.checkable = label->isCheckable();
        state.checked = label->isChecked();
        return state;
    }

    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString &action) override
    {
        if (action == pressAction()) emit static_cast<ClickLabel *>(widget())->clicked();
    }
};

}  // namespace

ClickLabel::ClickLabel(QWidget *parent) : QLabel(parent)
{
    InstallAccessible<ClickLabel, ClickLabelAccessible>();
}

void ClickLabel::setChecked(bool checked)
{
    // An unchanged value returns here, so repeated calls announce nothing.
    if (checked == checked_) return;
    checked_ = checked;
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void ClickLabel::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void ClickLabel::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // The label that took the press also gets the release, even with the pointer outside it;
    // dragging off before letting go therefore cancels the click.
    if (rect().contains(event->position().toPoint())) emit clicked();
}
