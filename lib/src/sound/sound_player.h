// SPDX-License-Identifier: MIT
// The sound player: sounds one tone at a time, asynchronously, on the platform's output.
#pragma once

#include "sound/tone_renderer.h"

// Replaces whatever sounds by the request, fading from one to the other. Opens the
// output on first use and after it was lost or closed while idle. Returns 0, or ENODEV
// if there is no output, or ETIMEDOUT if the output did not answer within half a second
// (it may still open in the background, for the next play); nothing sounds then.
int PlayerPlay(ToneRequest request);

// Fades out whatever sounds and returns at once; harmless when silent. A stop cannot
// fail: it only hands the renderer its change.
void PlayerStop();
