// kirotext batch FILE: one 'make' request per line, as a JSON object whose
// keys are make's long option names, run on all cores; one JSON line per
// request on standard output, in input order.
#include "Command.h"
#include "Json.h"
#include "MakeCommand.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kirotext {

namespace {

const char* const kBatchUsage = "FILE [-j N]";
const char* const kBatchAbout =
    R"(Builds many effects at once. FILE ('-' for standard input) holds one request
per line: a JSON object whose keys are the long option names of 'kirotext make',
such as {"effect": "Fade", "text": "Hello", "output": "hello.swf", "size": 48}.
"effect", "text" and "output" are required; the others have make's defaults
and checks ("bold": true for a flag; "stage": "640x480"; "color": "FF0000").
Blank lines are skipped. Requests run on all cores, each in a movie of its own,
and each output is saved atomically. Standard output gets one JSON line per
request, in input order: {"line": N, "ok": true, ...the make summary...} or
{"line": N, "ok": false, "error": "..."}. A failing request does not stop the
others. Exit status: 0 when every request succeeded, 1 when some failed, 2 when
the batch cannot be used (a file that cannot be read, a line that is not a JSON
object), before any work starts. A progress bar is drawn on standard error when
it is a terminal.)";

// One request of the batch: its line and its object.
struct TBatchLine {
    // Counted from 1 with blank lines included, so it matches the line number an editor shows for
    // FILE.
    std::size_t Line;
    TJson Request;
};

// Returns the whole input before any of it is parsed. A failure to open or read becomes a
// UsageError, which ends the batch before any request has run.
std::string ReadAll(const std::string& Path) {
    if (Path == "-")
        return std::string(std::istreambuf_iterator<char>(std::cin),
                           std::istreambuf_iterator<char>());
    std::FILE* F = std::fopen(Path.c_str(), "rb");
    if (!F)
        throw UsageError{"cannot read '" + Path + "': " + std::strerror(errno)};
    std::string Data;
    char Buffer[65536];
    std::size_t N;
    while ((N = std::fread(Buffer, 1, sizeof Buffer, F)) > 0)
        Data.append(Buffer, N);
    // fread returns 0 both at the end of the file and on an error, so ferror has to tell them
    // apart. errno is copied before fclose, which may change it.
    const bool Failed = std::ferror(F);
    const int Error = errno;
    std::fclose(F);
    if (Failed)
        throw UsageError{"cannot read '" + Path + "': " + std::strerror(Error)};
    return Data;
}

