// SPDX-License-Identifier: MIT
// Drives the window over the real waveform library as a user would: space, then "h",
// with a pause after each while the tone sounds, then "c" closes the window while the
// tone still sounds, which must end the program cleanly. Before that it
// saves the two loops it expects to hear, so that a checker can compare them with the
// sound that came out. Usage: end_to_end_driver DIRECTORY
#include "main_window.h"
#include "quelmo_wav.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <string>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    const std::string directory = argv[1];
    const double noteUp = Tone(1, 0, 440.0);
    if (!SaveSinWav((directory + "/first.wav").c_str(), 440.0, 1.0, 0.4) ||
        !SaveSinWav((directory + "/second.wav").c_str(), noteUp, Length(noteUp), 0.4)) {
        std::perror("SaveSinWav");
        return 1;
    }

    TForm1 form;
    form.show();
    QTimer::singleShot(0, &form, [&form] {
        for (char key : {' ', 'h'}) {
            QTest::keyClick(&form, key);
            QTest::qWait(400);
        }
        QTest::keyClick(&form, 'c');
    });
    return app.exec();
}
