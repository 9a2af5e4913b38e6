// What the subcommands of the kirotext command share: the exit statuses, the
// error for bad input, and how a subcommand declares itself.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace kirotext {

constexpr int kExitFailure = 1; // the work failed (saving; in a batch, some request)
constexpr int kExitUsage = 2;   // bad input: nothing written

// Bad input: reported on standard error with exit status 2.
struct UsageError {
    std::string Message;
};

// Adds one subcommand to the command: its options, help and what it runs.
// The run stores its exit status in Status.
using TAddCommand = void (*)(CLI::App& Main, int& Status);

void AddListCommand(CLI::App& Main, int& Status);
void AddMakeCommand(CLI::App& Main, int& Status);
void AddBatchCommand(CLI::App& Main, int& Status);
void AddInspectCommand(CLI::App& Main, int& Status);
void AddRenderCommand(CLI::App& Main, int& Status);

// A new subcommand of Main. Summary is its line in the command's help; the
// subcommand's own help shows "usage: kirotext NAME USAGE", then About, then
// its options. Arguments it does not know are left for RefuseExtras, so they
// get the command's own messages.
CLI::App* NewCommand(CLI::App& Main, const std::string& Name, const std::string& Summary,
                     const std::string& Usage, const std::string& About);

// The help layout of the command and every subcommand (see NewCommand).
void SetHelpLayout(CLI::App& App, const std::string& Usage, const std::string& About);

// Raises UsageError for the first argument the parser left over: an unknown
// option, or an argument beyond those the command takes.
void RefuseExtras(const CLI::App& Command);

} // namespace kirotext
