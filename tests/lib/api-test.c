/* The C API as a C program sees it, built against the installed library.
 *   api-test SPRITE FIXED NO_ALPHA
 * SPRITE is a PNG with hidden colours to fix, FIXED what qx-alpha writes for it, NO_ALPHA a PNG
 * without an alpha channel. Prints one line per failed check and "N passed, N failed". */
#include <pthread.h>
#include <qxalpha.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* check() alone writes these counters, and without a lock, so it must be called from the main
   thread only. The worker threads record their outcome in their own thread_work, and test_threads
   checks it after joining them. */
static int passed;
static int failed;

/* A failed check is counted and printed but does not stop the test, so a test that cannot go on
   must return by itself, as test_png does when a file is missing. */
static void check(int ok, const char* what) {
    if (ok) {
        ++passed;
    } else {
        ++failed;
        printf("FAILED: %s\n", what);
    }
}

/* Returns a malloc'd buffer that the caller frees, or NULL when the file cannot be opened,
   measured or read whole. *size may stay unwritten, or be set although the read failed, so callers
   start it at 0 and test the pointer, not the size. */
static unsigned char* read_file(const char* path, size_t* size) {
    FILE* file = fopen(path, "rb");
    unsigned char* data = NULL;
    long length;
    if (!file) {
        return NULL;
    }
    /* The order matters: length is assigned only after the first seek succeeded, and ftell's -1 is
       turned away before the cast to size_t could make a huge number of it. */
    if (fseek(file, 0, SEEK_END) == 0 && (length = ftell(file)) >= 0 &&
        fseek(file, 0, SEEK_SET) == 0) {
        /* The extra byte keeps an empty file from asking malloc for 0 bytes, which may give NULL
           and would then look like a failure. */
        data = malloc((size_t)length + 1);
        if (data && fread(data, 1, (size_t)length, file) != (size_t)length) {
            free(data);
            data = NULL;
        }
        *size = (size_t)length;
    }
    fclose(file);
    return data;
}

/* A 5 x 5 picture, rows padded to 24 bytes: one visible pixel in the middle, hidden colour
 * (9, 9, 9) everywhere else, and 0xEE in the padding, which the fix must not touch. */
enum { kSide = 5, kStride = 24 };

/* rgba must hold kSide * kStride = 120 bytes. The whole buffer gets 0xEE first, then the pixels
   overwrite the first 20 bytes of each row, which leaves 4 marked bytes at its end. */
static void make_picture(unsigned char* rgba) {
    int x, y;
    memset(rgba, 0xEE, kSide * kStride);
    for (y = 0; y < kSide; ++y) {
        for (x = 0; x < kSide; ++x) {
            unsigned char* p = rgba + y * kStride + 4 * x;
            p[0] = p[1] = p[2] = 9;
            p[3] = 0;
        }
    }
    /* Pixel (2, 2) starts at 2 * 24 + 4 * 2 = 56, so offsets 8 to 11 of row 2 are its red, green,
       blue and alpha. */
    rgba[2 * kStride + 8] = 200;
    rgba[2 * kStride + 9] = 100;
    rgba[2 * kStride + 10] = 50;
    rgba[2 * kStride + 11] = 255;
}

static int pixel_is(const unsigned char* rgba, int x, int y, int r, int g, int b, int a) {
    const unsigned char* p = rgba + y * kStride + 4 * x;
    return p[0] == r && p[1] == g && p[2] == b && p[3] == a;
}

static int padding_kept(const unsigned char* rgba) {
    int y, i;
    for (y = 0; y < kSide; ++y) {
        for (i = 4 * kSide; i < kStride; ++i) {
            if (rgba[y * kStride + i] != 0xEE) {
                return 0;
            }
        }
    }
    return 1;
}

