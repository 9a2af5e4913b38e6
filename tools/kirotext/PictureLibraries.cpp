// The picture libraries (Cairo, libwebp, giflib), loaded when the command
// first draws or encodes a picture instead of when it starts: with the X11
// and xcb libraries Cairo brings, they are more than half of the shared
// libraries of the process, and loading and relocating them took as long as
// building a small movie. A movie written as .swf or Lottie never needs them.
//
// Each function the library's renderer calls is defined here under its own
// name and with the signature of its header (the compiler holds one to the
// other); the first call loads the library by its SONAME and looks the
// function up. Only the command is built this way; the library itself links
// the picture libraries as any other. A function the renderer starts to use
// and this list lacks is linked from the library as before, which the
// command's tests notice (the library would be loaded at start again).
#include "kirotext/KiroRtl.h"

#include <cairo.h>
#include <dlfcn.h>
#include <gif_lib.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <string>

namespace {

using kirotext::Exception;

enum TLibrary { kCairo, kWebP, kWebPMux, kGif, kLibraries };

const char* const kSonames[kLibraries] = {KIROTEXT_CAIRO_SONAME, KIROTEXT_WEBP_SONAME,
                                          KIROTEXT_WEBPMUX_SONAME, KIROTEXT_GIF_SONAME};

struct TLoaded {
    void* Handle;
    std::string Error; // dlerror's when Handle is null
};

// The library loaded once for the process, when first asked for, and kept.
template <TLibrary Library> const TLoaded& Load() {
    static const TLoaded Loaded = [] {
        void* Handle = dlopen(kSonames[Library], RTLD_LAZY | RTLD_LOCAL);
        const char* Error = Handle ? nullptr : dlerror();
        return TLoaded{Handle, Error ? Error : ""};
    }();
    return Loaded;
}

template <typename TFunction, TLibrary Library> TFunction* Resolve(const char* Name) {
    const TLoaded& Lib = Load<Library>();
    if (!Lib.Handle)
        throw Exception(std::string("cannot load ") + kSonames[Library] +
                        ", which pictures need: " + Lib.Error);
    void* Symbol = dlsym(Lib.Handle, Name);
    if (!Symbol)
        throw Exception(std::string("the picture library ") + kSonames[Library] + " has no " +
                        Name);
    return reinterpret_cast<TFunction*>(Symbol);
}

} // namespace