// Every line that is not blank, as a JSON object; raises UsageError naming the
// first line that is not one.
std::vector<TBatchLine> ReadRequests(const std::string& Data) {
    std::vector<TBatchLine> Lines;
    std::istringstream In(Data);
    std::string Text;
    // The counter also advances on the continue below, so skipped blank lines still count.
    for (std::size_t Line = 1; std::getline(In, Text); ++Line) {
        // With "\r" in the set, an empty line of a file with CRLF line ends is blank too.
        if (Text.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        TJson Request;
        try {
            Request = TJson::parse(Text);
        } catch (const TJson::exception& E) {
            // "[json.exception.parse_error.101] parse error at line 1, column 5: ..."
            const std::string Why = E.what();
            const std::size_t At = Why.find("column ");
            throw UsageError{"line " + std::to_string(Line) + " is not a JSON object: " +
                             (At == std::string::npos ? Why : Why.substr(At))};
        }
        if (!Request.is_object())
            throw UsageError{"line " + std::to_string(Line) + " is not a JSON object"};
        Lines.push_back({Line, std::move(Request)});
    }
    return Lines;
}

// A JSON number as make reads it from the command line: an integer as its
// digits, any other number with every digit it has.
std::string NumberText(const TJson& Value) {
    // This test must come first, because is_number_integer() is also true for unsigned values. A
    // number such as 18446744073709551615 would not fit the std::int64_t of the second branch.
    if (Value.is_number_unsigned())
        return std::to_string(Value.get<std::uint64_t>());
    if (Value.is_number_integer())
        return std::to_string(Value.get<std::int64_t>());
    return Value.dump();
}

// The request a JSON object asks for, read and checked by make's own options.
TMakeRequest RequestOf(const TJson& Object) {
    // Each key is looked up among make's options, its JSON type is checked, and its value is
    // turned into the text that the option's Set takes. A UsageError raised here is caught in
    // RunRequest, so it fails this request alone.
    TMakeRequest Request;
    for (const auto& [Key, Value] : Object.items()) {
        const auto Options = MakeOptions();
        const auto Option = std::find_if(Options.begin(), Options.end(),
                                         [&](const TMakeOption& O) { return Key == O.Name; });
        if (Option == Options.end())
            throw UsageError{"unknown key '" + Key + "' (see 'kirotext make --help')"};
        std::string Text;
        switch (Option->Json) {
        case TJsonValue::Boolean:
            if (!Value.is_boolean())
                throw UsageError{Key + " needs true or false"};
            // A false flag is the same as one left out: the continue goes on to the next key of
            // the object, and Set is not called.
            if (!Value.get<bool>())
                continue;
            Text = "true";
            break;
        case TJsonValue::String:
            if (!Value.is_string())
                throw UsageError{Key + " needs a string"};
            Text = Value.get<std::string>();
            break;
        case TJsonValue::Number:
            if (!Value.is_number())
                throw UsageError{Key + " needs a number"};
            Text = NumberText(Value);
            break;
        case TJsonValue::StringOrNumber:
            if (!Value.is_string() && !Value.is_number())
                throw UsageError{Key + " needs a name or an id"};
            Text = Value.is_string() ? Value.get<std::string>() : NumberText(Value);
            break;
        }
        Option->Set(Request, Key, Text);
    }
    std::string Missing;
    // All missing keys are gathered before the error is raised, so one message names them
    // together. For an object with only "text" it reads: the request has no 'effect', 'output'.
    // This tests presence alone, so an empty string passes here.
    for (const char* Key : {"effect", "text", "output"})
        if (!Object.contains(Key))
            Missing += (Missing.empty() ? "'" : ", '") + std::string(Key) + "'";
    if (!Missing.empty())
        throw UsageError{"the request has no " + Missing};
    return Request;
}

// Runs one request; the line it prints.
TJson RunRequest(const TBatchLine& Line, const std::optional<std::size_t>& SameOutputAs) {
    // Whatever the build throws ends up in the result as "ok": false with an "error". The
    // catch-all matters because this runs on a worker thread, where an exception that escapes
    // would terminate the whole program.
    TJson Result;
    Result["line"] = Line.Line;
    try {
        TMakeRequest Request = RequestOf(Line.Request);
        Request.Pictures.ShowProgress = false; // the batch shows its own
        // This comes after RequestOf, so a mistake in the request's own keys is reported first.
        // The earlier request's outcome plays no part: this one fails even if that one failed as
        // well.
        if (SameOutputAs)
            throw UsageError{"line " + std::to_string(*SameOutputAs) + " writes the same output '" +
                             Request.Output + "'"};
        if (Request.Output == "-")
            throw UsageError{"output '-' cannot be used in a batch: standard output holds the "
                             "results"};
        // Done before BuildMovie, so that an exception from this check saves the time of building
        // the movie.
        CheckOutput(Request);
        const TMadeMovie Made = BuildMovie(Request, "");
        const std::uintmax_t Bytes = SaveOutput(*Made.Movie, Request);
        // Reached after SaveOutput has returned. Should one of the steps below still throw, the
        // catch block replaces this value with false.
        Result["ok"] = true;
        Result.update(MakeSummary(Made, Bytes, Request.Output));
        if (!Made.Warning.empty())
            Result["warning"] = Made.Warning;
    } catch (const UsageError& E) {
        Result["ok"] = false;
        Result["error"] = E.Message;
    } catch (const std::exception& E) {
        Result["ok"] = false;
        Result["error"] = E.what();
    } catch (...) {
        Result["ok"] = false;
        Result["error"] = "an unknown error";
    }
    return Result;
}

// For each request, the line of an earlier request with the same output,
// when there is one: the later request fails rather than race for the file.
std::vector<std::optional<std::size_t>> EarlierSameOutput(const std::vector<TBatchLine>& Lines) {
    std::vector<std::optional<std::size_t>> Earlier(Lines.size());
    std::map<std::string, std::size_t> FirstLine;
    for (std::size_t I = 0; I < Lines.size(); ++I) {
        const auto Output = Lines[I].Request.find("output");
        // A request without a usable output is left for RunRequest to deal with. Calling
        // get<std::string>() on another type would throw here, outside any request, and stop the
        // whole batch.
        if (Output == Lines[I].Request.end() || !Output->is_string())
            continue;
        // emplace does not replace an existing entry, so the map keeps the first line for each
        // output.
        const auto [It, New] = FirstLine.emplace(Output->get<std::string>(), Lines[I].Line);
        if (!New)
            Earlier[I] = It->second;
    }
    return Earlier;
}

// "[#####.....] 120/1000  85.3/s  0:10 left" on a terminal, redrawn in place.
class TProgressBar {
public:
    // When standard error is not a terminal, FOn is false and Show returns at once, so logs and
    // pipes get no escape codes.
    explicit TProgressBar(std::size_t Total)
        : FTotal(Total), FOn(isatty(STDERR_FILENO) == 1), FStart(Clock::now()) {}

    void Show(std::size_t Done, bool Final = false) {
        if (!FOn)
            return;
        const auto Now = Clock::now();
        // Limits redrawing to about ten times a second however often Show is called. The final
        // call is exempt, so the bar does not stop short of its last state.
        if (!Final && Now - FLastDrawn < std::chrono::milliseconds(100))
            return;
        FLastDrawn = Now;
        const double Seconds = std::chrono::duration<double>(Now - FStart).count();
        const double Rate = Seconds > 0 ? Done / Seconds : 0;
        constexpr std::size_t Width = 30;
        // 120 of 1000 fills 120 * 30 / 1000 = 3 cells, rounded down. A total of zero counts as
        // full, which also avoids dividing by zero.
        const std::size_t Filled = FTotal ? Done * Width / FTotal : Width;
        char Left[32] = "";
        if (Rate > 0 && Done < FTotal) {
            // Rounds to the nearest second: with 880 requests left at 85.3 a second, 10.3 + 0.5 is
            // cut to 10 and shown as "0:10 left"; 125 seconds would show as "2:05 left". The test
            // above keeps a zero rate out of the division.
            const auto Rest = static_cast<long>((FTotal - Done) / Rate + 0.5);
            std::snprintf(Left, sizeof Left, "  %ld:%02ld left", Rest / 60, Rest % 60);
        }
        // "\r" returns to the start of the line, and "\033[K" erases what a longer earlier drawing
        // left to the right.
        std::fprintf(stderr, "\r[%s%s] %zu/%zu  %.1f/s%s\033[K", std::string(Filled, '#').c_str(),
                     std::string(Width - Filled, '.').c_str(), Done, FTotal, Rate, Left);
        if (Final)
            std::fputc('\n', stderr);
        std::fflush(stderr);
    }

private:
    using Clock = std::chrono::steady_clock;
    std::size_t FTotal;
    bool FOn;
    Clock::time_point FStart, FLastDrawn{};
};

// Runs every request on Jobs threads and prints the results in input order as
// they come; returns the number of requests that failed.
std::size_t RunAll(const std::vector<TBatchLine>& Lines, unsigned Jobs) {
    // Workers take the requests in order but finish them in any order, each storing its line in
    // Results at the request's own index. This thread prints the slots from first to last. Lock
    // guards Results, Failed and Done; Lines and SameOutput are only read while the workers run,
    // so they need no lock.
    const auto SameOutput = EarlierSameOutput(Lines);
    std::vector<std::optional<std::string>> Results(Lines.size());
    std::atomic<std::size_t> Next{0};
    std::mutex Lock;
    std::condition_variable Finished;
    std::size_t Failed = 0, Done = 0;

    auto Work = [&] {
        // fetch_add hands each index to exactly one worker. A worker that gets an index past the
        // end has nothing left to take and returns.
        for (std::size_t I; (I = Next.fetch_add(1)) < Lines.size();) {
            // Building the movie and formatting the result happen before the lock is taken; under
            // the lock the requests would run one at a time.
            const TJson Result = RunRequest(Lines[I], SameOutput[I]);
            std::string Text = DumpJson(Result);
            const std::lock_guard<std::mutex> Guard(Lock);
            if (!Result["ok"].get<bool>())
                ++Failed;
            ++Done;
            Results[I] = std::move(Text);
            Finished.notify_one();
        }
    };
    std::vector<std::thread> Workers;
    // No more threads than requests: 3 requests with -j 8 start 3 threads. An empty batch starts
    // one thread, which ends at once.
    Jobs =
        static_cast<unsigned>(std::min<std::size_t>(Jobs, std::max<std::size_t>(1, Lines.size())));
    for (unsigned J = 0; J < Jobs; ++J)
        Workers.emplace_back(Work);

    // The bar counts every request done, also while an earlier one still runs
    // and holds back the printing.
    TProgressBar Progress(Lines.size());
    // With no requests the loop below does not run, so this call is already the final one.
    Progress.Show(0, Lines.empty());
    std::size_t Printed = 0;
    while (Printed < Lines.size()) {
        std::optional<std::string> Text;
        std::size_t DoneNow;
        {
            std::unique_lock<std::mutex> Guard(Lock);
            // The predicate is tested before waiting, so a result stored earlier, out of order, is
            // found without a new notification. The timeout lets the bar move on while a slow
            // request holds back the printing; Text is then empty and nothing is printed in this
            // round.
            Finished.wait_for(Guard, std::chrono::milliseconds(100),
                              [&] { return Results[Printed].has_value(); });
            // Taking the text out under the lock and printing it after the lock is released keeps
            // slow output from stalling the workers. It also frees the slot's text once it is
            // printed.
            Text.swap(Results[Printed]);
            DoneNow = Done;
        }
        if (Text) {
            std::cout << *Text << "\n";
            ++Printed;
        }
        Progress.Show(DoneNow, Printed == Lines.size());
    }
    std::cout.flush();
    // The threads use this function's locals by reference, so they must end before it returns.
    // After the joins Failed can be read without the lock.
    for (std::thread& T : Workers)
        T.join();
    return Failed;
}

} // namespace

