/* The C interface of kirotext: animated-text effects written as SWF movies,
 * for C programs and for any language with a C foreign-function interface.
 *
 *     kt_movie *movie = kt_movie_new(400, 300, 12);
 *     kt_request request;
 *     kt_request_init(&request);
 *     request.text = "Hello";
 *     if (!movie || kt_make(movie, kt_effect_id("Fade"), &request) != KT_OK ||
 *         kt_save(movie, "hello.swf", 1) != KT_OK)
 *         fprintf(stderr, "kirotext: %s\n", kt_last_error());
 *     kt_movie_free(movie);
 *
 * A movie holds one effect, placed at the centre of its stage, and has as many
 * frames as the effect: what 'kirotext make' writes. Text is UTF-8 (bytes that
 * are not UTF-8 become U+FFFD). Functions that can fail return KT_OK (0) on
 * success and one of the other KT_ status codes on failure; the reason is then
 * kt_last_error(). Nothing is printed, no C++ exception leaves a function of
 * this interface, and a failed call changes no movie and writes no file. Calls
 * on different movies may run in different threads at once; one movie is used
 * by one thread at a time.
 *
 * Valid C99 (and C++). Link with `pkg-config --libs kirotext`. */
#ifndef KIROTEXT_KIROTEXT_H
#define KIROTEXT_KIROTEXT_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#pragma GCC visibility push(default) /* the public API: exported from the shared library */
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes. */
enum {
    KT_OK = 0,
    /* A bad argument: a null pointer, an unknown effect id, a time that is not a
     * finite number, a size, stage or frame rate out of range, a movie that
     * already holds an effect. */
    KT_ERROR_ARGUMENT = 1,
    /* More than an SWF file holds: frames of a timeline, characters, a text too
     * large to save. */
    KT_ERROR_LIMIT = 2,
    /* The work failed: no font found or readable, a movie that cannot be encoded. */
    KT_ERROR_FAILED = 3,
    /* The file could not be written (its earlier content is kept), or the path
     * names something a save must not replace (a folder, a FIFO, a device). */
    KT_ERROR_IO = 4,
    /* Memory ran out. */
    KT_ERROR_MEMORY = 5
};

/* A movie under construction: a stage, a frame rate, a background and, after
 * kt_make, one effect. Made by kt_movie_new, released by kt_movie_free. */
typedef struct kt_movie kt_movie;

/* One effect request. Fill it with kt_request_init (the defaults of the
 * kirotext command), then set what differs. The strings are read during
 * kt_make only; the request keeps no pointer into the movie. */
typedef struct kt_request {
    const char* text; /* UTF-8; lines separated by LF, CR or CR LF (required) */
    const char* font; /* font family, UTF-8 (default "DejaVu Sans"); a family
                         that is not installed is replaced by the closest one */
    int size;         /* font size in points, 1 point = 1 pixel: 1 to 3276 (36) */
    int bold, italic, underline, strikeout; /* nonzero for on (0) */
    uint32_t color;                         /* text colour, 0xRRGGBB (0x000000) */
    /* Seconds. A negative in, hold or out time stands for the effect's default:
     * a normal effect splits its default time in three equal parts, a snap
     * effect takes it as in time and 0 for the others (all -1). */
    double in_time, hold_time, out_time;
    /* Seconds of the static text shown before and after the effect; when either
     * is above 0 the effect is framed by them (0, 0). */
    double before_time, after_time;
    int loop; /* nonzero: the movie loops; 0: it stops on its last frame (0) */
    int seed; /* 0 or more: the random seed of the effects that draw
                 random values (Quiver), so a run can be reproduced;
                 negative: seeded from the clock (-1) */
} kt_request;

/* A new empty movie with a stage of width x height pixels (1 to 65535 each)
 * and fps frames per second (above 0, below 256, kept in the 1/256 steps a file
 * holds), a white background. Returns NULL on failure (see kt_last_error). */
kt_movie* kt_movie_new(int width, int height, double fps);

/* Releases the movie and everything in it. NULL is allowed. */
void kt_movie_free(kt_movie* movie);

/* Sets the stage colour, 0xRRGGBB. Returns a status. */
int kt_movie_set_background(kt_movie* movie, uint32_t color);

/* The number of frames of the movie: 0 before kt_make; -1 for NULL. */
int kt_movie_frame_count(const kt_movie* movie);

/* The size of the text block of the movie's effect in pixels, as kt_make
 * measured it. Returns a status (KT_ERROR_ARGUMENT before kt_make). */
int kt_movie_text_size(const kt_movie* movie, double* width, double* height);

/* The number of effects in the catalogue (26). Their ids are 0 to count - 1. */
int kt_effect_count(void);

/* The catalogue name of effect id ("Fade" for 1), UTF-8, or NULL for an id no
 * effect has. The string lives as long as the process. */
const char* kt_effect_name(int id);

/* The id of the effect with this catalogue name, in any letter case, or -1
 * when no effect has it (or name is NULL). */
int kt_effect_id(const char* name);

/* Fills the request with the defaults listed in kt_request, text NULL. */
void kt_request_init(kt_request* request);

/* Builds effect effect_id for the request into the movie, placed at the
 * centre of the stage; the movie gets as many frames as the effect (at least
 * one) and, unless request->loop, stops on its last frame with every clip in
 * it. One effect per movie: a movie that holds one is refused. Returns a
 * status; on failure the movie is as it was. */
int kt_make(kt_movie* movie, int effect_id, const kt_request* request);

/* Saves the movie as an .swf file at path (UTF-8), zlib-compressed (CWS) when
 * compressed is nonzero, else uncompressed (FWS). The file is written beside
 * path and renamed over it, so a failure keeps an earlier file as it was; a
 * symbolic link is written through; an existing file keeps its modes.
 * Returns a status. */
int kt_save(kt_movie* movie, const char* path, int compressed);

/* Writes the movie as an .swf file into memory, compressed as kt_save. On
 * success *data holds *size bytes, to be released with kt_free; on failure
 * *data is NULL and *size 0. Returns a status. */
int kt_save_to_memory(kt_movie* movie, unsigned char** data, size_t* size, int compressed);

/* Releases memory this interface handed out (kt_save_to_memory). NULL is
 * allowed. */
void kt_free(void* data);

/* The message of the last call of this thread that failed, UTF-8; "" when
 * none has. Valid until the next failing call of the same thread. */
const char* kt_last_error(void);

/* The library's version, "MAJOR.MINOR.PATCH". */
const char* kt_version(void);

#ifdef __cplusplus
}
#endif

#if defined(__GNUC__)
#pragma GCC visibility pop
#endif

#endif /* KIROTEXT_KIROTEXT_H */
