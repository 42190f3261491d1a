// SPDX-License-Identifier: MIT
#include "spoken_notice.h"

#include "accessible_factory.h"

#include <QAccessibleWidget>

namespace {

class SpokenNoticeAccessible : public QAccessibleWidget {
public:
    explicit SpokenNoticeAccessible(SpokenNotice *notice) : QAccessibleWidget(notice, QAccessible::Notification) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) return static_cast<const SpokenNotice *>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

}  // namespace

SpokenNotice::SpokenNotice(QWidget *parent) : QWidget(parent)
{
    InstallAccessible<SpokenNotice, SpokenNoticeAccessible>();
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    resize(0, 0);
    hide();
}

void SpokenNotice::say(const QString &text)
{
    hide();
    text_ = text;
    // A screen reader that keeps what it has read of an object (Orca 48 does) learns the
    // new name while the notice is hidden, and so speaks it, not the last one, as it shows.
    QAccessibleEvent renamed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&renamed);
    show();
}