static void test_rgba8(void) {
    unsigned char rgba[kSide * kStride];
    qxa_options options;
    /* Both flags start true and any mismatch clears them, so a whole loop of pixels counts as one
       check. */
    int x, y, ring = 1, far = 1;

    make_picture(rgba);
    check(qxa_fix_rgba8(rgba, kSide, kSide, kStride, NULL) == QXA_OK, "rgba8 with defaults");
    /* The eight neighbours take the visible colour; the pixels beyond keep theirs. */
    for (y = 1; y <= 3; ++y) {
        for (x = 1; x <= 3; ++x) {
            if ((x != 2 || y != 2) && !pixel_is(rgba, x, y, 200, 100, 50, 0)) {
                ring = 0;
            }
        }
    }
    check(ring, "the ring takes the visible neighbour's colour, alpha 0 kept");
    check(pixel_is(rgba, 2, 2, 200, 100, 50, 255), "the visible pixel is unchanged");
    /* One index serves twice: as x along the top row and as y down the left column, both of them
       two pixels away from the visible one. */
    for (x = 0; x < kSide; ++x) {
        if (!pixel_is(rgba, x, 0, 9, 9, 9, 0) || !pixel_is(rgba, 0, x, 9, 9, 9, 0)) {
            far = 0;
        }
    }
    check(far, "without a fill colour, pixels beyond the ring keep their colour");
    check(padding_kept(rgba), "the row padding is untouched");

    /* The fix works in place, so each case needs a fresh picture. */
    make_picture(rgba);
    qxa_default_options(&options);
    /* The colour is packed as 0xRRGGBB: the check below expects red 0x10, green 0x20 and blue
       0x30. */
    options.fill = 0x102030;
    check(qxa_fix_rgba8(rgba, kSide, kSide, kStride, &options) == QXA_OK, "rgba8 with a fill");
    check(pixel_is(rgba, 0, 0, 0x10, 0x20, 0x30, 0), "the fill colour beyond the ring");
    check(pixel_is(rgba, 1, 2, 200, 100, 50, 0), "the ring with a fill");

    make_picture(rgba);
    /* Alpha 10 lies under the threshold of 20 set next. The options are not reset, so the fill of
       the case before is still in force. */
    rgba[2 * kStride + 11] = 10;
    options.threshold = 20;
    check(qxa_fix_rgba8(rgba, kSide, kSide, kStride, &options) == QXA_OK, "rgba8, threshold");
    check(rgba[2 * kStride + 11] == 0, "alpha below the threshold becomes 0");
}

/* 2 x 1 at 16 bits: a visible pixel whose low bytes differ from its high bytes, and a hidden
 * one beside it that must take exactly those samples. */
static void test_rgba16(void) {
    /* 51401 is 0xC8C9 and 12851 is 0x3233. Cut to 8 bits and widened again by 257 they would come
       back as 51400 and 12850, so a detour through 8 bits fails the exact comparison. */
    uint16_t rgba[8] = {51401, 25700, 12851, 65535, 9, 9, 9, 0};
    check(qxa_fix_rgba16(rgba, 2, 1, sizeof rgba, NULL) == QXA_OK, "rgba16 with defaults");
    check(rgba[4] == 51401 && rgba[5] == 25700 && rgba[6] == 12851 && rgba[7] == 0,
          "the hidden 16-bit pixel takes its neighbour's full samples");
    check(rgba[0] == 51401 && rgba[3] == 65535, "the visible 16-bit pixel is unchanged");
}

