// SPDX-License-Identifier: MIT
// What the Windows outputs share: a thread of the output's own that feeds it, woken by
// an event whenever the output is told to run, to pause or to close.
#pragma once

#include <windows.h>
#include <process.h>

#include <atomic>

#include "platform/floating_point.h"
#include "platform/process_ending.h"
#include "sound/audio_device.h"

class OutputThread : public AudioDevice {
public:
    void Resume() override
    {
        running_ = true;
        SetEvent(wake_);
    }

    void Pause() override
    {
        running_ = false;
        SetEvent(wake_);
    }

    bool Lost() override { return lost_; }

protected:
    OutputThread() : wake_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

    // At the end of the process the thread is gone with every other: nothing is closed.
    ~OutputThread() override
    {
        if (wake_ && !ProcessEnding()) CloseHandle(wake_);
    }

    // Starts Feed on the thread, in the arithmetic the renderer needs; false if the
    // event or the thread could not be had.
    bool StartThread()
    {
        if (wake_) thread_ = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, Run, this, 0, nullptr));
        return thread_ != nullptr;
    }

    // Tells the thread to close and waits for it to end; the output's destructor calls it
    // first, unless the process is ending.
    void StopThread()
    {
        if (!thread_) return;
        closing_ = true;
        SetEvent(wake_);
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
        thread_ = nullptr;
    }

    // The thread's work, until closing_ is set.
    virtual void Feed() = 0;

    HANDLE wake_;
    std::atomic<bool> running_{false}, closing_{false}, lost_{false};

private:
    static unsigned __stdcall Run(void *self)
    {
        const FloatingPointDefaults arithmetic;  // a new thread's state is the system's
        static_cast<OutputThread *>(self)->Feed();
        return 0;
    }

    HANDLE thread_ = nullptr;
};
