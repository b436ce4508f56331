/*
 * options.cpp - the shared view options of the vcal commands.
 */
#include "tools/vcal/options.h"

#include <string>

namespace vcalcli {

const option kViewLongOptions[] = {
    {"tz", required_argument, nullptr, 't'},
    {"json", no_argument, nullptr, 'j'},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};

OptionResult HandleViewOption(const char* command, int c, char** argv, ViewOptions* view,
                              int* status) {
    switch (c) {
    case 't':
        if (!ParseOffset(optarg, &view->offset)) {
            *status = UsageError(command, std::string("bad offset '") + optarg +
                                              "' (UTC, +HH, +HHMM or +HH:MM, at most 12 hours)");
            return OptionResult::kFailed;
        }
        return OptionResult::kTaken;
    case 'j': view->json = true; return OptionResult::kTaken;
    case 'h': return OptionResult::kHelp;
    default: *status = BadOption(command, c, argv); return OptionResult::kFailed;
    }
}

bool StartViewCommand(const char* command, const char* help, int argc, char** argv,
                      ViewOptions* view, std::string* path, Parsed* parsed, int* status) {
    *status = kExitOk;
    for (int c;
         (c = getopt_long(argc, argv, kViewShortOptions, kViewLongOptions, nullptr)) != -1;) {
        switch (HandleViewOption(command, c, argv, view, status)) {
        case OptionResult::kTaken: break;
        case OptionResult::kHelp:
            std::fputs(help, stdout);
            *status = kExitOk;
            return false;
        case OptionResult::kFailed: return false;
        }
    }
    if (!OneFileOperand(command, argc, argv, path, status)) return false;
    if (!ReadAndParse(*path, false, parsed)) {
        *status = kExitUnusable;
        return false;
    }
    bool usable = false;
    *status = ParseStatus(*path, *parsed, &usable);
    return usable;
}

}  // namespace vcalcli
