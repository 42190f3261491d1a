// SPDX-License-Identifier: MIT
#include "main_window.h"

#include "quelmo_wav.h"
#include "web_page.h"

#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QWindow>

#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// Holds a flag set while one piece of work runs and clears it however the work ends.
class FlagScope {
public:
    explicit FlagScope(bool &flag) : flag_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = false; }
    FlagScope(const FlagScope &) = delete;
    FlagScope &operator=(const FlagScope &) = delete;

private:
    bool &flag_;
};

}  // namespace

TForm1::TForm1(QWidget *parent)
    : QWidget(parent, Qt::FramelessWindowHint),
      AskFileName([this] { return QFileDialog::getSaveFileName(this); })
{
    ui.setupUi(this);
    move(301, 142);
    SetFonts();

    const std::pair<ClickLabel *, void (TForm1::*)()> clicks[] = {
        {ui.Label16, &TForm1::Label16Click}, {ui.Label17, &TForm1::Label17Click},
        {ui.Label18, &TForm1::Label18Click}, {ui.Label19, &TForm1::Label19Click},
        {ui.Label20, &TForm1::Label20Click}, {ui.Label8, &TForm1::Label8Click},
        {ui.Label9, &TForm1::Label9Click},   {ui.Label10, &TForm1::Label10Click},
        {ui.Label11, &TForm1::Label11Click}, {ui.Label12, &TForm1::Label12Click},
        {ui.Label13, &TForm1::Label13Click}, {ui.Label14, &TForm1::Label14Click},
        {ui.Label15, &TForm1::Label15Click},
    };
    for (const auto &[label, handler] : clicks) connect(label, &ClickLabel::clicked, this, handler);

    // The window body moves the window: the panels and everything on them but the arrows.
    for (QWidget *control : std::initializer_list<QWidget *>{
             ui.Panel1, ui.Panel2, ui.Panel3, ui.Panel4, ui.Label1, ui.Label2, ui.Label3,
             ui.Label4, ui.Label5, ui.Label6, ui.Label7, ui.ProgressBar1})
        control->installEventFilter(this);

    FormCreate();
}

// One fixed-pitch family for the whole window; each label's look sets its height.
// Where Terminal is missing, DejaVu Sans Mono stands in, condensed to Terminal's
// narrower characters so that the texts fit their boxes.
void TForm1::SetFonts()
{
    QFont font = this->font();
    font.setFamilies({"Terminal", "DejaVu Sans Mono"});
    font.setStyleHint(QFont::TypeWriter);
    font.setStretch(80);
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

void TForm1::FormCreate()
{
    ui.ProgressBar1->setStyleSheet(
        "QProgressBar { background: black; border: none; }"
        "QProgressBar::chunk { background: lime; }");
}

void TForm1::SetWindow()
{
    ApplyRange(Settings);
    ui.Label1->setText(QString::fromStdString(FrequencyText(Settings)));
    ui.Label2->setText(QString::fromStdString(NoteText(Settings)));
    ui.Label6->setText(QString::fromStdString(OctaveText(Settings)));
    ui.ProgressBar1->setValue(VolumeBarPosition(Settings));
    for (QLabel *value : {ui.Label1, ui.Label2, ui.Label6}) value->adjustSize();
}

void TForm1::play()
{
    PlaySinWav(Tone(Settings.Note, Settings.Oct, Settings.Tuning), 1.0, Settings.Vol);
    Playing = true;
}

void TForm1::stop()
{
    PlaySinWav(0.0, 0.0, 0.0);
    Playing = false;
}

void TForm1::save()
{
    if (Busy) return;
    const FlagScope busy(Busy);
    const QString fileName = AskFileName();
    if (fileName.isEmpty()) return;
    const double F = Tone(Settings.Note, Settings.Oct, Settings.Tuning);
    if (!SaveSinWav(QFile::encodeName(fileName).constData(), F, Length(F), Settings.Vol)) {
        const int error = errno;
        ShowError(tr("Cannot save %1: %2").arg(fileName, QString::fromLocal8Bit(std::strerror(error))));
    }
}

// A setting step: change, show, and re-sound at once if a tone sounds.
void TForm1::StepSetting(Setting which, int direction)
{
    if (Busy) return;
    const FlagScope busy(Busy);
    Step(Settings, which, direction);
    SetWindow();
    const double F = Tone(Settings.Note, Settings.Oct, Settings.Tuning);
    if (Playing) PlaySinWav(F, Length(F), Settings.Vol);
}

void TForm1::TuningUp() { StepSetting(Setting::Tuning, +1); }
void TForm1::TuningDown() { StepSetting(Setting::Tuning, -1); }
void TForm1::NoteUp() { StepSetting(Setting::Note, +1); }
void TForm1::NoteDown() { StepSetting(Setting::Note, -1); }
void TForm1::OctUp() { StepSetting(Setting::Oct, +1); }
void TForm1::OctDown() { StepSetting(Setting::Oct, -1); }
void TForm1::VolUp() { StepSetting(Setting::Vol, +1); }
void TForm1::VolDown() { StepSetting(Setting::Vol, -1); }

void TForm1::openweb() { OpenMakerPage(); }

void TForm1::closeproc() { close(); }

// The program's general error display.
void TForm1::ShowError(const QString &message)
{
    QMessageBox::critical(this, windowTitle(), message);
}

void TForm1::FormKeyPress(QChar Key)
{
    switch (Key.unicode()) {
    case ' ':
        if (Playing)
            stop();
        else
            play();
        break;
    case 'f': VolUp(); break;
    case 'v': VolDown(); break;
    case 'g': TuningUp(); break;
    case 'b': TuningDown(); break;
    case 'h': NoteUp(); break;
    case 'n': NoteDown(); break;
    case 'j': OctUp(); break;
    case 'm': OctDown(); break;
    case 's': save(); break;
    case 'w': openweb(); break;
    case 'c': closeproc(); break;
    }
}

void TForm1::keyPressEvent(QKeyEvent *event)
{
    if (event->text().size() == 1) FormKeyPress(event->text().front());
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
