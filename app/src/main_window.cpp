// SPDX-License-Identifier: MIT
#include "main_window.h"

#include "screen_place.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QStyle>
#include <QUrl>
#include <QWindow>

#include <utility>

TForm1::TForm1(QWidget *parent)
    : QWidget(parent, Qt::FramelessWindowHint),
      AskFileName([this] { return QFileDialog::getSaveFileName(this); }),
      WebOpener(QStandardPaths::findExecutable("xdg-open"))
{
    ui.setupUi(this);
    KeepOnScreen();
    SetFonts();
    NameValues();

    // A click on a button or an arrow gives its command; the rest of the window, its
    // body, moves the window.
    for (const WindowControl &control : WindowControls) {
        if (control.Click)
            connect(Control<ClickLabel>(control.Id), &ClickLabel::clicked, this, [this, click = control.Click] {
                (this->*click)();
            });
        else
            Control<QWidget>(control.Id)->installEventFilter(this);
    }
    // Assistive technology's Increase and Decrease on the bar step the volume as the arrows do.
    connect(Control<VolumeBar>(VolumeLevel), &VolumeBar::stepRequested, this, [this](int direction) {
        if (direction > 0)
            VolUp();
        else
            VolDown();
    });

    // The keyboard starts on the first button; the focused button's mark lies around it,
    // on the window.
    Control<ClickLabel>(PlayButton)->setFocus();
    connect(qApp, &QApplication::focusChanged, this, qOverload<>(&QWidget::update));

    FormCreate();
}

// One fixed-pitch family for the whole window; each label's look sets its height.
// The layout's sizes are those of a raster terminal font: 19-pixel text in 18-pixel
// buttons, 8-pixel characters ("440Hz" in 40 pixels). An outline font such as DejaVu
// Sans Mono inks nearly its whole height, so at 19 pixels its descenders leave the
// button. Terminus is drawn from a raster terminal font: at 19 pixels its letters,
// descenders included, ink 16 pixels of a 20-pixel line and fit the buttons, and
// condensed to 84% its characters are 8 pixels wide. Its outline form is the one
// used: the window system offers only the smallest size of its bitmap form. The outline
// form has no bold face, and Qt emboldens no fixed-pitch font: the titles stay regular.
void TForm1::SetFonts()
{
    QFont font = this->font();
    font.setFamilies({"Terminus (TTF)"});
    font.setStyleHint(QFont::TypeWriter);
    font.setStretch(84);
    font.setPixelSize(12);
    setFont(font);
    for (QLabel *label : findChildren<QLabel *>()) {
        const QString look = label->property("look").toString();
        QFont labelFont = font;
        labelFont.setPixelSize(look == "D" ? 13 : 19);
        labelFont.setBold(look == "C");
        label->setFont(labelFont);
        if (look == "B") label->adjustSize();
    }
}

// The layout's place where the whole window fits on the available area of
// the screen there; otherwise the least move that brings it wholly onto that area, so
// that no part of the frameless window is out of reach (as at a large scale factor).
void TForm1::KeepOnScreen()
{
    const QRect wanted(QPoint(MainForm.Place.Left, MainForm.Place.Top), size());
    const QScreen *screen = QGuiApplication::screenAt(wanted.topLeft());
    const QRect area = (screen ? screen : QGuiApplication::primaryScreen())->availableGeometry();
    const ScreenRect place = PlaceOnScreen({wanted.x(), wanted.y(), wanted.width(), wanted.height()},
                                           {area.x(), area.y(), area.width(), area.height()});
    move(place.Left, place.Top);
}

void TForm1::FormCreate()
{
    Control<VolumeBar>(VolumeLevel)->setStyleSheet(
        "QProgressBar { background: black; border: none; }"
        "QProgressBar::chunk { background: lime; }");
}

void TForm1::ShowSettings()
{
    const std::pair<ControlId, std::string> values[] = {
        {FrequencyValue, FrequencyText(Settings)}, {NoteValue, NoteText(Settings)}, {OctaveValue, OctaveText(Settings)}};
    for (const auto &[id, text] : values) {
        QLabel *value = Control<QLabel>(id);
        value->setText(QString::fromStdString(text));
        value->adjustSize();
    }
    Control<VolumeBar>(VolumeLevel)->setValue(VolumeBarPosition(Settings));
    NameValues();
}

// Assistive technology hears each value with what it is.
void TForm1::NameValues()
{
    for (ControlId id : {FrequencyValue, NoteValue, OctaveValue}) NameValue(Control<QLabel>(id));
}

// Names a value by its group's name and itself, only when its name changes: each new
// name is announced.
void TForm1::NameValue(QLabel *value)
{
    const QString name = value->parentWidget()->accessibleName() + " " + value->text();
    if (value->accessibleName() != name) value->setAccessibleName(name);
}

