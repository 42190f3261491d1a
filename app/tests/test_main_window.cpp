// SPDX-License-Identifier: MIT
// The window driven as a user drives it, keys and clicks, over a stand-in library
// that records every call with its exact arguments.
#include "binding_cases.h"
#include "main_window.h"
#include "recording_quelmo_wav.h"
#include "window_controls.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

namespace {

const QString SaveName = "/tmp/Stimmton A\u00e4";  // no extension, not ASCII

QString Play(double F, double Len, double Vol)
{
    return QString::fromStdString(CallText("PlaySinWav", F, Len, Vol));
}

const QString StartSound = Play(440, 1.0, 0.4);
const QString StopSound = Play(0, 0, 0);

QString Resound(double F, double Vol = 0.4)
{
    return Play(F, Length(F), Vol);
}

QString Saved(double F)
{
    return QString::fromStdString(CallText("SaveSinWav", QFile::encodeName(SaveName).constData(), F, Length(F), 0.4));
}

// Takes the web page's address where the desktop would open it.
class UrlRecorder : public QObject {
    Q_OBJECT
public slots:
    void open(const QUrl &url) { RecordedCalls().push_back("open " + url.toString().toStdString()); }
};

// The window under test: its web pages go through Qt's desktop services, which the tests
// hand to the recorder, never to a browser.
class Form : public TForm1 {
public:
    Form() { WebOpener.clear(); }
};

enum class Press { ByClick, ByEnter };

// Each token a key's character, or the name of a control to click (or to give the
// focus and press Enter on). Keys go where the focus is, as a user's do.
void Drive(TForm1 &form, const QStringList &tokens, Press press = Press::ByClick)
{
    for (const QString &token : tokens) {
        QWidget *focused = QApplication::focusWidget();
        if (token.size() == 1) {
            QTest::keyClick(focused ? focused : &form, token.front().toLatin1());
            continue;
        }
        auto *control = form.findChild<QWidget *>(token);
        if (press == Press::ByClick) {
            QTest::mouseClick(control, Qt::LeftButton);
            continue;
        }
        control->setFocus(Qt::TabFocusReason);
        QTest::keyClick(control, Qt::Key_Return);
    }
}

// The buttons and arrows in the window's reading order, the order of the focus.
const QStringList FocusNames = [] {
    QStringList names;
    for (const WindowControl &control : WindowControls)
        if (control.Click) names << control.Name;
    return names;
}();

QRect Geometry(const ControlPlace &place)
{
    return {place.Left, place.Top, place.Width, place.Height};
}

// Shows the window as the active one, where the keyboard's keys go.
bool ShowActive(QWidget &form)
{
    form.show();
    form.activateWindow();
    return QTest::qWaitForWindowActive(&form);
}

// What the last command had a screen reader told.
QString Spoken(const TForm1 &form)
{
    QAccessibleInterface *notice = QAccessible::queryAccessibleInterface(form.findChild<QWidget *>("Notice"));
    return notice->object()->property("visible").toBool() ? notice->text(QAccessible::Name) : "(hidden)";
}

// What a user could tell: the library's calls, the window's displays, and whether it closed.
QString Observed(const TForm1 &form)
{
    QStringList calls;
    for (const std::string &call : RecordedCalls()) calls << QString::fromStdString(call);
    QStringList shown;
    for (const char *name : {"Label1", "Label2", "Label6"}) shown << form.findChild<QLabel *>(name)->text();
    shown << QString::number(form.findChild<QProgressBar *>("ProgressBar1")->value());
    return calls.join("; ") + " | " + shown.join(" ") + (form.isVisible() ? "" : " closed");
}

// Runs work that opens a message box, closes the box and returns its text, followed by
// what whileShown tells at that time; waits up to wait milliseconds after the work for
// a box that comes later.
QString MessageShownBy(const std::function<void()> &work, int wait = 0,
                       const std::function<QString()> &whileShown = [] { return QString(); })
{
    QString shown;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&shown, &whileShown] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shown = box->text() + whileShown();
            if (!(box->textInteractionFlags() & Qt::TextSelectableByMouse)) shown += " (cannot be selected)";
            box->close();
        }
    });
    closer.start(10);
    work();
    if (wait > 0) (void)QTest::qWaitFor([&shown] { return !shown.isEmpty(); }, wait);
    return shown;
}

// Watches the program's processes (the web opener): whether one of them is inside the
// handling of its own event, from which it tells that it started, failed or finished,
// and how many of them are still alive. Their events, and those of their socket
// notifiers, are delivered through here.
class ProcessWatch : public QObject {
public:
    ProcessWatch() { QCoreApplication::instance()->installEventFilter(this); }
    ~ProcessWatch() override { QCoreApplication::instance()->removeEventFilter(this); }
    ProcessWatch(const ProcessWatch &) = delete;
    ProcessWatch &operator=(const ProcessWatch &) = delete;

    bool Handling() const { return handling_ > 0; }
    int Alive() const { return int(alive_.size()); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *process = qobject_cast<QProcess *>(watched);
        if (!process && watched->parent()) process = qobject_cast<QProcess *>(watched->parent());
        if (!process) return false;
        if (!alive_.contains(process)) {
            alive_.insert(process);
            connect(process, &QObject::destroyed, this, [this, process] { alive_.remove(process); });
        }
        ++handling_;
        static_cast<QObject *>(watched)->event(event);
        --handling_;
        return true;
    }

private:
    int handling_ = 0;
    QSet<QObject *> alive_;
};