void AddBatchCommand(CLI::App& Main, int& Status) {
    CLI::App* Command = NewCommand(Main, "batch", "build many effects, one JSON request a line",
                                   kBatchUsage, kBatchAbout);
    // Path and Jobs are shared pointers because parsing happens after this function has returned.
    // The callback holds a copy of each, which keeps the variable that the "file" option writes to
    // alive.
    auto Path = std::make_shared<std::string>();
    // hardware_concurrency() may return 0 when the number of cores is unknown; one thread is used
    // then.
    auto Jobs = std::make_shared<unsigned>(std::max(1u, std::thread::hardware_concurrency()));
    Command->add_option("file", *Path)->group("")->type_name("");
    Command
        ->add_option_function<std::string>(
            "-j,--jobs",
            [Jobs](const std::string& V) {
                char* End = nullptr;
                const long N = std::strtol(V.c_str(), &End, 10);
                // *End must be the terminator, which refuses "4x". A number too large for long
                // comes back from strtol as LONG_MAX and fails the upper bound.
                if (V.empty() || *End != '\0' || N < 1 || N > 1024)
                    throw UsageError{"-j needs a whole number from 1 to 1024, not '" + V + "'"};
                *Jobs = static_cast<unsigned>(N);
            },
            "run N requests at once (default: one per core)")
        ->type_name("N");
    Command->callback([Command, Path, Jobs, &Status] {
        RefuseExtras(*Command);
        if (Command->count("file") == 0)
            throw UsageError{"'kirotext batch' needs a file of requests, or '-' for standard "
                             "input (see 'kirotext batch --help')"};
        // All lines are read and checked before RunAll starts, so a malformed last line stops the
        // batch while no output has been written yet.
        const std::vector<TBatchLine> Lines = ReadRequests(ReadAll(*Path));
        Status = RunAll(Lines, *Jobs) == 0 ? 0 : kExitFailure;
    });
}

} // namespace kirotext
