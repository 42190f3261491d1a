// SPDX-License-Identifier: MIT
// Why a sound output could not be had, in the sound system's own words, for a developer
// or a bug report: "no server" and "the server refused the stream" both make a play
// fail with ENODEV, and only this tells them apart.
#pragma once

// Writes "quelmo_wav: " and the message, as printf formats it, on stderr, and only where
// the environment sets QUELMO_WAV_DIAGNOSTICS (a library writes nothing on its host's
// stderr otherwise). For the outputs' opening and losing, never on a thread that feeds
// an output.
void Diagnose(const char *format, ...) __attribute__((format(printf, 1, 2)));