// The text of a label drawn as the label draws it but unclipped, on a transparent
// canvas that reaches Margin beyond the label on every side.
constexpr int Margin = 20;  // whole device pixels at scale 1, 1.5 and 2

QImage UnclippedText(const QLabel &label)
{
    const qreal scale = label.devicePixelRatioF();
    QImage canvas((label.size() + QSize(2 * Margin, 2 * Margin)) * scale, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(scale);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setFont(label.font());
    painter.drawText(label.contentsRect().translated(Margin, Margin), int(label.alignment()) | Qt::TextDontClip,
                     label.text());
    return canvas;
}

// Empty when the label's whole text lies inside its box, as the label really draws it
// (grab()); otherwise what is wrong. Also the label must stay clear of its neighbours.
QString TextOutsideBox(QLabel &label)
{
    const QString name = label.objectName() + " \"" + label.text() + "\": ";
    const QImage unclipped = UnclippedText(label);
    const QImage drawn = label.grab().toImage();
    const int offset = qRound(Margin * label.devicePixelRatioF());
    const QRect box(QPoint(offset, offset), drawn.size());
    QRect ink;
    for (int y = 0; y < unclipped.height(); ++y)
        for (int x = 0; x < unclipped.width(); ++x)
            if (qAlpha(unclipped.pixel(x, y)) > 0) ink |= QRect(x, y, 1, 1);
    if (ink.isEmpty()) return name + "no text";
    if (!box.contains(ink))
        return name + QString("ink %1,%2 to %3,%4 leaves the box 0,0 to %5,%6 (device pixels)")
                          .arg(ink.left() - offset).arg(ink.top() - offset).arg(ink.right() - offset)
                          .arg(ink.bottom() - offset).arg(drawn.width() - 1).arg(drawn.height() - 1);
    // The label draws exactly that text: ink on the same pixels, its background elsewhere.
    const auto inked = [&](int x, int y) { return qAlpha(unclipped.pixel(x + offset, y + offset)) > 0; };
    QPoint bare(0, 0);
    while (inked(bare.x(), bare.y())) bare = bare.x() + 1 < drawn.width() ? bare + QPoint(1, 0) : QPoint(0, bare.y() + 1);
    const QRgb background = drawn.pixel(bare);
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            if (inked(x, y) != (drawn.pixel(x, y) != background))
                return name + QString("drawn differently at %1,%2").arg(x).arg(y);
    const QRect place = label.geometry();
    const auto *parent = label.parentWidget();
    if (!parent->contentsRect().contains(place)) return name + "box leaves its panel";
    for (const auto *sibling : parent->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (sibling != &label && sibling->geometry().intersects(place))
            return name + "box overlaps " + sibling->objectName();
    return {};
}

// The look of the Play button as a user sees it: its colour where no text is, and its tip.
QString PlayLook(const TForm1 &form)
{
    auto *play = form.findChild<QLabel *>("Label16");
    const QColor colour = play->grab().toImage().pixelColor(1, 1);
    return play->text() + " " + colour.name() + (play->toolTip().isEmpty() ? "" : " " + play->toolTip());
}

// Assistive technology's change events, as "<control> <what changed>", while recorded.
QStringList &AccessibleEvents()
{
    static QStringList events;
    return events;
}

// The recorded events of the window's controls, without the notice for screen readers.
QStringList ControlEvents()
{
    QStringList events;
    for (const QString &event : AccessibleEvents())
        if (!event.startsWith("Notice ")) events << event;
    return events;
}

void RecordAccessibleEvent(QAccessibleEvent *event)
{
    QString what;
    switch (event->type()) {
    case QAccessible::NameChanged: what = "name"; break;
    case QAccessible::DescriptionChanged: what = "description"; break;
    case QAccessible::ValueChanged: what = "value"; break;
    case QAccessible::StateChanged:
        what = static_cast<QAccessibleStateChangeEvent *>(event)->changedStates().checked ? "checked" : "state";
        break;
    case QAccessible::ObjectShow: what = "shown \"" + event->accessibleInterface()->text(QAccessible::Name) + "\""; break;
    case QAccessible::ObjectHide: what = "hidden"; break;
    case QAccessible::Focus: what = "focus"; break;
    default: what = QString::number(event->type());
    }
    AccessibleEvents() << (event->object() ? event->object()->objectName() : "?") + " " + what;
}

// Records the events from its construction to its end.
class AccessibleEventRecorder {
public:
    AccessibleEventRecorder()
    {
        AccessibleEvents().clear();
        QAccessible::installUpdateHandler(RecordAccessibleEvent);
    }
    ~AccessibleEventRecorder() { QAccessible::installUpdateHandler(nullptr); }
    AccessibleEventRecorder(const AccessibleEventRecorder &) = delete;
    AccessibleEventRecorder &operator=(const AccessibleEventRecorder &) = delete;
};

// Whether assistive technology's events reach it: only where an accessibility bus runs,
// as under with_accessibility_bus.sh, which asks for accessibility to stay on.
bool AccessibilityBus()
{
    return qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
}

}  // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

    UrlRecorder urls;

    // Web addresses go to the recorder; without it the offscreen desktop opens none.
    void recordUrls(bool record)
    {
        for (const char *scheme : {"http", "https"}) {
            if (record)
                QDesktopServices::setUrlHandler(scheme, &urls, "open");
            else
                QDesktopServices::unsetUrlHandler(scheme);
        }
    }

    // The binding cases; with onlyControls, those that press a button or an arrow.
    static void bindingRows(bool onlyControls)
    {
        QTest::addColumn<QStringList>("input");
        QTest::addColumn<QString>("expected");
        const QString start = "440Hz A +0 40";
        for (const BindingCase &binding : BindingCases()) {
            QStringList input, calls;
            for (const std::string &token : binding.Input) input << QString::fromStdString(token);
            if (onlyControls && std::none_of(input.begin(), input.end(), [](const QString &t) { return t.size() > 1; }))
                continue;
            for (const std::string &call : binding.Calls) calls << QString::fromStdString(call);
            QTest::newRow(binding.Name.c_str())
                << input << calls.join("; ") + " | " + QString::fromStdString(binding.Shown) + (binding.Closes ? " closed" : "");
        }

        // The save and the web page, through this window's dialog and desktop.
        const QString page = "open " ORVESSA_MAKER_SITE "/FromOrvessa.html";
        for (const char *input : {"s", "Label18"}) {
            if (!onlyControls || input[1]) QTest::newRow(input) << QStringList{input} << Saved(440) + " | " + start;
        }
        for (const char *input : {"w", "Label19"}) {
            if (!onlyControls || input[1]) QTest::newRow(input) << QStringList{input} << page + " | " + start;
        }
    }

    // Drives a binding case, its controls pressed as press says, and checks its outcome.
    static void checkBinding(Press press)
    {
        QFETCH(QStringList, input);
        QFETCH(QString, expected);
        Form form;
        form.AskFileName = [] { return SaveName; };
        QVERIFY(ShowActive(form));
        Drive(form, input, press);
        QCOMPARE(Observed(form), expected);
        QVERIFY(!form.Busy);
    }

private slots:
    void initTestCase()
    {
        recordUrls(true);
        if (AccessibilityBus()) QVERIFY(QTest::qWaitFor(QAccessible::isActive));
    }
    void cleanupTestCase() { recordUrls(false); }

    void init()
    {
        RecordedCalls().clear();
        FailSaves(0);
        FailPlays(0);
    }

    void bindings_data() { bindingRows(false); }

    void bindings() { checkBinding(Press::ByClick); }

    // Enter on the focused button or arrow does what a click does.
    void enterPressesTheFocusedControl_data() { bindingRows(true); }
    void enterPressesTheFocusedControl() { checkBinding(Press::ByEnter); }

    // Tab and Shift+Tab move the focus over the buttons and arrows in the reading order,
    // round and round; the first button has it when the window comes up.
    void focusOrder()
    {
        Form form;
        QVERIFY(ShowActive(form));
        const auto walk = [](Qt::KeyboardModifiers modifiers) {
            QStringList visited;
            for (qsizetype i = 0; i <= FocusNames.size(); ++i) {
                QWidget *focused = QApplication::focusWidget();
                visited << (focused ? focused->objectName() : "none");
                if (focused && i < FocusNames.size()) QTest::keyClick(focused, Qt::Key_Tab, modifiers);
            }
            return visited;
        };
        const AccessibleEventRecorder recorder;
        QCOMPARE(walk(Qt::NoModifier), FocusNames + QStringList{"Label16"});
        QStringList backwards{"Label16"};
        for (qsizetype i = FocusNames.size() - 1; i >= 0; --i) backwards << FocusNames[i];
        QCOMPARE(walk(Qt::ShiftModifier), backwards);
        if (!AccessibilityBus()) QSKIP("The events need an accessibility bus");
        QStringList focused;  // each move is announced, on the control that has the focus
        for (const QString &name : FocusNames.mid(1) + FocusNames.first(1) + backwards.mid(1)) focused << name + " focus";
        QCOMPARE(ControlEvents(), focused);
    }

    // Space and the letter keys act wherever the focus is, Enter does not start a tone
    // from the window itself.
    void keysActWhereverTheFocusIs_data()
    {
        QTest::addColumn<QString>("focus");
        for (const QString &name : FocusNames + QStringList{"Form1"}) QTest::newRow(qPrintable(name)) << name;
    }

    void keysActWhereverTheFocusIs()
    {
        QFETCH(QString, focus);
        Form form;
        QVERIFY(ShowActive(form));
        QWidget *focused = focus == "Form1" ? &form : form.findChild<QWidget *>(focus);
        focused->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), focused);
        Drive(form, {" ", "h", " ", "H"});
        if (focused == &form) QTest::keyClick(&form, Qt::Key_Return);
        QCOMPARE(Observed(form), StartSound + "; " + Resound(466.1637615180899) + "; " + StopSound + " | 440Hz A# +0 40");
        QCOMPARE(QApplication::focusWidget(), focused);
    }

    // The focused control's mark, at this run's scale factor: a top-row button gets a
    // lime frame in the black gap around it, one pixel away, its own look untouched; an
    // arrow turns black with a lime arrow inside a lime frame, its arrow whole. Nothing
    // else on the window changes.
    void focusMark_data()
    {
        QTest::addColumn<QString>("name");
        for (const QString &name : FocusNames) QTest::newRow(qPrintable(name)) << name;
    }

    void focusMark()
    {
        QFETCH(QString, name);
        Form form;
        QVERIFY(ShowActive(form));
        form.setFocus();
        const QImage before = form.grab().toImage();
        auto *control = form.findChild<QWidget *>(name);
        control->setFocus(Qt::TabFocusReason);
        const QImage after = form.grab().toImage();
        const qreal scale = after.devicePixelRatio();
        const QRect place(control->mapTo(&form, QPoint()), control->size());
        // The device pixel at the middle of the logical pixel x, y.
        const auto at = [scale](const QImage &image, qreal x, qreal y) {
            return image.pixelColor(int((x + 0.5) * scale), int((y + 0.5) * scale));
        };
        const QColor lime(0, 255, 0), black(0, 0, 0);
        const auto ring = [&](int inset) {  // the colours along a frame inset into place, a side each
            const QRect r = place.adjusted(inset, inset, -inset, -inset);
            const QPoint middle = r.center();
            return QList<QColor>{at(after, middle.x(), r.top()), at(after, r.right(), middle.y()),
                                 at(after, middle.x(), r.bottom()), at(after, r.left(), middle.y())};
        };
        const auto device = [scale](const QRect &r) {  // the device pixels wholly inside r
            return QRect(QPoint(int(std::ceil(r.left() * scale)), int(std::ceil(r.top() * scale))),
                         QPoint(int((r.right() + 1) * scale) - 1, int((r.bottom() + 1) * scale) - 1));
        };
        const bool button = control->property("look") == "A";
        QRect changed;
        for (int y = 0; y < after.height(); ++y)
            for (int x = 0; x < after.width(); ++x)
                if (before.pixel(x, y) != after.pixel(x, y)) changed |= QRect(x, y, 1, 1);
        QVERIFY(!changed.isEmpty());
        QVERIFY2(device(place.adjusted(-3, -3, 3, 3)).contains(changed), "the mark stays by its control");
        for (const QWidget *other : form.findChildren<QWidget *>()) {
            if (other == control || other->isAncestorOf(control) || !other->isVisible()) continue;
            const QRect otherPlace = device(QRect(other->mapTo(&form, QPoint()), other->size()).adjusted(1, 1, -1, -1));
            for (int y = otherPlace.top(); y <= otherPlace.bottom(); ++y)
                for (int x = otherPlace.left(); x <= otherPlace.right(); ++x)
                    QVERIFY2(before.pixel(x, y) == after.pixel(x, y), qPrintable("the mark covers " + other->objectName()));
        }
        if (button) {
            QCOMPARE(ring(-2), QList<QColor>(4, lime));
            QCOMPARE(ring(-1), QList<QColor>(4, black));
            const QRect own = device(place);
            QCOMPARE(after.copy(own), before.copy(own));
            return;
        }
        QCOMPARE(ring(0), QList<QColor>(4, lime));
        // The arrow's ink: what differs from the background, lime before, black after.
        const auto ink = [&](const QImage &image, const QColor &background) {
            QRect inked;
            const QRect inside = device(place.adjusted(1, 1, -1, -1));
            for (int y = inside.top(); y <= inside.bottom(); ++y)
                for (int x = inside.left(); x <= inside.right(); ++x)
                    if (image.pixelColor(x, y) != background) inked |= QRect(x, y, 1, 1);
            return inked;
        };
        const QRect was = ink(before, lime), is = ink(after, black);
        QVERIFY2(!is.isEmpty() && std::abs(is.width() - was.width()) <= 1 && std::abs(is.height() - was.height()) <= 1,
                 qPrintable(QString("arrow %1x%2, was %3x%4").arg(is.width()).arg(is.height()).arg(was.width()).arg(was.height())));
    }

    // After each command the notice for screen readers is shown anew with what changed,
    // in words; under an accessibility bus its showing is the event a screen reader
    // hears, with the words as its name.
    void spokenChanges_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<QStringList>("input");
        QTest::addColumn<QStringList>("spoken");
        const auto row = [](const char *name, int error, const QStringList &input, const QStringList &spoken) {
            QTest::newRow(name) << error << input << spoken;
        };
        row("at start", 0, {}, {});
        row("space", 0, {" "}, {"Playing"});
        row("space twice", 0, {" ", " "}, {"Playing", "Stopped"});
        row("Play, Stop", 0, {"Label16", "Label17"}, {"Playing", "Stopped"});
        row("no sound output", ENODEV, {" "}, {"Not playing: No sound output"});
        row("h", 0, {"h"}, {"Note A sharp"});
        row("n", 0, {"n"}, {"Note G sharp"});
        row("note up arrow", 0, {"Label10"}, {"Note A sharp"});
        row("g", 0, {"g"}, {"Base frequency 441 hertz"});
        row("b", 0, {"b"}, {"Base frequency 439 hertz"});
        row("m", 0, {"m"}, {"Octave minus 1"});
        row("j to the top and once more", 0, {"j", "j", "j", "j"},
            {"Octave plus 1", "Octave plus 2", "Octave plus 3", "Octave plus 3"});
        row("j, m", 0, {"j", "m"}, {"Octave plus 1", "Octave 0"});
        row("f", 0, {"f"}, {"Volume 59 percent"});
        row("v", 0, {"v"}, {"Volume 20 percent"});
        row("volume down arrow", 0, {"Label15"}, {"Volume 20 percent"});
        row("a letter of no command", 0, {"x"}, {});
    }

    void spokenChanges()
    {
        QFETCH(int, error);
        QFETCH(QStringList, input);
        QFETCH(QStringList, spoken);
        FailPlays(error);
        Form form;
        QVERIFY(ShowActive(form));
        const AccessibleEventRecorder recorder;
        QStringList said;
        for (const QString &token : input) {
            Drive(form, {token});
            said << Spoken(form);
        }
        QCOMPARE(said.join(", "), input.size() > spoken.size() ? "(hidden)" : spoken.join(", "));
        if (!AccessibilityBus()) QSKIP("The events need an accessibility bus");
        QStringList shown;
        for (const QString &event : AccessibleEvents())
            if (event.startsWith("Notice shown")) shown << event.mid(QString("Notice shown ").size());
        QStringList expected;
        for (const QString &words : spoken) expected << "\"" + words + "\"";
        QCOMPARE(shown, expected);
    }

    void cancelledSaveWritesNothing()
    {
        Form form;
        form.AskFileName = [] { return QString(); };
        form.save();
        QVERIFY(RecordedCalls().empty());
        QVERIFY(!form.Busy);
    }

    // The save dialog runs a nested event loop; a step that arrives meanwhile is dropped.
    void stepDuringSaveIsDropped()
    {
        Form form;
        form.show();
        form.AskFileName = [&form] {
            QTest::keyClick(&form, 'h');
            return SaveName;
        };
        Drive(form, {"s", "h"});
        QCOMPARE(Observed(form), Saved(440) + " | 440Hz A# +0 40");
    }

    void failedSaveShowsTheReason()
    {
        FailSaves(EACCES);
        Form form;
        form.show();
        form.AskFileName = [] { return SaveName; };
        const QString shown = MessageShownBy([&form] { Drive(form, {" ", "s", "h"}); });
        QVERIFY2(shown.contains(SaveName) && shown.contains(strerror(EACCES)), qPrintable(shown));
        QCOMPARE(Observed(form), StartSound + "; " + Saved(440) + "; " + Resound(466.1637615180899) + " | 440Hz A# +0 40");
        QVERIFY(form.Sound.Playing);
    }

    // The Play button shows the sound: inverted while a tone sounds, the failure colour
    // and the reason when a play starts none; Playing stays clear and the next press
    // tries again. The token "ok" gives the library its sound output back.
    void soundShown_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<QStringList>("input");
        QTest::addColumn<QString>("expected");
        const QString lime = "Play #00ff00", sounding = "Play #000000 playing", noOutput = "Play #ff0000 No sound output";
        const auto row = [](const char *name, int error, const QStringList &input, const QStringList &calls, const QString &look) {
            QTest::newRow(name) << error << input << calls.join("; ") + " | " + look;
        };
        row("silent", 0, {}, {}, lime);
        row("sounding", 0, {" "}, {StartSound}, sounding);
        row("sounding, Play", 0, {"Label16"}, {StartSound}, sounding);
        row("sounding, a step", 0, {" ", "h"}, {StartSound, Resound(466.1637615180899)}, sounding);
        row("stopped", 0, {" ", " "}, {StartSound, StopSound}, lime);
        row("stopped, Stop", 0, {" ", "Label17"}, {StartSound, StopSound}, lime);
        row("no sound output", ENODEV, {" "}, {StartSound}, noOutput);
        row("the next press tries again", ENODEV, {" ", " ", "Label16"}, {StartSound, StartSound, StartSound}, noOutput);
        row("a step does not re-sound", ENODEV, {" ", "h"}, {StartSound}, noOutput);
        row("Stop clears the failure", ENODEV, {" ", "Label17"}, {StartSound, StopSound}, lime);
        row("sound output back", ENODEV, {" ", "ok", " "}, {StartSound, StartSound}, sounding);
        row("another reason", ENOMEM, {" "}, {StartSound}, "Play #ff0000 " + QString(strerror(ENOMEM)));
    }

    void soundShown()
    {
        QFETCH(int, error);
        QFETCH(QStringList, input);
        QFETCH(QString, expected);
        FailPlays(error);
        Form form;
        form.show();
        const QString shown = MessageShownBy([&form, &input] {
            for (const QString &token : input) {
                if (token == "ok")
                    FailPlays(0);
                else
                    Drive(form, {token});
            }
        });
        QCOMPARE(shown, QString());  // no message box
        QStringList calls;
        for (const std::string &call : RecordedCalls()) calls << QString::fromStdString(call);
        QCOMPARE(calls.join("; ") + " | " + PlayLook(form) + (form.Sound.Playing ? " playing" : ""), expected);
        auto *play = form.findChild<QLabel *>("Label16");
        QCOMPARE(QAccessible::queryAccessibleInterface(play)->text(QAccessible::Description), play->toolTip());
    }

    // Where the desktop cannot open the web page, a message box gives its address.
    void webPageFailureShowsTheAddress()
    {
        recordUrls(false);
        Form form;
        form.show();
        const QString shown = MessageShownBy([&form] { Drive(form, {"w"}); });
        recordUrls(true);
        QCOMPARE(shown, "The web page could not be opened. Its address is\n" ORVESSA_MAKER_SITE "/FromOrvessa.html");
    }

    void accessibility_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("accessibleName");
        const auto row = [](const char *name, QAccessible::Role role, const char *accessibleName) {
            QTest::newRow(name) << name << int(role) << accessibleName;
        };
        row("Label16", QAccessible::Button, "Play");
        row("Label17", QAccessible::Button, "Stop");
        row("Label18", QAccessible::Button, "Save");
        row("Label19", QAccessible::Button, "Web page");
        row("Label20", QAccessible::Button, "Close");
        row("Label8", QAccessible::Button, "Base frequency up");
        row("Label9", QAccessible::Button, "Base frequency down");
        row("Label10", QAccessible::Button, "Note up");
        row("Label11", QAccessible::Button, "Note down");
        row("Label12", QAccessible::Button, "Octave up");
        row("Label13", QAccessible::Button, "Octave down");
        row("Label14", QAccessible::Button, "Volume up");
        row("Label15", QAccessible::Button, "Volume down");
        row("ProgressBar1", QAccessible::ProgressBar, "Volume");
        row("Label1", QAccessible::StaticText, "Base frequency 440Hz");
        row("Label2", QAccessible::StaticText, "Note A");
        row("Label6", QAccessible::StaticText, "Octave +0");
        row("Label3", QAccessible::StaticText, "Base");
    }

    // Roles and names as assistive technology reads them; pressing a button through it
    // does what a click does.
    void accessibility()
    {
        QFETCH(QString, name);
        QFETCH(int, role);
        QFETCH(QString, accessibleName);
        Form form;
        form.AskFileName = [] { return SaveName; };
        form.show();
        QAccessibleInterface *control = QAccessible::queryAccessibleInterface(form.findChild<QWidget *>(name));
        QVERIFY(control);
        QCOMPARE(int(control->role()), role);
        QCOMPARE(control->text(QAccessible::Name), accessibleName);
        if (role != QAccessible::Button) return;

        QAccessibleActionInterface *actions = control->actionInterface();
        QVERIFY(actions);
        QCOMPARE(actions->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
        actions->doAction(QAccessibleActionInterface::pressAction());
        const QString pressed = Observed(form);
        RecordedCalls().clear();
        Form clicked;
        clicked.AskFileName = [] { return SaveName; };
        clicked.show();
        Drive(clicked, {name});
        QCOMPARE(pressed, Observed(clicked));
    }

    // The values read out follow the settings; the bar tells its value.
    void accessibleValues()
    {
        Form form;
        form.show();
        Drive(form, {"g", "h", "m", "f"});
        QStringList names{QAccessible::queryAccessibleInterface(&form)->text(QAccessible::Name)};
        for (const char *name : {"Label1", "Label2", "Label6", "ProgressBar1"})
            names << QAccessible::queryAccessibleInterface(form.findChild<QWidget *>(name))->text(QAccessible::Name);
        QCOMPARE(names.join(", "), "Orvessa, Base frequency 441Hz, Note A#, Octave -1, Volume");
        QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(form.findChild<QWidget *>("ProgressBar1"));
        QCOMPARE(bar->valueInterface()->currentValue().toInt(), 59);
    }

    // Events while the window shows a step: only what changed is announced.
    void changeEvents_data()
    {
        QTest::addColumn<QStringList>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("base") << QStringList{"g"} << "Label1 name";
        QTest::newRow("note") << QStringList{"h"} << "Label2 name";
        QTest::newRow("octave") << QStringList{"m"} << "Label6 name";
        QTest::newRow("volume") << QStringList{"f"} << "ProgressBar1 value";
        QTest::newRow("volume at its top") << QStringList{"f", "f", "f", "f", "f"}
                                           << "ProgressBar1 value, ProgressBar1 value, ProgressBar1 value, ProgressBar1 value";
        QTest::newRow("octave at its top") << QStringList{"j", "j", "j", "j"} << "Label6 name, Label6 name, Label6 name";
    }

    void changeEvents()
    {
        QFETCH(QStringList, input);
        QFETCH(QString, expected);
        Form form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const AccessibleEventRecorder recorder;
        if (!AccessibilityBus()) QSKIP("The events need an accessibility bus");
        Drive(form, input);
        QCOMPARE(ControlEvents().join(", "), expected);
    }

    // Play is a toggle, checked while a tone sounds; each change is announced, and the
    // description gives why a play failed.
    void playToggle()
    {
        Form form;
        form.show();
        QAccessibleInterface *play = QAccessible::queryAccessibleInterface(form.findChild<QWidget *>("Label16"));
        QStringList read;
        const auto look = [play, &read] {
            const QAccessible::State state = play->state();
            read << QString(state.checkable ? "toggle" : "button") + (state.checked ? " checked" : "") + " \"" +
                        play->text(QAccessible::Description) + "\"";
        };
        const AccessibleEventRecorder recorder;
        look();
        Drive(form, {" "});
        look();
        Drive(form, {" "});
        look();
        FailPlays(ENODEV);
        Drive(form, {" "});
        look();
        FailPlays(0);
        Drive(form, {"Label16"});
        look();
        QCOMPARE(read, (QStringList{"toggle \"\"", "toggle checked \"\"", "toggle \"\"", "toggle \"No sound output\"",
                                    "toggle checked \"\""}));
        if (!AccessibilityBus()) QSKIP("The events need an accessibility bus");
        QCOMPARE(ControlEvents(), (QStringList{"Label16 checked", "Label16 checked", "Label16 description",
                                                  "Label16 checked", "Label16 description"}));
    }

    // Each group is named by its title and read in the screen's order, left to right;
    // within a group the title, then the value, then the arrows; last the notice for
    // screen readers, empty until a command has changed something.
    void readingOrder()
    {
        Form form;
        form.show();
        const auto describe = [](QAccessibleInterface *control) {
            if (control->role() == QAccessible::Notification) return "notification \"" + control->text(QAccessible::Name) + "\"";
            return control->text(QAccessible::Name) + (control->role() == QAccessible::Grouping ? " group" : "");
        };
        QAccessibleInterface *window = QAccessible::queryAccessibleInterface(&form);
        QStringList read;
        int groupLeft = -1;
        for (int i = 0; i < window->childCount(); ++i) {
            QAccessibleInterface *control = window->child(i);
            QStringList inGroup;
            for (int j = 0; j < control->childCount(); ++j) inGroup << describe(control->child(j));
            read << describe(control) + (inGroup.isEmpty() ? "" : ": " + inGroup.join(", "));
            if (control->role() != QAccessible::Grouping) continue;
            QVERIFY2(control->rect().left() > groupLeft, qPrintable(describe(control)));  // left to right
            groupLeft = control->rect().left();
        }
        QCOMPARE(read, (QStringList{
                           "Play", "Stop", "Save", "Web page", "Close",
                           "Volume group: Volume, Volume, Volume up, Volume down",
                           "Base frequency group: Base, Base frequency 440Hz, Base frequency up, Base frequency down",
                           "Note group: Note, Note A, Note up, Note down",
                           "Octave group: Octave, Octave +0, Octave up, Octave down",
                           "notification \"\"",
                       }));
    }

    // The bar's Increase and Decrease step the volume as "f" and "v" do.
    void barActionsStepTheVolume_data()
    {
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QStringList>("keys");
        const QString up = QAccessibleActionInterface::increaseAction(), down = QAccessibleActionInterface::decreaseAction();
        QTest::newRow("up") << QStringList{up} << QStringList{"f"};
        QTest::newRow("down") << QStringList{down} << QStringList{"v"};
        QTest::newRow("sounding, to the top") << QStringList{"play", up, up, up, up} << QStringList{" ", "f", "f", "f", "f"};
        QTest::newRow("sounding, to the bottom") << QStringList{"play", down, down, down} << QStringList{" ", "v", "v", "v"};
    }

    void barActionsStepTheVolume()
    {
        QFETCH(QStringList, actions);
        QFETCH(QStringList, keys);
        Form form;
        form.show();
        QAccessibleActionInterface *bar =
            QAccessible::queryAccessibleInterface(form.findChild<QWidget *>("ProgressBar1"))->actionInterface();
        QVERIFY(bar);
        QCOMPARE(bar->actionNames(), (QStringList{QAccessibleActionInterface::increaseAction(),
                                                  QAccessibleActionInterface::decreaseAction()}));
        for (const QString &action : actions) {
            if (action == "play")
                Drive(form, {" "});
            else
                bar->doAction(action);
        }
        const QString acted = Observed(form);
        RecordedCalls().clear();
        Form keyed;
        keyed.show();
        Drive(keyed, keys);
        QCOMPARE(acted, Observed(keyed));
    }

    // The bar as it reaches the screen after each of ten volume steps, up to the top and
    // down to the bottom: lime from the bottom up, as many of its 26 rows as its value
    // gives (Trunc(value x 26 / 100)), black above.
    void barDrawnAtEveryStep()
    {
        Form form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto *bar = form.findChild<QProgressBar *>("ProgressBar1");
        QStringList drawn;
        for (const char *key : {"f", "f", "f", "f", "f", "v", "v", "v", "v", "v"}) {
            Drive(form, {key});
            QTest::qWait(20);  // the repaint, had the bar asked for one
            const QImage screen = form.screen()->grabWindow(form.winId()).toImage();
            const QRect place(bar->mapTo(&form, QPoint()), bar->size());
            QString column;  // top to bottom: L lime, B black
            for (int y = place.top(); y <= place.bottom(); ++y) {
                const QColor colour = screen.pixelColor(place.center().x(), y);
                column += colour == QColor(Qt::green) ? 'L' : colour == QColor(Qt::black) ? 'B' : '?';
            }
            const int rows = int(column.count('L'));
            QCOMPARE(column, QString(place.height() - rows, 'B') + QString(rows, 'L'));
            drawn << QString("%1: %2").arg(bar->value()).arg(rows);
        }
        QCOMPARE(drawn, (QStringList{"59: 15", "79: 20", "99: 25", "100: 26", "100: 26",
                                     "80: 20", "60: 15", "40: 10", "20: 5", "0: 0"}));
    }

    // A web page whose opener fails shows its address in a message box; the window goes
    // on while the opener runs. The stand-in opener takes its argument and then ends
    // as its script says; one that is not executable cannot start, like a missing one.
    // The box opens only after the opener has come back from telling of its end: the
    // box's event loop may delete the opener (Qt 6.8 does), which must not happen
    // while it is still telling. Every opener is deleted in the end.
    void webOpener_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<bool>("executable");
        QTest::addColumn<bool>("shown");
        QTest::newRow("opened") << "exit 0" << true << false;
        QTest::newRow("fails") << "exit 4" << true << true;
        QTest::newRow("killed") << "kill -KILL $$" << true << true;
        QTest::newRow("cannot start") << "exit 0" << false << true;
        QTest::newRow("missing") << "" << false << true;
    }

    void webOpener()
    {
        QFETCH(QString, ending);
        QFETCH(bool, executable);
        QFETCH(bool, shown);
        QTemporaryDir dir;
        const QString opener = dir.filePath("opener"), took = dir.filePath("took"), go = dir.filePath("go");
        if (!ending.isEmpty()) {
            QFile script(opener);
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write(QString("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '%1'\n"
                                 "while [ ! -e '%2' ]; do sleep 0.01; done\n%3\n").arg(took, go, ending).toUtf8());
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | (executable ? QFile::ExeOwner : QFile::Permissions()));
        }
        Form form;
        form.WebOpener = opener;
        form.show();
        const ProcessWatch processes;
        const QString message = MessageShownBy([&] {
            Drive(form, {"w", "h"});
            if (executable) {
                QVERIFY(QTest::qWaitFor([&took] { return QFile::exists(took); }));
                QCOMPARE(QApplication::activeModalWidget(), nullptr);  // the opener runs, the window goes on
                QFile(go).open(QIODevice::WriteOnly);
            }
        }, shown ? 5000 : 300, [&processes] {
            return processes.Handling() ? QString(" (opened while the opener tells of its end)") : QString();
        });
        QCOMPARE(form.findChild<QLabel *>("Label2")->text(), "A#");
        const QString page = ORVESSA_MAKER_SITE "/FromOrvessa.html";
        QCOMPARE(message, shown ? "The web page could not be opened. Its address is\n" + page : QString());
        QVERIFY(QTest::qWaitFor([&processes] { return processes.Alive() == 0; }));
        if (!executable) return;
        QFile arguments(took);
        QVERIFY(arguments.open(QIODevice::ReadOnly));
        QCOMPARE(QString(arguments.readAll()), "1\n" + page + "\n");  // the address, its only argument
    }

    // Every text whole inside its box at this run's scale factor: the labels at start,
    // every value the settings can show, and the Play button sounding and failed.
    void textsFit()
    {
        Form form;
        form.show();
        QStringList faults;
        const auto check = [&faults](const char *name, const TForm1 &shown) {
            const QString fault = TextOutsideBox(*shown.findChild<QLabel *>(name));
            if (!fault.isEmpty() && !faults.contains(fault)) faults << fault;
        };
        for (const QLabel *label : form.findChildren<QLabel *>()) check(qPrintable(label->objectName()), form);
        for (int step = 0; step <= 200; ++step) {
            form.Settings = {300.0 + step, step % 12, step % 7 - 3, 0.4};
            form.SetWindow();
            for (const char *name : {"Label1", "Label2", "Label6"}) check(name, form);
        }
        form.play();
        check("Label16", form);
        FailPlays(ENODEV);
        form.play();
        QVERIFY(!form.Sound.Failure.empty());
        check("Label16", form);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join("\n")));
    }

    // At its place where the whole window fits on the screen's available area;
    // otherwise moved left and up just far enough.
    void placement()
    {
        Form form;
        form.show();
        const QRect area = form.screen()->availableGeometry();
        const QPoint expected(std::min(MainForm.Place.Left, area.right() + 1 - form.width()),
                              std::min(MainForm.Place.Top, area.bottom() + 1 - form.height()));
        QCOMPARE(form.pos(), expected);
        QVERIFY(area.contains(form.frameGeometry()));
    }

    void layout_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("drags");
        for (const WindowControl &control : WindowControls) {
            QTest::newRow(control.Name) << control.Name << ControlName(control.Parent) << Geometry(control.Place)
                                        << QString::fromUtf8(control.Caption) << !control.Click;
        }
    }

    // Every control in its place with its text; the body drags the window by the
    // mouse's distance, the buttons and arrows do not.
    void layout()
    {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        QFETCH(bool, drags);
        Form form;
        form.AskFileName = [] { return QString(); };
        form.show();
        auto *control = form.findChild<QWidget *>(name);
        QVERIFY(control);
        QCOMPARE(control->parentWidget()->objectName(), parent);
        QCOMPARE(control->pos(), geometry.topLeft());
        const auto *label = qobject_cast<QLabel *>(control);
        QCOMPARE(label ? label->text() : QString(), text);
        if (control->property("look") != "B") QCOMPARE(control->size(), geometry.size());  // B sizes to its text

        const QPoint start = form.pos();
        QCOMPARE(start, Geometry(MainForm.Place).topLeft());
        QTest::mousePress(control, Qt::LeftButton, {}, {3, 4});
        QTest::mouseMove(control, {18, 11});
        // The window moved with the mouse, so the pointer is back where it was pressed.
        QTest::mouseRelease(control, Qt::LeftButton, {}, drags ? QPoint(3, 4) : QPoint(18, 11));
        QCOMPARE(form.pos(), drags ? start + QPoint(15, 7) : start);
        QVERIFY(!form.Dragging);
    }

    void window()
    {
        Form form;
        form.show();
        QCOMPARE(form.objectName(), MainForm.Name);
        QCOMPARE(form.windowTitle(), MainForm.Caption);
        QVERIFY(form.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(form.size(), Geometry(MainForm.Place).size());
        QCOMPARE(form.minimumSize(), form.maximumSize());
        const auto *bar = form.findChild<QProgressBar *>("ProgressBar1");
        QCOMPARE(bar->orientation(), Qt::Vertical);
        QVERIFY(!bar->invertedAppearance());
        QCOMPARE(QFontInfo(form.findChild<QLabel *>("Label8")->font()).pixelSize(), 13);
        QCOMPARE(QFontInfo(form.findChild<QLabel *>("Label16")->font()).pixelSize(), 19);
        QCOMPARE(QFontInfo(form.font()).family(), "Terminus (TTF)");  // installed by the set-up
    }
};

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
