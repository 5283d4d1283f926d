/* The delivery engine's C interface.
 *
 * The engine downloads programmes from the content server on threads of its
 * own and serves each one, while it arrives, to the player on a loopback-only
 * HTTP server at http://127.0.0.1:PORT/TOKEN/P2P/STREAM.EXT (a random TOKEN
 * per run). Completed streams are kept in $XDG_CACHE_HOME/kavimo/streams
 * (default ~/.cache/kavimo/streams).
 *
 * Every function may be called from any thread and returns a status; no C++
 * exception ever leaves the library. Callbacks run on the engine's threads and
 * must not call Initkavimoreta or UnInitkavimoreta.
 */
#ifndef KAVIMORETA_H
#define KAVIMORETA_H

#include <stdint.h>

#if defined(_WIN32)
#  define KAVIMORETA_API __declspec(dllexport)
#  if !defined(_WIN64)
#    define KAVIMORETA_CALL __stdcall
#  endif
#else
#  define KAVIMORETA_API __attribute__((visibility("default")))
#endif
#ifndef KAVIMORETA_CALL
#  define KAVIMORETA_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes of the functions that return int32_t. */
enum {
    KAVIMORETA_OK = 0,
    KAVIMORETA_E_ARGUMENT = -1, /* a null or malformed argument */
    KAVIMORETA_E_STATE = -2,    /* not initialised, already initialised, or called from a callback */
    KAVIMORETA_E_SYSTEM = -3,   /* the store, a thread or the stream server could not be set up */
    KAVIMORETA_E_NETWORK = -4,  /* the request failed or the site answered with an error */
    KAVIMORETA_E_ABORTED = -5,  /* the engine was shut down while the request ran */
    KAVIMORETA_E_INTERNAL = -6  /* anything unexpected */
};

/* Size of the buffer that SetProgramInfo writes the play address into. */
#define KAVIMORETA_PLAY_ADDRESS_SIZE 1024

/* Callbacks 1 and 2 (four integers) and 3 (two integers) are never called by
 * this engine. Callback 4 receives (stream number, percentage) and is called
 * with 100 once per stream when that stream is complete on disk. */
typedef void(KAVIMORETA_CALL* KavimoretaNotify4)(int32_t, int32_t, int32_t, int32_t);
typedef void(KAVIMORETA_CALL* KavimoretaNotify2)(int32_t, int32_t);

/* Starts the engine: store, download threads and stream server. Any callback
 * may be null. A second call while running answers KAVIMORETA_E_STATE; after
 * UnInitkavimoreta it starts a fresh engine. */
KAVIMORETA_API int32_t KAVIMORETA_CALL Initkavimoreta(int32_t clientId, KavimoretaNotify4 callback1,
                                                      KavimoretaNotify4 callback2,
                                                      KavimoretaNotify2 callback3,
                                                      KavimoretaNotify2 callback4);

/* Stops every thread, closes every socket and file, aborts running logins.
 * No callback runs after it returns. */
KAVIMORETA_API int32_t KAVIMORETA_CALL UnInitkavimoreta(void);

/* Registers a content address (http or https) and returns at once; the
 * download runs on the engine's threads. The same address always gets the
 * same stream number during a run. On success (1) playAddress, a buffer of
 * KAVIMORETA_PLAY_ADDRESS_SIZE bytes, holds the NUL-terminated play address
 * http://127.0.0.1:PORT/TOKEN/P2P/STREAM.EXT, whose last four characters are
 * the extension of the content address (".dat" where it has none of three
 * characters). id, a and b are informational and not used. */
KAVIMORETA_API uint8_t KAVIMORETA_CALL SetProgramInfo(const char* contentAddress, int32_t id,
                                                      int32_t a, int32_t b, char* playAddress);

/* Download state of a stream: 1 with *percent (0..100, 100 only once the
 * stream is complete and its length verified), *downloadedKiB and *totalKiB
 * (-1 while unknown); 0 for an unknown stream or one whose download failed
 * for good. Null pointers are skipped. */
KAVIMORETA_API uint8_t KAVIMORETA_CALL GetProgInfo(int32_t stream, int32_t* percent,
                                                   int32_t* downloadedKiB, int32_t* totalKiB);

/* Announces the client to the site with one bounded GET request of
 * SITE_BASE_URL/client/login?clientid=CLIENT_ID (5 s to connect, 10 s in
 * all; redirects followed). Blocks only its caller; works with or without an
 * initialised engine; UnInitkavimoreta aborts it. */
KAVIMORETA_API int32_t KAVIMORETA_CALL ClientLoginIn(int32_t clientId, const char* siteBaseUrl);

#ifdef __cplusplus
}
#endif

#endif /* KAVIMORETA_H */
