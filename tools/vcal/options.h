/*
 * options.h - the options that the viewing commands (list, expand, and the
 * time offset of export) share, so each means the same in every command.
 */
#ifndef VCAL_TOOLS_OPTIONS_H
#define VCAL_TOOLS_OPTIONS_H

#include <cstdint>

#include <getopt.h>

#include "tools/vcal/cli.h"

namespace vcalcli {

struct ViewOptions {
    int16_t offset = MachineOffset(); /* --tz */
    bool json = false;                /* --json */
};

enum class OptionResult { kTaken, kHelp, kFailed };

/* -t/--tz OFFSET, -j/--json, -h/--help. */
constexpr char kViewShortOptions[] = ":t:jh";
extern const option kViewLongOptions[];

/* Takes getopt_long's result c for the view options; kFailed (with
   *status set, after a message) for a bad offset or an unknown option. */
OptionResult HandleViewOption(const char* command, int c, char** argv, ViewOptions* view,
                              int* status);

/* The common start of a viewing command: reads its options into *view,
   takes its one file operand, reads and parses it into *parsed. Returns
   true when the command goes on, with *status the status it starts from;
   false when it ends here (help shown, bad usage, unreadable or unusable
   input) with *status its exit status. */
bool StartViewCommand(const char* command, const char* help, int argc, char** argv,
                      ViewOptions* view, std::string* path, Parsed* parsed, int* status);

}  // namespace vcalcli

#endif
