#include "kirotext/KiroSave.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <ostream>
#include <random>
#include <streambuf>
#include <sys/stat.h>
#include <unistd.h>

namespace kirotext {

namespace {

std::string Quoted(const std::string& Path) { return "\"" + Path + "\""; }

std::string Reason(int Error) { return std::strerror(Error); }

// ------------------------------------------------ temporary files in progress
//
// A fixed table a signal handler can walk without locks or allocation: a slot
// is claimed by its state going from free to filling, holds a NUL-terminated
// path, and is seen by the handler only while its state is ready.

constexpr int kSlots = 32;
enum : int { kFree = 0, kFilling = 1, kReady = 2 };

struct TPendingSlot {
    std::atomic<int> State{kFree};
    char Path[PATH_MAX];
};

TPendingSlot GPending[kSlots];

// The slot now holding Path, or -1 when every slot is taken (the save then
// goes on without removal on signals) or the path is too long to hold.
int RegisterPending(const std::string& Path) {
    if (Path.size() >= PATH_MAX)
        return -1;
    for (int I = 0; I < kSlots; ++I) {
        int Expected = kFree;
        if (GPending[I].State.compare_exchange_strong(Expected, kFilling)) {
            std::memcpy(GPending[I].Path, Path.c_str(), Path.size() + 1);
            GPending[I].State.store(kReady);
            return I;
        }
    }
    return -1;
}

void ReleasePending(int Slot) {
    if (Slot >= 0)
        GPending[Slot].State.store(kFree);
}

extern "C" void RemovePendingAndDie(int Signal) {
    for (TPendingSlot& Slot : GPending)
        if (Slot.State.load() == kReady)
            unlink(Slot.Path);
    // End as the signal ends a process, so the parent sees which one it was.
    // The signal is blocked while its handler runs: let it through once the
    // default action is back.
    std::signal(Signal, SIG_DFL);
    sigset_t Set;
    sigemptyset(&Set);
    sigaddset(&Set, Signal);
    raise(Signal);
    sigprocmask(SIG_UNBLOCK, &Set, nullptr);
    _exit(128 + Signal);
}

static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the slots lock-free");

// ------------------------------------------------ the target

// The file a save writes: Path with every symbolic link followed; a relative
// link is taken from the folder of the link.
std::string ResolveTarget(const std::string& Path) {
    if (Path.empty())
        throw ESaveTargetError("cannot save to an empty path");
    std::string Target = Path;
    for (int Links = 0;; ++Links) {
        struct stat St;
        if (lstat(Target.c_str(), &St) != 0) {
            if (errno == ENOENT)
                return Target; // a new file (perhaps named by a dangling link)
            throw ESaveTargetError("cannot save to " + Quoted(Path) + ": " + Reason(errno));
        }
        if (!S_ISLNK(St.st_mode)) {
            if (!S_ISREG(St.st_mode))
                throw ESaveTargetError(Quoted(Path) +
                                       " exists and is not a regular file; it is left as it is");
            return Target;
        }
        if (Links >= 40)
            throw ESaveTargetError("cannot save to " + Quoted(Path) +
                                   ": too many levels of symbolic links");
        std::string Link(PATH_MAX, '\0');
        const ssize_t N = readlink(Target.c_str(), Link.data(), Link.size());
        if (N < 0 || static_cast<std::size_t>(N) >= Link.size())
            throw ESaveTargetError("cannot follow the symbolic link " + Quoted(Target));
        Link.resize(static_cast<std::size_t>(N));
        const std::size_t Slash = Target.rfind('/');
        Target = (Link.front() == '/' || Slash == std::string::npos)
                     ? Link
                     : Target.substr(0, Slash + 1) + Link;
    }
}

// ------------------------------------------------ writing

// An output stream buffer over a file descriptor that remembers the first
// write error.
class TFdBuffer : public std::streambuf {
public:
    explicit TFdBuffer(int Fd) : FFd(Fd) { setp(FBuf, FBuf + sizeof FBuf); }
    int Error() const { return FError; }
    std::uintmax_t Written() const { return FWritten; }

protected:
    int_type overflow(int_type C) override {
        if (!Flush())
            return traits_type::eof();
        if (!traits_type::eq_int_type(C, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(C);
            pbump(1);
        }
        return traits_type::not_eof(C);
    }
    std::streamsize xsputn(const char* S, std::streamsize N) override {
        if (N >= static_cast<std::streamsize>(sizeof FBuf)) {
            if (!Flush() || !WriteAll(S, static_cast<std::size_t>(N)))
                return 0;
            return N;
        }
        return std::streambuf::xsputn(S, N);
    }
    int sync() override { return Flush() ? 0 : -1; }

private:
    bool Flush() {
        const std::size_t N = static_cast<std::size_t>(pptr() - pbase());
        setp(FBuf, FBuf + sizeof FBuf);
        return WriteAll(FBuf, N);
    }
    bool WriteAll(const char* S, std::size_t N) {
        while (N > 0 && FError == 0) {
            const ssize_t K = write(FFd, S, N);
            if (K < 0) {
                if (errno != EINTR)
                    FError = errno;
                continue;
            }
            S += K;
            N -= static_cast<std::size_t>(K);
            FWritten += static_cast<std::uintmax_t>(K);
        }
        return FError == 0;
    }

    int FFd;
    int FError = 0;
    std::uintmax_t FWritten = 0;
    char FBuf[1 << 16];
};

// A new file Target + ".tmp-XXXXXX" that no one else made, created with
// 0666 so that the umask gives it the modes of any new file.
int CreateTemporary(const std::string& Target, std::string& Temp) {
    static constexpr char kChars[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::mt19937_64 Random(
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        static_cast<std::uint64_t>(getpid()) << 32 ^ std::random_device{}());
    for (int Attempt = 0; Attempt < 100; ++Attempt) {
        Temp = Target + ".tmp-";
        for (int I = 0; I < 6; ++I)
            Temp += kChars[Random() % (sizeof kChars - 1)];
        const int Fd = open(Temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (Fd >= 0 || errno != EEXIST)
            return Fd;
    }
    errno = EEXIST;
    return -1;
}

} // namespace

void CheckSaveTarget(const std::string& Path) { ResolveTarget(Path); }

std::uintmax_t SaveFileAtomically(const std::string& Path, std::span<const std::uint8_t> Bytes) {
    return SaveFileAtomically(Path, [&](std::ostream& Out) {
        Out.write(reinterpret_cast<const char*>(Bytes.data()),
                  static_cast<std::streamsize>(Bytes.size()));
    });
}

std::uintmax_t SaveFileAtomically(const std::string& Path, const TFileWriter& Write) {
    const std::string Target = ResolveTarget(Path);
    struct stat Existing;
    const bool Replaces = stat(Target.c_str(), &Existing) == 0;

    // Signals that would end the process wait while the temporary file is
    // created and registered, so none can leave it unknown to the handler.
    sigset_t Block, Old;
    sigemptyset(&Block);
    for (int S : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&Block, S);
    pthread_sigmask(SIG_BLOCK, &Block, &Old);
    std::string Temp;
    const int Fd = CreateTemporary(Target, Temp);
    const int CreateError = errno;
    const int Slot = Fd >= 0 ? RegisterPending(Temp) : -1;
    pthread_sigmask(SIG_SETMASK, &Old, nullptr);
    if (Fd < 0)
        throw Exception("cannot create a file beside " + Quoted(Path) + ": " + Reason(CreateError));

    // From here on every way out removes the temporary file, and only it.
    bool Open = true;
    auto Fail = [&](const std::string& What) {
        return Exception("cannot write " + Quoted(Path) + ": " + What);
    };
    try {
        if (Replaces) {
            // The owner first: changing it may clear the set-id bits the mode restores.
            if (fchown(Fd, Existing.st_uid, Existing.st_gid) != 0 &&
                fchown(Fd, static_cast<uid_t>(-1), Existing.st_gid) != 0) {
                // Not permitted: the file belongs to whoever saves it.
            }
            if (fchmod(Fd, Existing.st_mode & 07777) != 0)
                throw Fail("cannot keep its modes: " + Reason(errno));
        }
        TFdBuffer Buffer(Fd);
        std::ostream Out(&Buffer);
        Write(Out);
        Out.flush();
        if (Buffer.Error() != 0 || !Out)
            throw Fail(Reason(Buffer.Error() ? Buffer.Error() : EIO));
        if (fsync(Fd) != 0 && errno != EINVAL && errno != EROFS)
            throw Fail(Reason(errno));
        Open = false;
        if (close(Fd) != 0)
            throw Fail(Reason(errno));
        if (rename(Temp.c_str(), Target.c_str()) != 0)
            throw Fail(Reason(errno));
        ReleasePending(Slot);
        return Buffer.Written();
    } catch (...) {
        if (Open)
            close(Fd);
        unlink(Temp.c_str());
        ReleasePending(Slot);
        throw;
    }
}

void RemoveTemporaryFilesOnSignals() {
    struct sigaction Action {};
    Action.sa_handler = RemovePendingAndDie;
    sigemptyset(&Action.sa_mask);
    for (int S : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&Action.sa_mask, S);
    for (int S : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal the caller's parent chose to ignore stays ignored.
        struct sigaction Previous {};
        sigaction(S, nullptr, &Previous);
        if (Previous.sa_handler != SIG_IGN)
            sigaction(S, &Action, nullptr);
    }
}

} // namespace kirotext