// The function Name of Library with its header's return type R, parameters P
// and the arguments A that pass them on.
#define KIROTEXT_PICTURE_FUNCTION(Library, R, Name, P, A)                                          \
    extern "C" R Name P {                                                                          \
        static const auto Real = Resolve<decltype(Name), Library>(#Name);                          \
        return Real A;                                                                             \
    }

// clang-format off
KIROTEXT_PICTURE_FUNCTION(kCairo, void, cairo_close_path, (cairo_t* a), (a))
KIROTEXT_PICTURE_FUNCTION(kCairo, cairo_t*, cairo_create, (cairo_surface_t* a), (a))
KIROTEXT_PICTURE_FUNCTION(kCairo, void, cairo_curve_to, (cairo_t* a, double b, double c, double d, double e, double f, double g), (a, b, c, d, e, f, g))
KIROTEXT_PICTURE_FUNCTION(kCairo, void, cairo_destroy, (cairo_t* a), (a))
KIROTEXT_PICTURE_FUNCTION(kCairo, void, cairo_fill, (cairo_t* a), (a))
KIROTEXT_PICTURE_FUNCTION(kCairo, cairo_surface_t*, cairo_image_surface_create, (cairo_format_t a, int b, int c), (a, b, c))
KIROTEXT_PICTURE_FUNCTION(kCairo, unsigned char*, cairo_image_surface_get_data, (cairo_surface_t* a), (a))
KIROTEXT_PICTURE_FUNCTION(kCairo, int, cairo_image_surface_get_stride, (cairo_surface_t* a), (a))
KIROTEXT_PICTURE_FUNCTION(kCairo, void, cairo_line_to, (cairo_t* a, double b, double c), (a, b, c))
KIROTEXT_PICTURE_FUNCTION(kCairo, void, cairo_mask_surface, (cairo_t* a, cairo_surface_t* b, double c, double d), (a, b, c, d))
KIROTEXT_PICTURE_FUNCTION(kCairo, void, cairo_move_to, (cairo_t* a, double b, double c), (a, b, c))
KIROTEXT_PICTURE_FUNCTION(kCairo, void, cairo_new_path, (cairo_t* a), (a))
KIROTEXT_PICTURE_FUNCTION(kCairo, void, cairo_paint, (cairo_t* a), (a))
KIROTEXT_PICTURE_FUNCTION(kCairo, void, cairo_pattern_destroy, (cairo_pattern_t* a), (a))
KIROTEXT_PICTURE_FUNCTION(kCairo, cairo_pattern_t*, cairo_pop_group, (cairo_t* a), (a))
KIROTEXT_PICTURE_FUNCTION(kCairo, void, cairo_pop_group_to_source, (cairo_t* a), (a))
KIROTEXT_PICTURE_FUNCTION(kCairo, void, cairo_push_group, (cairo_t* a), (a))
KIROTEXT_PICTURE_FUNCTION(kCairo, void, cairo_push_group_with_content, (cairo_t* a, cairo_content_t b), (a, b))
KIROTEXT_PICTURE_FUNCTION(kCairo, void, cairo_rectangle, (cairo_t* a, double b, double c, double d, double e), (a, b, c, d, e))
KIROTEXT_PICTURE_FUNCTION(kCairo, void, cairo_restore, (cairo_t* a), (a))
KIROTEXT_PICTURE_FUNCTION(kCairo, void, cairo_save, (cairo_t* a), (a))
KIROTEXT_PICTURE_FUNCTION(kCairo, void, cairo_set_antialias, (cairo_t* a, cairo_antialias_t b), (a, b))
KIROTEXT_PICTURE_FUNCTION(kCairo, void, cairo_set_fill_rule, (cairo_t* a, cairo_fill_rule_t b), (a, b))
KIROTEXT_PICTURE_FUNCTION(kCairo, void, cairo_set_operator, (cairo_t* a, cairo_operator_t b), (a, b))
KIROTEXT_PICTURE_FUNCTION(kCairo, void, cairo_set_source, (cairo_t* a, cairo_pattern_t* b), (a, b))
KIROTEXT_PICTURE_FUNCTION(kCairo, void, cairo_set_source_rgb, (cairo_t* a, double b, double c, double d), (a, b, c, d))
KIROTEXT_PICTURE_FUNCTION(kCairo, void, cairo_set_source_rgba, (cairo_t* a, double b, double c, double d, double e), (a, b, c, d, e))
KIROTEXT_PICTURE_FUNCTION(kCairo, void, cairo_set_source_surface, (cairo_t* a, cairo_surface_t* b, double c, double d), (a, b, c, d))
KIROTEXT_PICTURE_FUNCTION(kCairo, cairo_status_t, cairo_status, (cairo_t* a), (a))
KIROTEXT_PICTURE_FUNCTION(kCairo, const char*, cairo_status_to_string, (cairo_status_t a), (a))
KIROTEXT_PICTURE_FUNCTION(kCairo, void, cairo_surface_destroy, (cairo_surface_t* a), (a))
KIROTEXT_PICTURE_FUNCTION(kCairo, void, cairo_surface_flush, (cairo_surface_t* a), (a))
KIROTEXT_PICTURE_FUNCTION(kCairo, void, cairo_surface_mark_dirty, (cairo_surface_t* a), (a))
KIROTEXT_PICTURE_FUNCTION(kCairo, cairo_status_t, cairo_surface_status, (cairo_surface_t* a), (a))

KIROTEXT_PICTURE_FUNCTION(kWebP, int, WebPConfigInitInternal, (WebPConfig* a, WebPPreset b, float c, int d), (a, b, c, d))
KIROTEXT_PICTURE_FUNCTION(kWebP, int, WebPValidateConfig, (const WebPConfig* a), (a))
KIROTEXT_PICTURE_FUNCTION(kWebP, int, WebPPictureInitInternal, (WebPPicture* a, int b), (a, b))
KIROTEXT_PICTURE_FUNCTION(kWebP, int, WebPPictureImportRGBA, (WebPPicture* a, const uint8_t* b, int c), (a, b, c))
KIROTEXT_PICTURE_FUNCTION(kWebP, void, WebPPictureFree, (WebPPicture* a), (a))
KIROTEXT_PICTURE_FUNCTION(kWebP, void, WebPFree, (void* a), (a))
KIROTEXT_PICTURE_FUNCTION(kWebPMux, int, WebPAnimEncoderOptionsInitInternal, (WebPAnimEncoderOptions* a, int b), (a, b))
KIROTEXT_PICTURE_FUNCTION(kWebPMux, WebPAnimEncoder*, WebPAnimEncoderNewInternal, (int a, int b, const WebPAnimEncoderOptions* c, int d), (a, b, c, d))
KIROTEXT_PICTURE_FUNCTION(kWebPMux, int, WebPAnimEncoderAdd, (WebPAnimEncoder* a, WebPPicture* b, int c, const WebPConfig* d), (a, b, c, d))
KIROTEXT_PICTURE_FUNCTION(kWebPMux, int, WebPAnimEncoderAssemble, (WebPAnimEncoder* a, WebPData* b), (a, b))
KIROTEXT_PICTURE_FUNCTION(kWebPMux, const char*, WebPAnimEncoderGetError, (WebPAnimEncoder* a), (a))
KIROTEXT_PICTURE_FUNCTION(kWebPMux, void, WebPAnimEncoderDelete, (WebPAnimEncoder* a), (a))

KIROTEXT_PICTURE_FUNCTION(kGif, GifFileType*, EGifOpen, (void* a, OutputFunc b, int* c), (a, b, c))
KIROTEXT_PICTURE_FUNCTION(kGif, int, EGifCloseFile, (GifFileType* a, int* b), (a, b))
KIROTEXT_PICTURE_FUNCTION(kGif, void, EGifSetGifVersion, (GifFileType* a, const bool b), (a, b))
KIROTEXT_PICTURE_FUNCTION(kGif, int, EGifPutScreenDesc, (GifFileType* a, const int b, const int c, const int d, const int e, const ColorMapObject* f), (a, b, c, d, e, f))
KIROTEXT_PICTURE_FUNCTION(kGif, int, EGifPutImageDesc, (GifFileType* a, const int b, const int c, const int d, const int e, const bool f, const ColorMapObject* g), (a, b, c, d, e, f, g))
KIROTEXT_PICTURE_FUNCTION(kGif, int, EGifPutLine, (GifFileType* a, GifPixelType* b, int c), (a, b, c))
KIROTEXT_PICTURE_FUNCTION(kGif, int, EGifPutExtension, (GifFileType* a, const int b, const int c, const void* d), (a, b, c, d))
KIROTEXT_PICTURE_FUNCTION(kGif, int, EGifPutExtensionLeader, (GifFileType* a, const int b), (a, b))
KIROTEXT_PICTURE_FUNCTION(kGif, int, EGifPutExtensionBlock, (GifFileType* a, const int b, const void* c), (a, b, c))
KIROTEXT_PICTURE_FUNCTION(kGif, int, EGifPutExtensionTrailer, (GifFileType* a), (a))
KIROTEXT_PICTURE_FUNCTION(kGif, size_t, EGifGCBToExtension, (const GraphicsControlBlock* a, GifByteType* b), (a, b))
KIROTEXT_PICTURE_FUNCTION(kGif, ColorMapObject*, GifMakeMapObject, (int a, const GifColorType* b), (a, b))
KIROTEXT_PICTURE_FUNCTION(kGif, void, GifFreeMapObject, (ColorMapObject* a), (a))
KIROTEXT_PICTURE_FUNCTION(kGif, const char*, GifErrorString, (int a), (a))
// clang-format on
