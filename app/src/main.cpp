// SPDX-License-Identifier: MIT
#include "main_window.h"

#include <QApplication>
#include <QIcon>

// The program's version record; the file version is also kept readable in the binary.
[[gnu::used]] static const char VersionRecord[] =
    "Orvessa file version " ORVESSA_FILE_VERSION ", product version " ORVESSA_PRODUCT_VERSION;

int main(int argc, char *argv[])
{
    // The icon that a mixer shows beside the tone's stream, as PulseAudio's clients name it
    // (the library passes it on to PipeWire too); a user's own setting stays.
    if (!qEnvironmentVariableIsSet("PULSE_PROP_application.icon_name"))
        qputenv("PULSE_PROP_application.icon_name", ORVESSA_APP_ID);
    QApplication app(argc, argv);
    QApplication::setApplicationVersion(ORVESSA_PRODUCT_VERSION);
    QGuiApplication::setDesktopFileName(ORVESSA_APP_ID);
    QApplication::setWindowIcon(QIcon(":/org.orvessa.Orvessa.svg"));
    TForm1 Form1;
    Form1.show();
    return app.exec();
}
