// The C interface over the C++ API. Every function catches whatever the C++
// side raises and turns it into a status and this thread's last error.
#include "kirotext/kirotext.h"

#include "kirotext/KiroSave.h"
#include "kirotext/KiroTextManager.h"
#include "kirotext/KiroTextSettings.h"
#include "kirotext/KiroTextStage.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#ifndef KIROTEXT_VERSION
// Used when the build passes no version; kt_version then returns this word.
#define KIROTEXT_VERSION "unknown"
#endif

using namespace kirotext;

// The movie and what the C side reads of it. kt_make builds into a new model
// and keeps it only when the whole effect was built, so a failure leaves the
// movie as it was.
struct kt_movie {
    // Set by kt_movie_new before the handle is given out, and replaced by kt_make only with
    // another built movie, so the functions below follow it without a null check.
    std::unique_ptr<TFlashMovie> Movie;
    // Turns true as the last step of kt_make. Until then TextSize means nothing, and
    // kt_movie_text_size refuses to read it.
    bool HasEffect = false;
    TGPSizeF TextSize;
};

namespace {

// The message of the last failing call, per thread. A fixed buffer: setting
// it allocates nothing and so cannot fail while an error is being reported.
thread_local char GLastError[1024] = "";

// Returns Status unchanged, so a handler can record the message and return in one statement.
// Message must not be null.
int Fail(int Status, const char* Message) noexcept {
    std::size_t Length = std::strlen(Message);
    if (Length >= sizeof GLastError) {
        // Message[Length] is the first byte left out. If a three-byte character starts at byte
        // 1022, byte 1023 is a continuation byte, so Length steps back to 1022 and the whole
        // character is dropped, not half of it.
        Length = sizeof GLastError - 1;
        // Cut before a UTF-8 continuation byte, so the message stays UTF-8.
        while (Length > 0 && (static_cast<unsigned char>(Message[Length]) & 0xC0) == 0x80)
            --Length;
    }
    std::memcpy(GLastError, Message, Length);
    GLastError[Length] = '\0';
    return Status;
}

// A bad argument found by this interface before the work.
struct TArgumentError {
    // Only the pointer is kept, so it must outlive the throw; the callers here pass string
    // literals.
    const char* Message;
};

// Runs Body (which returns a status) and turns anything it raises into one:
// OtherStatus for an error of no more particular kind.
template <class F> int Guarded(F&& Body, int OtherStatus = KT_ERROR_FAILED) noexcept {
    // Handlers are tried in the order written, so the particular kinds must stay above
    // std::exception: std::bad_alloc derives from it and would otherwise be reported with
    // OtherStatus. The function is noexcept, so an exception that got past these handlers would
    // end the process.
    try {
        return Body();
    } catch (const TArgumentError& E) {
        return Fail(KT_ERROR_ARGUMENT, E.Message);
    } catch (const ESaveTargetError& E) {
        return Fail(KT_ERROR_IO, E.what());
    } catch (const ELimitError& E) {
        return Fail(KT_ERROR_LIMIT, E.what());
    } catch (const std::bad_alloc&) {
        return Fail(KT_ERROR_MEMORY, "out of memory");
    } catch (const std::exception& E) {
        return Fail(OtherStatus, E.what());
    } catch (...) {
        return Fail(KT_ERROR_FAILED, "an unknown error");
    }
}

// Throws, so it may be called only inside a body run by Guarded; elsewhere the exception would
// cross into C code.
void Require(bool Condition, const char* Message) {
    if (!Condition)
        throw TArgumentError{Message};
}

// A time of the request: a finite number of seconds, or the default when negative.
double TimeOf(double Seconds, double Default, const char* Message) {
    // Checked before the sign: NaN < 0 is false, so NaN would pass as a time, and minus infinity
    // would be taken for a request for the default.
    Require(std::isfinite(Seconds), Message);
    return Seconds < 0 ? Default : Seconds;
}

// Swaps red and blue, since TColor keeps red in the lowest byte: 0xFF8000 becomes 0x0080FF. Bits
// above the lowest 24 are dropped.
TColor ColorOf(std::uint32_t RGB) {
    return static_cast<TColor>(((RGB >> 16) & 0xFF) | (RGB & 0xFF00) | ((RGB & 0xFF) << 16));
}

// A movie with the stage, rate, background and compression of Like, empty.
std::unique_ptr<TFlashMovie> EmptyLike(const TFlashMovie& Like) {
    auto Movie = std::make_unique<TFlashMovie>(Like.GetWidth(), Like.GetHeight(), Like.GetFPS(),
                                               Like.BackgroundColor());
    Movie->SetCompressed(Like.Compressed());
    return Movie;
}

// The catalogue names in UTF-8, by id, made once.
const std::vector<std::string>& EffectNames() {
    // A local static is initialised by one thread while others wait, and is tried again on the
    // next call if it throws. The strings are not changed afterwards, which is why kt_effect_name
    // can hand out pointers into them.
    static const std::vector<std::string> Names = [] {
        std::vector<std::string> List;
        for (std::int32_t I = 0; I < TKiroTextManager::EffectCount(); ++I) {
            // The list is indexed by id, not by catalogue position. An id that no entry uses would
            // leave an empty string, which kt_effect_name reports as invalid.
            const TTextEffectInfo Info = TKiroTextManager::Effects(I);
            if (Info.Id >= 0 && static_cast<std::size_t>(Info.Id) >= List.size())
                List.resize(static_cast<std::size_t>(Info.Id) + 1);
            if (Info.Id >= 0)
                List[static_cast<std::size_t>(Info.Id)] = WideToUtf8(Info.Name);
        }
        return List;
    }();
    return Names;
}

} // namespace

