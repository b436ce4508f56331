/*
 * options.cpp - the shared view options of the vcal commands and the
 * reading of their inputs.
 */
#include "tools/vcal/options.h"

#include <string>

namespace vcalcli {
namespace {

/* A date without a time in --to (or --until) takes in the whole day. */
constexpr uint32_t kMinutesPerDay = 1440;
// Only a text of exactly this many characters counts as a bare date; "1996-04-01T09:30" has 16 and
// keeps its own time.
constexpr size_t kDateOnlyLength = 10; /* "1996-04-01" */

// Reads the text as wall-clock minutes, then converts them to universal minutes through the zone.
// The extra day is added before the conversion, so a day of 23 or 25 hours still ends at its own
// midnight: --to 1996-04-01 becomes the start of 2 April, an exclusive bound that takes in all of
// 1 April.
bool ResolveDate(const char* command, const char* option, const std::string& text, bool endOfDay,
                 const Zone& zone, uint32_t* minutes, int* status) {
    uint32_t wall = 0;
    if (ParseDate(text, &wall)) {
        /* The next midnight in the zone, whatever the day's length. */
        if (endOfDay && text.size() == kDateOnlyLength) wall += kMinutesPerDay;
        *minutes = zone.FromWall(wall);
        return true;
    }
    *status = UsageError(command, std::string("bad date '") + text + "' for " + option +
                                      " (YYYY-MM-DD or YYYY-MM-DDTHH:MM)");
    return false;
}

}  // namespace

// The date, format and strict options have no short form; their values start at 0x100, above any
// option character, so one switch can tell them all apart. The entry of nulls ends the table for
// getopt_long.
const option kViewLongOptions[] = {
    {"tz", required_argument, nullptr, 't'},
    {"json", no_argument, nullptr, 'j'},
    {"from", required_argument, nullptr, kOptionFrom},
    {"to", required_argument, nullptr, kOptionTo},
    {"until", required_argument, nullptr, kOptionUntil},
    {"format", required_argument, nullptr, kOptionFormat},
    {"strict", no_argument, nullptr, kOptionStrict},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};

// The date options are only stored here, because --tz may still follow them on the command line.
// *status is written only when the result is kFailed.
OptionResult HandleViewOption(const char* command, int c, char** argv, ViewOptions* view,
                              int* status) {
    std::string why;
    switch (c) {
    case 't':
        if (!view->zone.Set(optarg, &why)) {
            *status = UsageError(command, "bad zone: " + why);
            return OptionResult::kFailed;
        }
        return OptionResult::kTaken;
    case 'j': view->json = true; return OptionResult::kTaken;
    case kOptionFrom: view->fromText = optarg; return OptionResult::kTaken;
    case kOptionTo: view->toText = optarg; return OptionResult::kTaken;
    case kOptionUntil: view->untilText = optarg; return OptionResult::kTaken;
    case kOptionFormat:
        // The separate flag tells an empty format from no --format at all.
        view->formatted = true;
        view->format = optarg;
        return OptionResult::kTaken;
    case kOptionStrict: view->read.strict = true; return OptionResult::kTaken;
    case 'h': return OptionResult::kHelp;
    // Both '?' (unknown option) and ':' (missing value) end up here, and BadOption words the
    // message for each.
    default: *status = BadOption(command, c, argv); return OptionResult::kFailed;
    }
}

// Call this after the last option, when the zone is final. An empty text counts as an option not
// given and leaves its has flag false.
bool ResolveDates(const char* command, ViewOptions* view, int* status) {
    if (!view->fromText.empty()) {
        if (!ResolveDate(command, "--from", view->fromText, false, view->zone, &view->from, status))
            return false;
        view->hasFrom = true;
    }
    if (!view->toText.empty()) {
        if (!ResolveDate(command, "--to", view->toText, true, view->zone, &view->to, status))
            return false;
        view->hasTo = true;
    }
    if (!view->untilText.empty()) {
        if (!ResolveDate(command, "--until", view->untilText, true, view->zone, &view->until,
                         status))
            return false;
        view->hasUntil = true;
    }
    // Equal bounds are refused since --to is exclusive. The same bare date for both still passes,
    // as --to has by then moved to the next midnight.
    if (view->hasFrom && view->hasTo && view->to <= view->from) {
        *status = UsageError(command, "--to must come after --from");
        return false;
    }
    return true;
}

bool StartViewCommand(const char* command, const char* help, int argc, char** argv,
                      ViewOptions* view, std::vector<Input>* inputs, int* status) {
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
    // The dates are checked before any file is read, so a bad one ends the command at once.
    if (!ResolveDates(command, view, status)) return false;
    if (optind == argc) {
        *status = UsageError(command, "a FILE is needed (\"-\" for standard input)");
        return false;
    }
    for (int i = optind; i < argc; ++i) {
        // Parsed lives on the heap, so its address stays the same when the Input is moved into the
        // vector or the vector grows.
        Input input{argv[i], std::make_unique<Parsed>()};
        // Set before the read, so that an exception from it is reported by RunCommand under this
        // file's name.
        SetCurrentInput(input.path);
        // An unreadable file does not end the loop: it is kept with usable still false, and the
        // next file is read.
        if (!ReadAndParse(input.path, view->read, input.parsed.get())) {
            input.status = kExitUnusable;
        } else {
            input.status = ParseStatus(input.path, *input.parsed, &input.usable);
        }
        // The highest status wins: files ending in 1, 2 and 0 give 2.
        if (input.status > *status) *status = input.status;
        inputs->push_back(std::move(input));
    }
    return true;
}

}  // namespace vcalcli
