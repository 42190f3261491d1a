// SPDX-License-Identifier: MIT
#include "volume_bar.h"

#include "accessible_factory.h"

#include <QAccessibleWidget>

namespace {

// The bar's value as assistive technology reads it; its actions step the volume.
class VolumeBarAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit VolumeBarAccessible(VolumeBar *bar) : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QVariant currentValue() const override { return bar()->value(); }
    void setCurrentValue(const QVariant &) override {}  // only the steps change the volume
    QVariant maximumValue() const override { return bar()->maximum(); }
    QVariant minimumValue() const override { return bar()->minimum(); }
    QVariant minimumStepSize() const override { return 0; }

    QStringList actionNames() const override { return {increaseAction(), decreaseAction()}; }

    void doAction(const QString &action) override
    {
        if (action == increaseAction()) emit bar()->stepRequested(+1);
        if (action == decreaseAction()) emit bar()->stepRequested(-1);
    }

private:
    VolumeBar *bar() const { return static_cast<VolumeBar *>(widget()); }
};

}  // namespace

VolumeBar::VolumeBar(QWidget *parent) : QProgressBar(parent)
{
    InstallAccessible<VolumeBar, VolumeBarAccessible>();
    // The progress bar leaves out a repaint when it judges the change too small to see;
    // every volume step must show.
    connect(this, &QProgressBar::valueChanged, this, qOverload<>(&QWidget::update));
}
