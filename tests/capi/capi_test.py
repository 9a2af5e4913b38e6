"""The C interface through ctypes alone: makes a Fade, saves it to memory and
to a file in DIR (DIR/memory.swf compressed, DIR/file.swf uncompressed) and
checks the statuses of bad calls. Usage: capi_test.py LIBRARY DIR"""
import ctypes
import math
import os
import sys

KT_OK, KT_ERROR_ARGUMENT, KT_ERROR_LIMIT = 0, 1, 2


class Request(ctypes.Structure):
    _fields_ = [
        ("text", ctypes.c_char_p),
        ("font", ctypes.c_char_p),
        ("size", ctypes.c_int),
        ("bold", ctypes.c_int),
        ("italic", ctypes.c_int),
        ("underline", ctypes.c_int),
        ("strikeout", ctypes.c_int),
        ("color", ctypes.c_uint32),
        ("in_time", ctypes.c_double),
        ("hold_time", ctypes.c_double),
        ("out_time", ctypes.c_double),
        ("before_time", ctypes.c_double),
        ("after_time", ctypes.c_double),
        ("loop", ctypes.c_int),
        ("seed", ctypes.c_int),
    ]


def load(path):
    kt = ctypes.CDLL(path)
    movie = ctypes.c_void_p
    signatures = {
        "kt_movie_new": (movie, [ctypes.c_int, ctypes.c_int, ctypes.c_double]),
        "kt_movie_free": (None, [movie]),
        "kt_movie_frame_count": (ctypes.c_int, [movie]),
        "kt_effect_count": (ctypes.c_int, []),
        "kt_effect_name": (ctypes.c_char_p, [ctypes.c_int]),
        "kt_effect_id": (ctypes.c_int, [ctypes.c_char_p]),
        "kt_request_init": (None, [ctypes.POINTER(Request)]),
        "kt_make": (ctypes.c_int, [movie, ctypes.c_int, ctypes.POINTER(Request)]),
        "kt_save": (ctypes.c_int, [movie, ctypes.c_char_p, ctypes.c_int]),
        "kt_save_to_memory": (ctypes.c_int, [movie, ctypes.POINTER(ctypes.POINTER(ctypes.c_ubyte)),
                                             ctypes.POINTER(ctypes.c_size_t), ctypes.c_int]),
        "kt_free": (None, [ctypes.c_void_p]),
        "kt_last_error": (ctypes.c_char_p, []),
    }
    for name, (result, arguments) in signatures.items():
        function = getattr(kt, name)
        function.restype, function.argtypes = result, arguments
    return kt


def main():
    kt, folder = load(sys.argv[1]), sys.argv[2]
    failures = []

    def check(condition, what):
        if not condition:
            failures.append(f"{what} (last error: {kt.kt_last_error().decode()})")

    check(kt.kt_effect_count() == 26, "26 effects")
    check(kt.kt_effect_name(1) == b"Fade" and kt.kt_effect_name(99) is None, "names by id")
    fade = kt.kt_effect_id(b"fade")
    check(fade == 1 and kt.kt_effect_id(b"Nope") == -1, "ids by name")

    movie = kt.kt_movie_new(400, 300, 12)
    check(movie, "a movie")
    request = Request()
    kt.kt_request_init(ctypes.byref(request))
    check(request.size == 36 and request.in_time < 0, "the command's defaults")
    request.text = "Grüße aus Python".encode()
    request.out_time = math.inf
    check(kt.kt_make(movie, fade, ctypes.byref(request)) == KT_ERROR_ARGUMENT, "an infinite time")
    request.out_time = -1
    request.before_time = 6000
    check(kt.kt_make(movie, fade, ctypes.byref(request)) == KT_ERROR_LIMIT, "too many frames")
    request.before_time = 0
    check(kt.kt_make(movie, fade, ctypes.byref(request)) == KT_OK, "a Fade is made")
    check(kt.kt_movie_frame_count(movie) == 36, "36 frames")

    data, size = ctypes.POINTER(ctypes.c_ubyte)(), ctypes.c_size_t()
    check(kt.kt_save_to_memory(movie, ctypes.byref(data), ctypes.byref(size), 1) == KT_OK,
          "saved to memory")
    with open(os.path.join(folder, "memory.swf"), "wb") as out:
        out.write(ctypes.string_at(data, size.value))
    kt.kt_free(data)
    check(kt.kt_save(movie, os.path.join(folder, "file.swf").encode(), 0) == KT_OK, "saved to a file")
    kt.kt_movie_free(movie)

    if failures:
        print("\n".join("FAIL: " + f for f in failures))
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
