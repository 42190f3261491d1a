// SPDX-License-Identifier: MIT
// The Windows listening driver's yardstick (wasapi_reference.cpp).
#pragma once

// Sounds Freq at Vol for the given seconds through its own shared-mode audio client,
// calling started once the client runs and stopping once the last sample is queued.
// False if the client could not be opened or failed.
bool SoundReference(double Freq, double Vol, double seconds, void (*started)(), void (*stopping)());