// The Play button shows the sound: inverted and checked while a tone sounds, the
// failure colour with the reason as its tip and description when a play started none.
void TForm1::ShowSound()
{
    const QString failure = QString::fromStdString(Sound.Failure);
    ClickLabel *play = Control<ClickLabel>(PlayButton);
    play->setChecked(Sound.Playing);
    play->setProperty("sound", Sound.Playing ? "playing" : failure.isEmpty() ? "" : "failed");
    play->setToolTip(failure);
    if (play->accessibleDescription() != failure) play->setAccessibleDescription(failure);
    play->style()->unpolish(play);
    play->style()->polish(play);
}

void TForm1::Announce(const std::string &change)
{
    ui.Notice->say(QString::fromStdString(change));
}

// The focus mark of a top-row button: a lime frame one pixel away from it, in the black
// gap around it. An arrow, which has no room around it, shows its focus by its own look.
void TForm1::paintEvent(QPaintEvent *)
{
    const QWidget *focused = focusWidget();
    if (!focused || !focused->hasFocus() || focused->parentWidget() != this || focused->property("look") != "A") return;
    const QRect frame = focused->geometry().adjusted(-2, -2, 2, 2);
    QPainter painter(this);
    painter.setClipRegion(QRegion(frame).subtracted(frame.adjusted(1, 1, -1, -1)));
    painter.fillRect(frame, QColor(0, 255, 0));
}

std::string TForm1::AskSaveName()
{
    return QFile::encodeName(AskFileName()).toStdString();
}

void TForm1::closeproc() { close(); }

// The opener runs on its own, the window going on meanwhile; a failure it reports by
// its exit status is shown then. It outlives the window: closing the window while a
// browser starts does not cut the start short. The opener tells that it ended from
// inside its own event handling, and is deleted after; the failure's message box, whose
// event loop may carry out that deletion, opens only once the opener has returned.
bool TForm1::OpenWebPage(const std::string &address)
{
    if (WebOpener.isEmpty()) return QDesktopServices::openUrl(QUrl(QString::fromStdString(address)));
    auto *opener = new QProcess;
    opener->setProcessChannelMode(QProcess::ForwardedChannels);
    opener->setStandardInputFile(QProcess::nullDevice());
    // A crash also finishes the opener; one that fails to start does not.
    connect(opener, &QProcess::finished, opener, &QObject::deleteLater);
    connect(opener, &QProcess::errorOccurred, opener, [opener](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) opener->deleteLater();
    });
    connect(opener, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit || exitCode != 0) WebPageFailed();
    }, Qt::QueuedConnection);
    connect(opener, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) WebPageFailed();
    }, Qt::QueuedConnection);
    opener->start(WebOpener, {QString::fromStdString(address)});
    return true;
}

// The program's general error display; its text can be selected and copied.
void TForm1::ShowError(const std::string &message)
{
    QMessageBox box(QMessageBox::Critical, windowTitle(), QString::fromLocal8Bit(message.c_str()), QMessageBox::Ok, this);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box.exec();
}

void TForm1::keyPressEvent(QKeyEvent *event)
{
    if (event->text().size() == 1) FormKeyPress(event->text().front().unicode());
}

void TForm1::FormMouseDown(int X, int Y)
{
    // Wayland lets no window place itself; the compositor moves it instead.
    if (QGuiApplication::platformName() == "wayland" && windowHandle()->startSystemMove()) return;
    Dragging = true;
    DragX = X;
    DragY = Y;
}

void TForm1::FormMouseMove(int X, int Y)
{
    if (Dragging) move(x() + X - DragX, y() + Y - DragY);
}

void TForm1::FormMouseUp(int X, int Y)
{
    Dragging = false;
    move(x() + X - DragX, y() + Y - DragY);
}

// Passes a mouse event on the window or on one of its dragging controls to the
// window's own mouse handlers; reports whether it was one of theirs. The position
// relative to the control comes from the pointer's place on the screen and the place
// the window was last moved to, not from the event's own coordinates: the window
// system measures those against where the window was, and during a fast drag a move
// asked for may not have happened yet, which would count it twice.
bool TForm1::RouteMouse(QWidget *control, QEvent *event)
{
    const auto *mouse = dynamic_cast<QMouseEvent *>(event);
    if (!mouse) return false;
    const QPoint at = mouse->globalPosition().toPoint() - pos() - control->mapTo(this, QPoint());
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: FormMouseDown(at.x(), at.y()); return true;
    case QEvent::MouseMove: FormMouseMove(at.x(), at.y()); return true;
    case QEvent::MouseButtonRelease: FormMouseUp(at.x(), at.y()); return true;
    default: return false;
    }
}

void TForm1::mousePressEvent(QMouseEvent *event) { RouteMouse(this, event); }
void TForm1::mouseMoveEvent(QMouseEvent *event) { RouteMouse(this, event); }
void TForm1::mouseReleaseEvent(QMouseEvent *event) { RouteMouse(this, event); }

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    return RouteMouse(static_cast<QWidget *>(watched), event) || QWidget::eventFilter(watched, event);
}
