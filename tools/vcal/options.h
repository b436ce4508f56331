/*
 * options.h - the options that the viewing commands (list, expand, and the
 * zone of export) share, so each means the same in every command, and the
 * reading of their FILE operands.
 */
#ifndef VCAL_TOOLS_OPTIONS_H
#define VCAL_TOOLS_OPTIONS_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <getopt.h>

#include "tools/vcal/cli.h"

namespace vcalcli {

struct ViewOptions {
    Zone zone;         /* --tz */
    bool json = false; /* --json */
    bool hasFrom = false;
    uint32_t from = 0; /* --from: universal minutes */
    bool hasTo = false;
    uint32_t to = 0; /* --to: universal minutes, exclusive */
    bool hasUntil = false;
    uint32_t until = 0; /* --until (expand): universal minutes, exclusive */
    bool formatted = false;
    std::string format; /* --format */
    ReadOptions read;

    /* Texts of the date options, read once the zone is known. */
    std::string fromText, toText, untilText;
};

enum class OptionResult { kTaken, kHelp, kFailed };

enum ViewOption {
    kOptionFrom = 0x100,
    kOptionTo,
    kOptionUntil,
    kOptionFormat,
    kOptionStrict,
};

/* -t/--tz ZONE, -j/--json, --from, --to, --until, --format, --strict, -h/--help. */
constexpr char kViewShortOptions[] = ":t:jh";
extern const option kViewLongOptions[];

/* Takes getopt_long's result c for the view options; kFailed (with
   *status set, after a message) for a bad zone or an unknown option. */
OptionResult HandleViewOption(const char* command, int c, char** argv, ViewOptions* view,
                              int* status);

/* Reads the date options' texts in the chosen zone; false after a usage
   message. */
bool ResolveDates(const char* command, ViewOptions* view, int* status);

/* One input of a command: its name and what the parser made of it. */
struct Input {
    std::string path;
    std::unique_ptr<Parsed> parsed; /* its tree is null for an unusable input */
    int status = kExitOk;           /* of reading and parsing it */
    bool usable = false;
};

/* The common start of a viewing command: reads its options into *view,
   reads and parses every FILE operand into *inputs (those without a usable
   tree are reported and kept, not usable). Returns true when the command
   goes on, with *status the status it starts from; false when it ends here
   (help shown, bad usage) with *status its exit status. */
bool StartViewCommand(const char* command, const char* help, int argc, char** argv,
                      ViewOptions* view, std::vector<Input>* inputs, int* status);

}  // namespace vcalcli

#endif
