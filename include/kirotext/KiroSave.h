// Saving a file without ever losing what was there: the content is written to
// a new temporary file beside the target and renamed over it only once it is
// complete, so a failure (a full disk, a signal, a writer that raises) leaves
// an earlier file exactly as it was, and nothing but the temporary file the
// call made is ever removed.
//
//     SaveFileAtomically("out/a.swf", Bytes);
//     SaveFileAtomically("out/a.png", [&](std::ostream& Out) { WritePng(Out); });
//
// The target:
// - an existing regular file is replaced; the new file keeps its permission
//   bits and, where the process may set them, its owner and group;
// - a new file gets the modes of any new file (0666 less the umask);
// - a symbolic link is followed (however many links) and the file it names is
//   written; the link itself stays;
// - anything else (a directory, a FIFO, a device, a socket) is refused with
//   ESaveTargetError and left untouched.
#pragma once

#include "kirotext/KiroRtl.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <span>
#include <string>

#pragma GCC visibility push(default) // the public API: exported from the shared library
namespace kirotext {

// The path names something a save must not replace, or cannot be resolved.
class ESaveTargetError : public Exception {
public:
    using Exception::Exception;
};

// Writes the content through Out; may raise (the save then fails cleanly).
using TFileWriter = std::function<void(std::ostream& Out)>;

// Raises ESaveTargetError when Path could not be saved to as the functions
// below do (it names an existing file that is not a regular file, or a link
// that cannot be followed). Lets a caller refuse before doing the work.
void CheckSaveTarget(const std::string& Path);

// Saves Bytes, or what Write writes, at Path as described above; returns the
// number of bytes written. Raises ESaveTargetError (nothing touched) or
// Exception (writing failed; the temporary file is removed, the target is as
// it was).
std::uintmax_t SaveFileAtomically(const std::string& Path, std::span<const std::uint8_t> Bytes);
std::uintmax_t SaveFileAtomically(const std::string& Path, const TFileWriter& Write);

// Installs handlers of SIGINT, SIGTERM and SIGHUP that remove the temporary
// files of saves in progress and then end the process as the signal would
// (a shell sees the status 128 + signal). For programs: a library leaves
// signal handling to its host.
void RemoveTemporaryFilesOnSignals();

} // namespace kirotext
#pragma GCC visibility pop
