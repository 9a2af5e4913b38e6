/* A C99 program on the C interface: makes a Fade, saves it to memory and to a
 * file in DIR (DIR/memory.swf, compressed; DIR/file.swf, uncompressed), and
 * checks the catalogue, the statuses of bad calls and that the last error is
 * kept per thread. Prints "ok" and exits 0 when every check held. */
#include <kirotext/kirotext.h>

#include <math.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Only main's thread calls check(), so a plain int needs no lock. fail_in_thread reports through
   its buffer instead. */
static int failures = 0;

/* A failed check is counted and the run goes on, so one run can report several failures. The text
   in brackets is whatever error this thread last kept, which may come from an earlier call than
   the one checked. */
static void check(int condition, const char* what) {
    if (!condition) {
        fprintf(stderr, "FAIL: %s (last error: %s)\n", what, kt_last_error());
        ++failures;
    }
}

/* Another thread's failure must not reach this thread's last error. */
static void* fail_in_thread(void* message) {
    kt_movie* movie = kt_movie_new(100, 100, 12);
    kt_request request;
    kt_request_init(&request);
    request.text = "x";
    /* The text is copied out here because the last error is kept per thread, and main could not
       read it after the join. At most 255 bytes go into main's zeroed 256-byte buffer, so the last
       byte still ends the string. With any other status the buffer stays empty and main's
       comparison fails. */
    if (kt_make(movie, 99, &request) == KT_ERROR_ARGUMENT)
        strncpy((char*)message, kt_last_error(), 255);
    kt_movie_free(movie);
    return NULL;
}

int main(int argc, char** argv) {
    char path[4096];
    kt_movie* movie;
    kt_request request;
    unsigned char* data = NULL;
    size_t size = 0;
    double width = 0, height = 0;
    FILE* out;
    pthread_t thread;
    char other[256] = "";

    if (argc != 2) {
        fprintf(stderr, "usage: capi_test DIR\n");
        return 2;
    }
    check(kt_effect_count() == 26, "26 effects");
    check(kt_effect_name(1) && strcmp(kt_effect_name(1), "Fade") == 0, "effect 1 is Fade");
    check(kt_effect_name(26) == NULL && kt_effect_name(-1) == NULL, "no name for unknown ids");
    check(kt_effect_id("snap_WINK") == 20 && kt_effect_id("Nope") == -1 && kt_effect_id(NULL) == -1,
          "ids by name in any letter case, -1 when unknown");

    movie = kt_movie_new(400, 300, 12);
    check(movie != NULL && kt_movie_frame_count(movie) == 0, "a new movie has no frames");
    kt_request_init(&request);
    check(request.size == 36 && request.in_time < 0 && request.seed < 0 && request.text == NULL,
          "the command's defaults");
    check(kt_make(movie, 1, &request) == KT_ERROR_ARGUMENT, "a request without text is refused");

    /* Failures leave the movie as it was: it takes an effect afterwards. */
    request.text = "Hello\nfrom C";
    request.hold_time = 6000; /* 72,000 frames */
    check(kt_make(movie, 1, &request) == KT_ERROR_LIMIT, "too many frames is a limit");
    check(strstr(kt_last_error(), "65535") != NULL, "the limit is named");
    /* Comparisons such as x < 0 or x > limit are false for NaN, so this value needs a refusal of
       its own. */
    request.hold_time = NAN;
    check(kt_make(movie, 1, &request) == KT_ERROR_ARGUMENT, "a time that is not a number");
    /* A negative time goes back in, so the id is all that is wrong in the next call. The Fade made
       later with this same request comes to 36 frames. */
    request.hold_time = -1;
    check(kt_make(movie, 26, &request) == KT_ERROR_ARGUMENT, "an unknown effect id");
    /* Read before the next check, whose kt_movie_text_size call must itself fail and could leave
       another message. */
    check(strcmp(kt_last_error(), "invalid text effect id") == 0, "the catalogue's message");
    check(kt_movie_frame_count(movie) == 0 && kt_movie_text_size(movie, &width, &height) != KT_OK,
          "failed calls added nothing to the movie");

    request.color = 0x3366CC;
    request.bold = 1;
    check(kt_make(movie, kt_effect_id("Fade"), &request) == KT_OK, "a Fade is made");
    check(kt_movie_frame_count(movie) == 36, "36 frames: 3 s at 12 fps");
    check(kt_movie_text_size(movie, &width, &height) == KT_OK && width > 50 && height > 50,
          "the text block of two lines");
    check(kt_make(movie, 1, &request) == KT_ERROR_ARGUMENT, "one effect per movie");
    check(kt_movie_frame_count(movie) == 36, "the refused second effect changed nothing");
    check(kt_movie_set_background(movie, 0xFFEEDD) == KT_OK, "a background");

    check(kt_save_to_memory(movie, &data, &size, 1) == KT_OK && data && size > 100,
          "saved to memory");
    snprintf(path, sizeof path, "%s/memory.swf", argv[1]);
    out = fopen(path, "wb");
    /* fclose belongs to the check because buffered bytes may fail to reach the disk only at
       closing. */
    check(out && fwrite(data, 1, size, out) == size && fclose(out) == 0, "memory copy written");
    /* An SWF file starts with CWS when its body is zlib-compressed and with FWS when it is not, so
       this shows that the last argument, 1, took effect. */
    check(memcmp(data, "CWS", 3) == 0, "compressed in memory");
    kt_free(data);
    snprintf(path, sizeof path, "%s/file.swf", argv[1]);
    check(kt_save(movie, path, 0) == KT_OK, "saved to a file");
    /* argv[1] is the directory that file.swf was just saved in, so it cannot be opened as a file
       for writing. */
    check(kt_save(movie, argv[1], 0) == KT_ERROR_IO, "a folder is no file to save to");
    /* data and size still hold the values of the buffer freed above, so this proves that a refused
       call resets both outputs. */
    check(kt_save_to_memory(NULL, &data, &size, 1) == KT_ERROR_ARGUMENT && data == NULL &&
              size == 0,
          "no movie, no bytes");
    kt_movie_free(movie);

    check(kt_movie_new(0, 300, 12) == NULL && kt_movie_new(400, 300, 0) == NULL,
          "no movie for a bad stage or frame rate");
    kt_movie_free(NULL);

    check(kt_make(NULL, 1, &request) == KT_ERROR_ARGUMENT, "no movie");
    {
        char mine[256];
        /* Copied before the thread starts, to have a text that later calls cannot change. strncpy
           writes no terminator when the source fills the count, hence the next line. */
        strncpy(mine, kt_last_error(), sizeof mine - 1);
        mine[sizeof mine - 1] = '\0';
        /* The join must come before other is read: it guarantees that the thread's writes are
           finished and visible here. */
        check(pthread_create(&thread, NULL, fail_in_thread, other) == 0 &&
                  pthread_join(thread, NULL) == 0,
              "a thread ran");
        check(strcmp(other, "invalid text effect id") == 0, "the thread saw its own error");
        check(strcmp(kt_last_error(), mine) == 0, "this thread's last error is its own");
    }
    if (failures)
        return 1;
    printf("ok\n");
    return 0;
}