extern "C" {

kt_movie* kt_movie_new(int width, int height, double fps) {
    kt_movie* Result = nullptr;
    // The status is dropped because the caller gets a pointer: Result stays null unless the body
    // reaches its end, and the reason is in kt_last_error.
    Guarded([&] {
        Require(width >= 1 && width <= 65535 && height >= 1 && height <= 65535,
                "the stage needs a width and a height from 1 to 65535 pixels");
        auto Movie = std::make_unique<kt_movie>();
        Movie->Movie = std::make_unique<TFlashMovie>(width, height, fps);
        // Ownership passes to the caller only here, after both allocations; an exception before
        // this point frees what was made.
        Result = Movie.release();
        return KT_OK;
    });
    return Result;
}

void kt_movie_free(kt_movie* movie) { delete movie; }

int kt_movie_set_background(kt_movie* movie, uint32_t color) {
    return Guarded([&] {
        Require(movie != nullptr, "no movie");
        Require(color <= 0xFFFFFF, "the background needs a colour 0xRRGGBB");
        movie->Movie->SetBackgroundColor((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF);
        return KT_OK;
    });
}

// A null movie gives -1 without setting the last error.
int kt_movie_frame_count(const kt_movie* movie) {
    return movie ? movie->Movie->Root()->GetFrameCount() : -1;
}

int kt_movie_text_size(const kt_movie* movie, double* width, double* height) {
    return Guarded([&] {
        Require(movie != nullptr && width != nullptr && height != nullptr,
                "a movie and two places for the size are needed");
        Require(movie->HasEffect, "the movie holds no effect yet");
        *width = movie->TextSize.Width;
        *height = movie->TextSize.Height;
        return KT_OK;
    });
}

int kt_effect_count(void) {
    int Count = 0;
    Guarded([&] {
        Count = TKiroTextManager::EffectCount();
        return KT_OK;
    });
    return Count;
}

const char* kt_effect_name(int id) {
    const char* Name = nullptr;
    Guarded([&] {
        const std::vector<std::string>& Names = EffectNames();
        // This failure is recorded without a throw, so the body still returns KT_OK; nobody reads
        // that status, and the null Name tells the caller.
        if (id >= 0 && static_cast<std::size_t>(id) < Names.size() &&
            !Names[static_cast<std::size_t>(id)].empty())
            Name = Names[static_cast<std::size_t>(id)].c_str();
        else
            Fail(KT_ERROR_ARGUMENT, "invalid text effect id");
        return KT_OK;
    });
    return Name;
}

int kt_effect_id(const char* name) {
    int Id = -1;
    Guarded([&] {
        Require(name != nullptr, "no effect name");
        // FindEffect throws for an unknown name, which leaves Id at -1 and its message as the last
        // error.
        Id = TKiroTextManager::FindEffect(Utf8ToWide(name)).Id;
        return KT_OK;
    });
    return Id;
}

// A null request is ignored without setting the last error.
void kt_request_init(kt_request* request) {
    if (!request)
        return;
    request->text = nullptr;
    // Null stands for the default family, which kt_make fills in.
    request->font = nullptr;
    request->size = 36;
    request->bold = request->italic = request->underline = request->strikeout = 0;
    request->color = 0;
    // Any negative value would do: TimeOf replaces it with the effect's own default.
    request->in_time = request->hold_time = request->out_time = -1;
    request->before_time = request->after_time = 0;
    request->loop = 0;
    request->seed = -1;
}

int kt_make(kt_movie* movie, int effect_id, const kt_request* request) {
    return Guarded([&] {
        Require(movie != nullptr && request != nullptr, "a movie and a request are needed");
        Require(!movie->HasEffect, "the movie already holds an effect");
        Require(request->text != nullptr, "the request has no text");
        Require(request->size >= 1 && request->size <= 3276,
                "the font size needs a whole number from 1 to 3276");
        Require(request->color <= 0xFFFFFF, "the text colour needs 0xRRGGBB");
        TTextEffectInfo Info;
        // Caught here because Guarded would report a bad id as KT_ERROR_FAILED, not as a bad
        // argument.
        try {
            Info = TKiroTextManager::FindEffect(effect_id);
        } catch (const Exception&) {
            throw TArgumentError{"invalid text effect id"};
        }
        const TEffectTimes Defaults = DefaultTimes(Info);
        TTextEffectParam Param;
        Param.Text = Utf8ToWide(request->text);
        Param.Font.Name = Utf8ToWide(request->font ? request->font : "DejaVu Sans");
        Param.Font.Size = request->size;
        Param.Font.Color = ColorOf(request->color);
        Param.Font.Bold = request->bold != 0;
        Param.Font.Italic = request->italic != 0;
        Param.Font.Underline = request->underline != 0;
        Param.Font.StrikeOut = request->strikeout != 0;
        Param.InTime = TimeOf(request->in_time, Defaults.In, "in_time is not a finite number");
        Param.HoldTime =
            TimeOf(request->hold_time, Defaults.Hold, "hold_time is not a finite number");
        Param.OutTime = TimeOf(request->out_time, Defaults.Out, "out_time is not a finite number");
        Require(std::isfinite(request->before_time) && request->before_time >= 0 &&
                    std::isfinite(request->after_time) && request->after_time >= 0,
                "before_time and after_time need a finite number of seconds, 0 or more");

        // Built owns everything the effect adds, while Param.Movie only borrows it. If a later
        // step throws, Built is destroyed with its half-made content and the caller's movie has
        // not been touched.
        std::unique_ptr<TFlashMovie> Built = EmptyLike(*movie->Movie);
        Param.Movie = Built.get();
        TGPSizeF Size;
        // Must be a named object that lives until the effect is built, because the setting is read
        // when the effect starts. A negative seed also opens a scope, with no value, so the clock
        // is used even if the process-wide seed is fixed.
        const TScopedRandomSeed Seed(
            request->seed >= 0 ? std::optional<std::uint32_t>(request->seed) : std::nullopt);
        // The framed path depends only on the two times, so normal effects take it as well as snap
        // ones.
        TFlashSprite* Effect =
            request->before_time > 0 || request->after_time > 0
                ? TKiroTextManager::MakeSnapEffect(Info.Id, Param, request->before_time,
                                                   request->after_time, Size)
                : TKiroTextManager::MakeEffect(Info.Id, Param, Size);
        // Can still fail on the frame limit, so it runs before anything is stored in the caller's
        // movie.
        ShowEffectOnStage(*Built, Effect, request->loop != 0);
        // From here on nothing can fail. The empty movie from kt_movie_new is destroyed by this
        // assignment.
        movie->Movie = std::move(Built);
        movie->TextSize = Size;
        movie->HasEffect = true;
        return KT_OK;
    });
}

int kt_save(kt_movie* movie, const char* path, int compressed) {
    // Errors of no particular kind count as write failures here, hence KT_ERROR_IO in place of the
    // default KT_ERROR_FAILED.
    return Guarded(
        [&] {
            Require(movie != nullptr && path != nullptr, "a movie and a path are needed");
            movie->Movie->SetCompressed(compressed != 0);
            movie->Movie->SaveToFile(path);
            return KT_OK;
        },
        KT_ERROR_IO);
}

int kt_save_to_memory(kt_movie* movie, unsigned char** data, size_t* size, int compressed) {
    // Cleared before the checks, so a caller finds null and 0 after any failure, even when only
    // one of the two pointers was given.
    if (data)
        *data = nullptr;
    if (size)
        *size = 0;
    return Guarded([&] {
        Require(movie != nullptr && data != nullptr && size != nullptr,
                "a movie and two places for the bytes are needed");
        movie->Movie->SetCompressed(compressed != 0);
        std::ostringstream Out;
        movie->Movie->SaveToStream(Out);
        const std::string Bytes = std::move(Out).str();
        // Allocated with malloc because kt_free releases it with free. At least one byte is asked
        // for, as malloc(0) may return null and would look like memory running out.
        auto* Copy = static_cast<unsigned char*>(std::malloc(Bytes.size() ? Bytes.size() : 1));
        if (!Copy)
            throw std::bad_alloc();
        std::memcpy(Copy, Bytes.data(), Bytes.size());
        *data = Copy;
        *size = Bytes.size();
        return KT_OK;
    });
}

void kt_free(void* data) { std::free(data); }

// Points into the calling thread's own buffer. Successful calls do not clear it, so check the
// status first.
const char* kt_last_error(void) { return GLastError; }

const char* kt_version(void) { return KIROTEXT_VERSION; }

} // extern "C"
