// SPDX-License-Identifier: MIT
// How much the shared-mode audio client output (audio_device_wasapi.cpp) keeps queued
// while its thread is woken in time, in milliseconds. The listening driver's yardstick,
// a minimal client of the tests' own, keeps as much, so that the two are set side by side
// at the same depth.
#pragma once

constexpr int WasapiQueueMs = 20;
