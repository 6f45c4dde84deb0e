#pragma once
// Subcommand registry of the `belvane` tool. A file defines a registration
// function and adds it to kCommandGroups in main.cpp.

#include <CLI/CLI.hpp>

#include <functional>

namespace belvane::cli {

// Adds a subcommand group to the application. The callback of a subcommand
// stores its exit status in `exitCode`.
using RegisterFn = void (*)(CLI::App& app, int& exitCode);

void RegisterVersion(CLI::App& app, int& exitCode);
void RegisterField(CLI::App& app, int& exitCode);
void RegisterCatalogue(CLI::App& app, int& exitCode);
void RegisterSettings(CLI::App& app, int& exitCode);

// Flushes standard output. When anything written to it was lost (a full
// disk, /dev/full, a file that cannot grow), reports so on standard error
// as "<command>: cannot write the output: <reason>" and returns 2; else
// returns `exitCode`. Every command that writes results ends with it, so
// that lost output is never reported as success.
int FinishOutput(const char* command, int exitCode);

// The check of every numeric option: a whole number written in decimal (an
// optional sign, digits) from `min` to `max`. Anything else is refused with
// a message naming the option and the range ("--seed: ... is out of range;
// give a whole number from 0 to 18446744073709551615"): hexadecimal, a
// fraction, and a number past the range, which the option parser would
// otherwise take as the largest number its type holds.
CLI::Validator WholeNumber(long long min, unsigned long long max);

} // namespace belvane::cli
