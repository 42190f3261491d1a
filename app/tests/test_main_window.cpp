// SPDX-License-Identifier: MIT
// The window driven as a user drives it, keys and clicks, over a stand-in library
// that records every call with its exact arguments.
#include "main_window.h"
#include "recording_quelmo_wav.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <cstring>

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

// Each token a key's character, or the name of a control to click.
void Drive(TForm1 &form, const QStringList &tokens)
{
    for (const QString &token : tokens) {
        if (token.size() == 1)
            QTest::keyClick(&form, token.front().toLatin1());
        else
            QTest::mouseClick(form.findChild<QWidget *>(token), Qt::LeftButton);
    }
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

}  // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

    UrlRecorder urls;

private slots:
    void initTestCase()
    {
        for (const char *scheme : {"http", "https"}) QDesktopServices::setUrlHandler(scheme, &urls, "open");
    }

    void cleanupTestCase()
    {
        for (const char *scheme : {"http", "https"}) QDesktopServices::unsetUrlHandler(scheme);
    }

    void init()
    {
        RecordedCalls().clear();
        FailSaves(0);
    }

    void bindings_data()
    {
        QTest::addColumn<QStringList>("input");
        QTest::addColumn<QString>("expected");
        const QString start = "440Hz A +0 40";
        const auto row = [](const char *name, const QStringList &input, const QStringList &calls, const QString &shown) {
            QTest::newRow(name) << input << calls.join("; ") + " | " + shown;
        };
        row("at start", {}, {}, start);
        row("space sounds", {" "}, {StartSound}, start);
        row("space again silences", {" ", " "}, {StartSound, StopSound}, start);
        row("Play", {"Label16"}, {StartSound}, start);
        row("Play again starts afresh", {"Label16", "Label16"}, {StartSound, StartSound}, start);
        row("Stop when silent", {"Label17"}, {StopSound}, start);
        row("Stop", {" ", "Label17"}, {StartSound, StopSound}, start);
        row("h while silent", {"h"}, {}, "440Hz A# +0 40");
        row("h while playing", {" ", "h"}, {StartSound, Play(466.1637615180899, 2.998946111656835, 0.4)}, "440Hz A# +0 40");
        row("j at the top re-sounds", {"j", "j", "j", " ", "j"}, {Play(3520, 1.0, 0.4), Resound(3520)}, "440Hz A +3 40");
        row("step sequence", {"g", "h", "m", "f"}, {}, "441Hz A# -1 59");

        // Each step by key and by arrow, while a tone sounds.
        struct Step {
            const char *key, *arrow;
            QString call, shown;
        };
        const Step steps[] = {
            {"f", "Label14", Resound(440, 0.6), "440Hz A +0 59"},
            {"v", "Label15", Resound(440, 0.2), "440Hz A +0 20"},
            {"g", "Label8", Resound(441), "441Hz A +0 40"},
            {"b", "Label9", Resound(439), "439Hz A +0 40"},
            {"h", "Label10", Resound(466.1637615180899), "440Hz A# +0 40"},
            {"n", "Label11", Resound(Tone(11, 0, 440)), "440Hz G# +0 40"},
            {"j", "Label12", Resound(880), "440Hz A +1 40"},
            {"m", "Label13", Resound(220), "440Hz A -1 40"},
        };
        for (const Step &step : steps) {
            QTest::newRow(step.key) << QStringList{" ", step.key} << StartSound + "; " + step.call + " | " + step.shown;
            QTest::newRow(step.arrow) << QStringList{" ", step.arrow} << StartSound + "; " + step.call + " | " + step.shown;
        }

        const QString page = "open " ORVESSA_MAKER_SITE "/FromOrvessa.html";
        for (const char *input : {"s", "Label18"}) QTest::newRow(input) << QStringList{input} << Saved(440) + " | " + start;
        for (const char *input : {"w", "Label19"}) QTest::newRow(input) << QStringList{input} << page + " | " + start;
        for (const char *input : {"c", "Label20"}) QTest::newRow(input) << QStringList{input} << " | " + start + " closed";
        row("close while sounding", {" ", "c"}, {StartSound}, start + " closed");

        // Upper case and every other character do nothing.
        for (const char *input : {"H", "F", "S", "C", "W", "x", "1", "+", "\t"})
            QTest::newRow(qPrintable(QString("ignored %1").arg(QChar(input[0]).unicode()))) << QStringList{input} << " | " + start;
    }

    void bindings()
    {
        QFETCH(QStringList, input);
        QFETCH(QString, expected);
        TForm1 form;
        form.AskFileName = [] { return SaveName; };
        form.show();
        Drive(form, input);
        QCOMPARE(Observed(form), expected);
        QVERIFY(!form.Busy);
    }

    void cancelledSaveWritesNothing()
    {
        TForm1 form;
        form.AskFileName = [] { return QString(); };
        form.save();
        QVERIFY(RecordedCalls().empty());
        QVERIFY(!form.Busy);
    }

    // The save dialog runs a nested event loop; a step that arrives meanwhile is dropped.
    void stepDuringSaveIsDropped()
    {
        TForm1 form;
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
        TForm1 form;
        form.show();
        form.AskFileName = [] { return SaveName; };
        QString shown;
        QTimer closer;  // closes the message box once it is up
        connect(&closer, &QTimer::timeout, [&shown] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                shown = box->text();
                box->close();
            }
        });
        closer.start(10);
        Drive(form, {" ", "s", "h"});
        QVERIFY2(shown.contains(SaveName) && shown.contains(strerror(EACCES)), qPrintable(shown));
        QCOMPARE(Observed(form), StartSound + "; " + Saved(440) + "; " + Resound(466.1637615180899) + " | 440Hz A# +0 40");
        QVERIFY(form.Playing);
    }

    void layout_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("drags");
        const auto row = [](const char *name, const char *parent, QRect geometry, const QString &text, bool drags) {
            QTest::newRow(name) << name << parent << geometry << text << drags;
        };
        const QString up = "\u2191", down = "\u2193";
        row("Label16", "Form1", {5, 5, 46, 18}, "Play", false);
        row("Label17", "Form1", {55, 5, 46, 18}, "Stop", false);
        row("Label18", "Form1", {105, 5, 46, 18}, "Save", false);
        row("Label19", "Form1", {155, 5, 46, 18}, "WEB", false);
        row("Label20", "Form1", {205, 5, 46, 18}, "Close", false);
        row("Panel1", "Form1", {70, 25, 66, 56}, "", true);
        row("Label1", "Panel1", {5, 28, 40, 18}, "440Hz", true);
        row("Label3", "Panel1", {5, 5, 37, 18}, "Base", true);
        row("Label8", "Panel1", {50, 25, 12, 13}, up, false);
        row("Label9", "Panel1", {50, 38, 12, 13}, down, false);
        row("Panel2", "Form1", {140, 25, 46, 56}, "", true);
        row("Label2", "Panel2", {10, 28, 8, 18}, "A", true);
        row("Label4", "Panel2", {5, 5, 37, 18}, "Note", true);
        row("Label10", "Panel2", {30, 25, 12, 13}, up, false);
        row("Label11", "Panel2", {30, 38, 12, 13}, down, false);
        row("Panel3", "Form1", {190, 25, 66, 56}, "", true);
        row("Label6", "Panel3", {15, 30, 16, 18}, "+0", true);
        row("Label5", "Panel3", {5, 5, 55, 18}, "Octave", true);
        row("Label12", "Panel3", {40, 25, 12, 13}, up, false);
        row("Label13", "Panel3", {40, 38, 12, 13}, down, false);
        row("Panel4", "Form1", {5, 25, 61, 56}, "", true);
        row("Label7", "Panel4", {5, 5, 55, 18}, "Volume", true);
        row("Label14", "Panel4", {40, 25, 12, 13}, up, false);
        row("Label15", "Panel4", {40, 38, 12, 13}, down, false);
        row("ProgressBar1", "Panel4", {5, 25, 31, 26}, "", true);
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
        TForm1 form;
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
        QCOMPARE(start, QPoint(301, 142));
        QTest::mousePress(control, Qt::LeftButton, {}, {3, 4});
        QTest::mouseMove(control, {18, 11});
        // The window moved with the mouse, so the pointer is back where it was pressed.
        QTest::mouseRelease(control, Qt::LeftButton, {}, drags ? QPoint(3, 4) : QPoint(18, 11));
        QCOMPARE(form.pos(), drags ? start + QPoint(15, 7) : start);
        QVERIFY(!form.Dragging);
    }

    void window()
    {
        TForm1 form;
        form.show();
        QCOMPARE(form.windowTitle(), "Orvessa");
        QVERIFY(form.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(form.size(), QSize(260, 84));
        QCOMPARE(form.minimumSize(), form.maximumSize());
        const auto *bar = form.findChild<QProgressBar *>("ProgressBar1");
        QCOMPARE(bar->orientation(), Qt::Vertical);
        QVERIFY(!bar->invertedAppearance());
        QCOMPARE(QFontInfo(form.findChild<QLabel *>("Label8")->font()).pixelSize(), 13);
    }
};

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