static void test_errors(void) {
    unsigned char rgba[kSide * kStride];
    uint16_t wide[8];
    qxa_options options;
    /* The output starts as a pointer that is not null and a size that is not 0, so the later check
       for NULL and 0 passes only if the failing call itself cleared both. The pointer is never
       followed. */
    uint8_t* out = (uint8_t*)1;
    size_t out_size = 1;
    static const uint8_t not_png[] = "GIF89a not a png";

    make_picture(rgba);
    check(qxa_fix_rgba8(NULL, 1, 1, 4, NULL) == QXA_ERR_ARGUMENT, "null pixels");
    check(qxa_fix_rgba8(rgba, 0, 5, kStride, NULL) == QXA_ERR_ARGUMENT, "zero width");
    check(qxa_fix_rgba8(rgba, 5, 0, kStride, NULL) == QXA_ERR_ARGUMENT, "zero height");
    /* Five pixels take 20 bytes, so 19 is one short. */
    check(qxa_fix_rgba8(rgba, 5, 5, 19, NULL) == QXA_ERR_ARGUMENT, "stride too small");
    /* The stride does fit 70000 pixels, which leaves the width as the reason to refuse. The buffer
       has only 120 bytes, so the refusal must come before any pixel is touched. */
    check(qxa_fix_rgba8(rgba, 70000, 1, 280000, NULL) == QXA_ERR_ARGUMENT, "width too large");
    check(strlen(qxa_last_error()) > 0, "a failure leaves a message");
    check(qxa_fix_rgba16(wide, 1, 1, 7, NULL) == QXA_ERR_ARGUMENT, "rgba16 stride too small");
    check(qxa_fix_rgba16(NULL, 1, 1, 8, NULL) == QXA_ERR_ARGUMENT, "rgba16 null pixels");
    /* Nine bytes are enough for one pixel of 8, but they are no whole number of 16-bit samples. */
    check(qxa_fix_rgba16(wide, 1, 1, 9, NULL) == QXA_ERR_ARGUMENT, "rgba16 odd stride");

    /* The defaults are restored before each case, so the one field set after them is the only
       cause of the error. */
    qxa_default_options(&options);
    options.edges = 7;
    check(qxa_fix_rgba8(rgba, 5, 5, kStride, &options) == QXA_ERR_OPTIONS, "unknown edge mode");
    qxa_default_options(&options);
    options.linear = 1;
    check(qxa_fix_rgba8(rgba, 5, 5, kStride, &options) == QXA_ERR_OPTIONS, "linear with ring");
    qxa_default_options(&options);
    options.threshold = 256;
    check(qxa_fix_rgba8(rgba, 5, 5, kStride, &options) == QXA_ERR_OPTIONS, "threshold 256");
    qxa_default_options(&options);
    options.effort = 5;
    check(qxa_fix_rgba8(rgba, 5, 5, kStride, &options) == QXA_ERR_OPTIONS, "effort 5");
    qxa_default_options(&options);
    options.size = 0;
    check(qxa_fix_rgba8(rgba, 5, 5, kStride, &options) == QXA_ERR_OPTIONS, "options of size 0");
    qxa_default_options(&options);
    /* 16 bytes is less than the picture itself takes, and the code expected is the one for size,
       not the one for bad options. */
    options.memory_limit = 16;
    check(qxa_fix_rgba8(rgba, 5, 5, kStride, &options) == QXA_ERR_TOO_LARGE,
          "past the memory limit");

    check(qxa_fix_png(NULL, 10, &out, &out_size, NULL) == QXA_ERR_ARGUMENT, "null input");
    check(out == NULL && out_size == 0, "a failure leaves no output");
    /* The input is bad as well, but the missing output must be reported first, as an argument
       error. */
    check(qxa_fix_png(not_png, sizeof not_png, NULL, &out_size, NULL) == QXA_ERR_ARGUMENT,
          "null output");
    check(qxa_fix_png(not_png, sizeof not_png, &out, &out_size, NULL) == QXA_ERR_DAMAGED,
          "not a PNG");
    check(qxa_fix_file(NULL, NULL, NULL) == QXA_ERR_ARGUMENT, "null path");
    check(strcmp(qxa_error_message(QXA_ERR_DAMAGED), qxa_error_message(QXA_OK)) != 0 &&
              qxa_error_message(12345) != NULL,
          "every code has a message");
    /* No result to check: the test is that freeing NULL returns. */
    qxa_free(NULL);
}

/* Two allocators are in play: what read_file returns goes back with free, what qxa_fix_png hands
   out goes back with qxa_free. */
static void test_png(const char* sprite_path, const char* fixed_path, const char* plain_path) {
    size_t sprite_size = 0, fixed_size = 0, plain_size = 0, out_size = 0;
    unsigned char* sprite = read_file(sprite_path, &sprite_size);
    unsigned char* fixed = read_file(fixed_path, &fixed_size);
    unsigned char* plain = read_file(plain_path, &plain_size);
    uint8_t* out = NULL;
    qxa_options options;

    if (!sprite || !fixed || !plain) {
        check(0, "the test files can be read");
        /* free accepts NULL, so all three can be released whichever of them failed to load. */
        free(sprite);
        free(fixed);
        free(plain);
        return;
    }
    check(qxa_fix_png(sprite, sprite_size, &out, &out_size, NULL) == QXA_OK, "fix_png");
    /* The sizes are compared first, so memcmp never runs past the end of the shorter buffer. */
    check(out && out_size == fixed_size && memcmp(out, fixed, fixed_size) == 0,
          "fix_png gives qx-alpha's bytes");
    qxa_free(out);

    check(qxa_fix_png(fixed, fixed_size, &out, &out_size, NULL) == QXA_OK, "fix_png, clean");
    check(out && out_size == fixed_size && memcmp(out, fixed, fixed_size) == 0,
          "a clean file comes back as it was");
    qxa_free(out);

    check(qxa_fix_png(sprite, sprite_size / 2, &out, &out_size, NULL) == QXA_ERR_DAMAGED,
          "a truncated PNG is damaged");
    check(strlen(qxa_last_error()) > 0, "the decoder's reason is kept");
    check(qxa_fix_png(plain, plain_size, &out, &out_size, NULL) == QXA_ERR_NOT_ALPHA,
          "a PNG without alpha");

    qxa_default_options(&options);
    options.memory_limit = 1024;
    check(qxa_fix_png(sprite, sprite_size, &out, &out_size, &options) == QXA_ERR_TOO_LARGE,
          "fix_png past the memory limit");
    free(sprite);
    free(fixed);
    free(plain);
}

