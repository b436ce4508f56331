// native_main.cpp - vcal-web-json, the web layer built natively: prints
// the JSON the page's worker gets for a file, or writes chosen items, so
// the tests can hold the WebAssembly build against the native one.
//   vcal-web-json [--strict] [--offset MINUTES] FILE
//   vcal-web-json [--strict] [--offset MINUTES] --write vcs|ics|export --items N,N,... FILE
// --time prints the milliseconds of reading and of describing to standard
// error, for the bench to set beside the page's figures.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "web/glue/web_api.h"

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitFile = 3;
constexpr int kExitWrite = 1;
constexpr const char kUsage[] = "usage: vcal-web-json [--strict] [--time] [--offset MINUTES] "
                                "[--write vcs|ics|export --items N,N,...] "
                                "FILE\n";

// Uses the steady clock, so a change of the system time cannot distort a measurement.
double MillisSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

int Usage() {
    std::fputs(kUsage, stderr);
    return kExitUsage;
}

// Reads decimal numbers until the first place where none can be parsed: "3,5,x" gives 3 and 5,
// "3,,5" gives just 3, and an empty string gives none.
std::vector<uint32_t> Numbers(const char* list) {
    std::vector<uint32_t> out;
    for (const char* at = list; *at != '\0';) {
        char* end = nullptr;
        unsigned long n = std::strtoul(at, &end, 10);
        if (end == at) break;
        out.push_back(static_cast<uint32_t>(n));
        at = *end == ',' ? end + 1 : end;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    int32_t mode = VCAL_WEB_READ_REPAIR;
    int32_t offset = 0;
    const char* format = nullptr;
    const char* items = "";
    const char* path = nullptr;
    bool timed = false;
    // An option that needs a value but comes last fails its test, falls through to the final
    // branch and ends in the usage message, as does a second file name.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--strict") {
            mode = VCAL_WEB_READ_STRICT;
        } else if (arg == "--time") {
            timed = true;
        } else if (arg == "--offset" && i + 1 < argc) {
            // The next argument is taken unseen, so a negative offset such as -60 is not mistaken
            // for an option.
            offset = std::atoi(argv[++i]);
        } else if (arg == "--write" && i + 1 < argc) {
            format = argv[++i];
        } else if (arg == "--items" && i + 1 < argc) {
            items = argv[++i];
        } else if (path == nullptr && (arg == "-" || arg[0] != '-')) {
            path = argv[i];
        } else {
            return Usage();
        }
    }
    if (path == nullptr) return Usage();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "vcal-web-json: cannot read %s\n", path);
        return kExitFile;
    }
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto start = std::chrono::steady_clock::now();
    // The returned code is not needed here: the document is open in any case, and its JSON carries
    // the code and the messages.
    vCalWeb_Open(data.data(), data.size(), offset, mode);
    double openMs = MillisSince(start);
    if (format == nullptr) {
        size_t length = 0;
        start = std::chrono::steady_clock::now();
        char* json = vCalWeb_DocumentJson(&length);
        if (json == nullptr) return kExitWrite;
        // Measured before anything goes to standard output, so the time covers making the JSON but
        // not printing it.
        if (timed)
            std::fprintf(stderr, "open %.3f ms, describe %.3f ms\n", openMs, MillisSince(start));
        std::fwrite(json, 1, length, stdout);
        std::fputc('\n', stdout);
        vCalWeb_Free(json);
    } else {
        // Without --items the list is empty, and vCalWeb_Write then refuses with an error code
        // instead of writing an empty calendar.
        std::vector<uint32_t> chosen = Numbers(items);
        // Any word other than "ics" and "export" selects vCalendar.
        int32_t kind = std::strcmp(format, "ics") == 0      ? VCAL_WEB_FORMAT_ICALENDAR
                       : std::strcmp(format, "export") == 0 ? VCAL_WEB_FORMAT_EXPORT
                                                            : VCAL_WEB_FORMAT_VCALENDAR;
        char* text = nullptr;
        size_t length = 0;
        int32_t code = vCalWeb_Write(chosen.data(), chosen.size(), kind, &text, &length);
        // vCalWeb_Write hands out a text only with code 0, so there is nothing to free on this
        // path.
        if (code != 0) {
            std::fprintf(stderr, "vcal-web-json: cannot write (%d)\n", static_cast<int>(code));
            return kExitWrite;
        }
        // No newline is added, unlike after the JSON, so the output is exactly the writer's bytes.
        std::fwrite(text, 1, length, stdout);
        vCalWeb_Free(text);
    }
    vCalWeb_Close();
    return 0;
}
