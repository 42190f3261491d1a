/* SPDX-License-Identifier: MIT */
/*
 * quelmo_wav: sine tones as WAV images (PCM, signed 16-bit, mono, 44100 Hz),
 * played through the sound player or saved as files.
 *
 * Freq is in Hz, Len in seconds, Vol an amplitude factor (1.0 is full scale).
 * A Freq of exactly 0.0 makes any function stop whatever sounds and do nothing else:
 * no image is made and no file written. The result is the stop's: -1 from a save
 * (all bits set, as a save's true result), nonzero from a play, 0 if it failed.
 * The four functions may be called from any threads at once: each call is whole, a
 * save always writes the tone it was asked for, and no call is turned away because
 * another thread is inside. Every failure returns 0 and leaves its cause in errno
 * (EINVAL: a non-finite value or a length of fewer than 0 or more than 2,147,483,629
 * samples; ENOMEM: no memory for the image or anything else the call needs; EAGAIN: no
 * thread to be had for the player; ENODEV: no sound output; ETIMEDOUT: the sound output
 * did not answer in time; EIO: any other failure inside the library; otherwise the file
 * system's error). No exception ever leaves a function. On Windows the cause is in
 * GetLastError() instead, as the system's error code: ERROR_INVALID_PARAMETER,
 * ERROR_NOT_ENOUGH_MEMORY, ERROR_MAX_THRDS_REACHED, ERROR_DEVICE_NOT_CONNECTED,
 * ERROR_TIMEOUT, ERROR_INTERNAL_ERROR, or the file system's error.
 *
 * A save replaces only a regular file, following links to their final target; a link
 * whose target does not exist gets that file created. Before it makes the tone it
 * refuses an existing target that is a directory (EISDIR) or any other kind of file,
 * such as a device, FIFO or socket (EEXIST), a loop of links (ELOOP), a file that the
 * caller may not write or that no one may write (EACCES: read-only), and a link
 * anywhere on the path (the last name or a folder on the way) in a sticky folder that
 * anyone may write, such as /tmp, unless the caller or the folder's owner owns the link
 * (EACCES). The new file takes the old one's permission bits but never setuid, setgid
 * or sticky, and its owner and group where the caller may change them; where the group
 * cannot be kept, the group gets only what others had. A save whose only failure is
 * the last step, syncing the folder after the new file took the old one's place,
 * returns 0 with that error: the new file may then already be in place.
 *
 * A process may fork at any moment, even while other threads are inside these
 * functions: the child can save at once (a fork waits for a play another thread is
 * starting, half a second at most).
 *
 * Once loaded, the library stays in the process until the process ends: a host may
 * unload it (dlclose, FreeLibrary) at any time, playing or not, and nothing breaks,
 * but nothing is freed either and a tone that sounds goes on sounding.
 *
 * On Windows FileName is in the system's ANSI code page, as the -A functions take it;
 * the new file is written beside the target and moved over it, a link being replaced,
 * not followed; a directory or a read-only file is refused (ERROR_ACCESS_DENIED)
 * before the tone is made. While another handle holds the target open (a save of
 * another thread or process that has just put its file there, or a reader), the move
 * waits for it, a second at most, before the save fails with the system's error.
 */
#ifndef QUELMO_WAV_H
#define QUELMO_WAV_H

#include <stdint.h>

#if defined(_WIN32)
#  define QUELMO_WAV_API /* the DLL exports them by its quelmo_wav.def, at ordinals 1 to 4 */
#else
#  define QUELMO_WAV_API __attribute__((visibility("default")))
#endif

/* The calling convention of the four functions: __stdcall on 32-bit Windows, as the
 * system's own DLLs use, so that any language can bind them; the platform's C
 * convention elsewhere (64-bit Windows has only one). */
#if defined(_WIN32) && !defined(_WIN64)
#  define QUELMO_WAV_CALL __stdcall
#else
#  define QUELMO_WAV_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Saves a tone fading from Vol^3 of full scale to silence over Len (unfitted); returns -1 (all bits set), or 0 on failure with no partial file left and any old file untouched unless only the folder sync failed. */
QUELMO_WAV_API int32_t QUELMO_WAV_CALL SaveAttSinWav(const char *FileName, double Freq, double Len, double Vol);

/* Plays a tone fading to silence over Len once, replacing whatever sounds; returns nonzero once it has started, 0 on failure (the old sound goes on unless the player refused the start). */
QUELMO_WAV_API int32_t QUELMO_WAV_CALL PlayAttSinWav(double Freq, double Len, double Vol);

/* Saves a steady tone of Len fitted to whole cycles (FileName: 8-bit path); returns -1 (all bits set), or 0 on failure with no partial file left and any old file untouched unless only the folder sync failed. */
QUELMO_WAV_API int32_t QUELMO_WAV_CALL SaveSinWav(const char *FileName, double Freq, double Len, double Vol);

/* Loops a steady tone of Len fitted to whole cycles until stopped, replacing whatever sounds without a gap; returns nonzero once it has started, 0 on failure. */
QUELMO_WAV_API int32_t QUELMO_WAV_CALL PlaySinWav(double Freq, double Len, double Vol);

#ifdef __cplusplus
}
#endif

#endif /* QUELMO_WAV_H */
