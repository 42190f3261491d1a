// SPDX-License-Identifier: MIT
#include "click_label.h"

#include "accessible_factory.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace {

// Mouse release, Enter or Return, and the accessible press action all end in the same clicked()
// signal. The accessible interface keeps no state of its own: it reads the label's flags when
// asked, and setChecked sends the event that tells of a change. Focus changes set a property and
// restyle the label, which then paints its own text.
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
    setFocusPolicy(Qt::StrongFocus);
}

void ClickLabel::setChecked(bool checked)
{
    // Setting the value it already has must not announce a change.
    if (checked == checked_) return;
    checked_ = checked;
    QAccessible::State changed;
    // A set bit here means that this state changed, not that it is now on, so it is true on
    // unchecking too.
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
    // Qt sends the release to the label that took the press, wherever the pointer is by then, so
    // letting go outside cancels the click.
    if (rect().contains(event->position().toPoint())) emit clicked();
}

void ClickLabel::keyPressEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) return event->ignore();
    event->accept();
    emit clicked();
}


void ClickLabel::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    showFocus(true);
}

void ClickLabel::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    showFocus(false);
}

void ClickLabel::showFocus(bool focused)
{
    setProperty("focused", focused);
    // The style sheet's property selectors are matched again only when the label is repolished.
    style()->unpolish(this);
    style()->polish(this);
    update();
}

// The text in the look's colour, as a plain label draws it: a focusable QLabel would
// lay it out a pixel lower. The background is the style sheet's.
void ClickLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(contentsRect(), int(alignment()), text());
}