/* Many threads at once, each on its own copies: every one must get the single-thread bytes. */
enum { kThreads = 8, kRounds = 4 };

/* The input pointers are shared by all threads and only read. Each thread writes same in its own
   element, and the main thread reads it after pthread_join, so no lock is needed. */
struct thread_work {
    const unsigned char* sprite;
    size_t sprite_size;
    const unsigned char* fixed;
    size_t fixed_size;
    int same;
};

/* Each round mixes a pixel fix in the best edge mode with a PNG fix by default options, so threads
   in different modes overlap. One bad round clears same for good. */
static void* fix_in_thread(void* argument) {
    struct thread_work* work = argument;
    qxa_options options;
    int round;
    qxa_default_options(&options);
    options.edges = QXA_EDGES_BEST;
    work->same = 1;
    for (round = 0; round < kRounds; ++round) {
        unsigned char rgba[kSide * kStride];
        /* Reset each round, so the qxa_free below gets NULL if the call fails without setting it. */
        uint8_t* out = NULL;
        size_t out_size = 0;
        make_picture(rgba);
        if (qxa_fix_rgba8(rgba, kSide, kSide, kStride, &options) != QXA_OK ||
            !pixel_is(rgba, 2, 2, 200, 100, 50, 255)) {
            work->same = 0;
        }
        if (qxa_fix_png(work->sprite, work->sprite_size, &out, &out_size, NULL) != QXA_OK ||
            out_size != work->fixed_size || memcmp(out, work->fixed, out_size) != 0) {
            work->same = 0;
        }
        qxa_free(out);
    }
    return NULL;
}

static void test_threads(const char* sprite_path, const char* fixed_path) {
    struct thread_work work[kThreads];
    pthread_t threads[kThreads];
    size_t sprite_size = 0, fixed_size = 0;
    unsigned char* sprite = read_file(sprite_path, &sprite_size);
    unsigned char* fixed = read_file(fixed_path, &fixed_size);
    int i, started = 0, same = 1;
    if (sprite && fixed) {
        for (i = 0; i < kThreads; ++i) {
            work[i].sprite = sprite;
            work[i].sprite_size = sprite_size;
            work[i].fixed = fixed;
            work[i].fixed_size = fixed_size;
            work[i].same = 0;
            if (pthread_create(&threads[i], NULL, fix_in_thread, &work[i]) == 0) {
                ++started;
            }
        }
        for (i = 0; i < started; ++i) {
            pthread_join(threads[i], NULL);
            same = same && work[i].same;
        }
    }
    /* When a file cannot be read, started stays 0 and the check fails, rather than passing with
       nothing run. */
    check(started == kThreads && same, "threads at once get the same results");
    /* The threads read these buffers, so they can be freed only after the joins. */
    free(sprite);
    free(fixed);
}

int main(int argc, char** argv) {
    char version[32];
    if (argc != 4) {
        fprintf(stderr, "usage: %s SPRITE FIXED NO_ALPHA\n", argv[0]);
        return 2;
    }
    sprintf(version, "%d.%d.%d", QXA_VERSION_MAJOR, QXA_VERSION_MINOR, QXA_VERSION_PATCH);
    /* The macros come from the header this program was compiled with, the string from the library
       it runs with, so a mismatched pair shows here. */
    check(strcmp(qxa_version(), version) == 0, "the version matches the header");
    test_rgba8();
    test_rgba16();
    test_errors();
    test_png(argv[1], argv[2], argv[3]);
    test_threads(argv[1], argv[2]);
    printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
