/* libqxalpha: the alpha edge fix of qx-alpha for other programs.
 *
 * Fully transparent pixels hide a colour that bleeds into the visible edge when an image is
 * scaled or filtered. These functions give those pixels the colours of their visible
 * neighbours (or the mip or best edge modes' colours), on RGBA pixels in memory or on a PNG
 * file in memory, exactly as the qx-alpha command does. Visible pixels and alpha never change,
 * except that a threshold, when asked for, clears faint alpha first.
 *
 * C99; usable from C and C++. Every function may be called from many threads at once, each on
 * its own image; nothing is shared between calls. No function keeps a pointer it was given.
 * Results are QXA_OK (0) or one of the error codes below, never an exception.
 */
#ifndef QXALPHA_H
#define QXALPHA_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define QXA_API __attribute__((visibility("default")))
#else
#define QXA_API
#endif

/* The library's version, as numbers and as text (qxa_version). */
#define QXA_VERSION_MAJOR 1
#define QXA_VERSION_MINOR 1
#define QXA_VERSION_PATCH 0

enum qxa_result {
    QXA_OK = 0,
    QXA_ERR_ARGUMENT = 1,  /* a null pointer, a zero or too large size, a stride too small */
    QXA_ERR_OPTIONS = 2,   /* an option out of its range, or options of an unknown size */
    QXA_ERR_DAMAGED = 3,   /* the input is not a readable PNG (or BMP, for files) */
    QXA_ERR_NOT_ALPHA = 4, /* an image without alpha, or one the fix leaves as designed */
    QXA_ERR_TOO_LARGE = 5, /* needs more memory than the memory limit, or than there is */
    QXA_ERR_IO = 6,        /* a file could not be read or replaced (qxa_fix_file only) */
    QXA_ERR_INTERNAL = 7   /* anything else; the message says what */
};

enum qxa_edges {
    QXA_EDGES_RING = 0, /* the average of the visible neighbours; the fill colour farther out */
    QXA_EDGES_MIP = 1,  /* every transparent pixel from an alpha-weighted pyramid */
    QXA_EDGES_BEST = 2  /* least halo at bilinear and mip levels 1 to 4 together */
};

enum qxa_strip {
    QXA_STRIP_NONE = 0, /* keep every chunk that is still true of the new file */
    QXA_STRIP_SAFE = 1, /* keep only what changes how the image shows (colour space, pHYs) */
    QXA_STRIP_ALL = 2   /* keep no ancillary chunk */
};

/* What the fix does. Always start from qxa_default_options, which sets size: a later version
 * may add fields at the end, and reads only the fields the caller's size covers. */
typedef struct qxa_options {
    size_t size;           /* sizeof(qxa_options) as the caller was compiled with */
    int32_t edges;         /* enum qxa_edges; default QXA_EDGES_RING */
    int32_t threshold;     /* 0-255: alpha below it becomes 0 first; default 0 (none) */
    int32_t fill;          /* 0xRRGGBB for the ring mode's far pixels, or -1 (default): none */
    int32_t effort;        /* PNG only: 0-4, the optimising encoder's effort; default 2 */
    int32_t strip;         /* PNG only: enum qxa_strip; default QXA_STRIP_NONE */
    int32_t keep_rgba;     /* PNG only: non-zero writes RGBA whatever the colours; default 0 */
    int32_t scale16;       /* PNG only: non-zero drops 16-bit samples' low byte; default 0 */
    uint64_t memory_limit; /* bytes one call may take; 0 (default): the memory available */
    int32_t linear;        /* non-zero, with QXA_EDGES_BEST: fit in linear light, for pictures
                              loaded as sRGB textures (qx-alpha --linear); default 0 */
} qxa_options;

/* Fills options with the defaults, those of qx-alpha without options. */
QXA_API void qxa_default_options(qxa_options* options);

/* Fixes 8-bit RGBA pixels in place: width x height pixels of 4 bytes, red first, rows stride
 * bytes apart (at least 4 x width). options may be null for the defaults. */
QXA_API int qxa_fix_rgba8(uint8_t* rgba, uint32_t width, uint32_t height, size_t stride,
                          const qxa_options* options);

/* The same for 16-bit RGBA samples in the machine's byte order; stride in bytes (at least
 * 8 x width, and even). The threshold N clears alpha below N x 257 and the fill colour's
 * channels are widened the same way. */
QXA_API int qxa_fix_rgba16(uint16_t* rgba, uint32_t width, uint32_t height, size_t stride,
                           const qxa_options* options);

/* Fixes a PNG file held in memory and gives the new file in *out (*out_size bytes), to be
 * released with qxa_free. The new file keeps what the old one was (depth, palette, chunks),
 * with the same bytes qx-alpha writes for it; a file the fix would not change comes back as a
 * copy of itself. On failure *out is null and *out_size 0. */
QXA_API int qxa_fix_png(const uint8_t* in, size_t in_size, uint8_t** out, size_t* out_size,
                        const qxa_options* options);

/* Fixes the PNG or BMP file at path in place, replacing it safely as qx-alpha does, and gives
 * in *report (if not null) the file's entry of qx-alpha's JSON report as UTF-8 text, to be
 * released with qxa_free. The result is QXA_OK for a file fixed or already clean. */
QXA_API int qxa_fix_file(const char* path, const qxa_options* options, char** report);

/* Releases what qxa_fix_png and qxa_fix_file gave. Null is allowed. */
QXA_API void qxa_free(void* p);

/* A sentence for a result code; never null. */
QXA_API const char* qxa_error_message(int code);

/* The message of the last failure on the calling thread, more precise than the code's (for
 * example the decoder's reason for a damaged file); empty after a success. Valid until the
 * thread's next call. */
QXA_API const char* qxa_last_error(void);

/* "1.1.0". */
QXA_API const char* qxa_version(void);

#ifdef __cplusplus
}
#endif

#endif /* QXALPHA_H */
