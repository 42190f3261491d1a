// SPDX-License-Identifier: MIT
// Locks that a fork must not leave held: a child has only the thread that forked, so a
// lock another thread held at that moment would stay taken in it for good; and what a
// child must start again of its own.
#pragma once

#include <mutex>

// Makes every fork take lock first and release it, in the parent and in the child, once
// the fork is done. For locks that last as long as the library, held only briefly and
// never while waiting for another of them; registered as the library is loaded. Where
// processes are not forked (Windows), does nothing.
void HoldAcrossFork(std::mutex &lock);

// Has handler called in every child process forked from this one, as it starts; nothing
// where processes are not forked.
void WhenForked(void (*handler)());
