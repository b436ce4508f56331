// gen_vcs.cpp - vcal-gen: writes one large, valid vCalendar 1.0 file for
// the benchmarks.
//
// The file is a single calendar, so the viewer shows every item, and it is
// meant to look like a real export rather than a repeated template: events
// and to-dos in a fixed mix, folded long lines, quoted-printable texts with
// soft line breaks, every recurrence form of the basic grammar, exception
// and extra dates, audio and display alarms, attendees and extension
// properties. Every value passes the parser's checks, so no item is dropped
// and the item count of the file is the row count of the viewer.
//
// The output depends only on the item count: a fixed-seed generator picks
// the variations, so two runs (and two machines) write the same bytes and
// timings taken on them can be compared.
//
//   vcal-gen ITEMS [FILE]     FILE "-" or absent: standard output
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr uint64_t kSeed = 0x5eed'1996'0401ULL;
constexpr int kFirstYear = 1996;
constexpr int kSpanDays = 8 * 365;  // start dates spread over eight years
constexpr int kLeadDays = 31;       // room for creation dates before the start
constexpr int kFoldWidth = 75;      // content line width before folding
constexpr int kQpWidth = 72;        // quoted-printable text before a soft break
constexpr size_t kFlushBytes = 1 << 20;
constexpr unsigned kTodoShare = 30;  // percent of the items that are to-dos

// xorshift64*: tiny, fast and the same everywhere.
struct Random {
    uint64_t state;
    uint64_t Next() {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 0x2545F4914F6CDD1DULL;
    }
    unsigned Below(unsigned n) { return static_cast<unsigned>(Next() % n); }
    bool Percent(unsigned p) { return Below(100) < p; }
};

constexpr const char* kWords[] = {
    "quarterly", "review",   "budget",    "planning", "team",     "customer", "release",
    "design",    "workshop", "project",   "status",   "offsite",  "training", "interview",
    "lunch",     "dentist",  "flight",    "hotel",    "report",   "figures",  "board",
    "meeting",   "call",     "follow-up", "draft",    "contract", "supplier", "launch",
    "kick-off",  "retro",    "demo",      "sprint",   "roadmap",  "audit",    "party",
};
constexpr const char* kCategories[] = {
    "APPOINTMENT", "BUSINESS",   "EDUCATION", "HOLIDAY",          "MEETING", "MISCELLANEOUS",
    "PERSONAL",    "PHONE CALL", "SICK DAY",  "SPECIAL OCCASION", "TRAVEL",  "VACATION",
};
constexpr const char* kClasses[] = {"PUBLIC", "PRIVATE", "CONFIDENTIAL"};
constexpr const char* kTodoStatus[] = {"NEEDS ACTION", "ACCEPTED",  "SENT",
                                       "TENTATIVE",    "CONFIRMED", "DELEGATED"};
constexpr const char* kPlaces[] = {
    "Room 4.12, Building C",   "Main conference room",
    "Cafeteria, ground floor", "Head office, 5th floor, meeting room Oslo",
    "Airport, gate B22",       "Video call",
};
constexpr const char* kPeople[] = {
    "Anna Berg <anna.berg@host.example>",
    "John Smith <jsmith@host.example>",
    "Li Wei <li.wei@host.example>",
    "Maria Rossi <m.rossi@host.example>",
};
constexpr const char* kWeekdays[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};

template <typename T, size_t N>
constexpr unsigned Count(const T (&)[N]) {
    return static_cast<unsigned>(N);
}

struct Date {
    int year, month, day;
};

// Civil date of a day count from 1970-01-01 (Howard Hinnant's algorithm).
Date DateOfDays(int64_t z) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int year = static_cast<int>(yoe + era * 400) + (month <= 2);
    return {year, month, day};
}

constexpr int64_t kDaysTo1996 = 9496;  // 1970-01-01 to 1996-01-01
static_assert(kFirstYear == 1996, "kDaysTo1996 is counted to this year");

// A date-time as minutes since 1996-01-01 00:00.
std::string Stamp(int64_t minutes, bool utc = true) {
    const Date d = DateOfDays(kDaysTo1996 + minutes / 1440);
    const int hour = static_cast<int>(minutes % 1440 / 60);
    const int minute = static_cast<int>(minutes % 60);
    char text[24];
    std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d00%s", d.year, d.month, d.day, hour,
                  minute, utc ? "Z" : "");
    return text;
}

class Writer {
public:
    explicit Writer(FILE* out) : out_(out) {}
    ~Writer() { Flush(); }
    bool Failed() const { return failed_; }

    // One content line, folded at kFoldWidth. The reader keeps the blank
    // after a fold's line end, so a fold goes just before a blank of the
    // text and the text reads back unchanged.
    void Line(const std::string& text) {
        size_t at = 0;
        while (text.size() - at > kFoldWidth) {
            size_t cut = text.rfind(' ', at + kFoldWidth);
            if (cut == std::string::npos || cut <= at) {
                buffer_.append(text, at, kFoldWidth);  // no blank: a forced fold
                buffer_ += "\r\n ";
                at += kFoldWidth;
                continue;
            }
            buffer_.append(text, at, cut - at);
            buffer_ += "\r\n";
            at = cut;
        }
        buffer_.append(text, at, std::string::npos);
        buffer_ += "\r\n";
        if (buffer_.size() >= kFlushBytes) Flush();
    }

    // A quoted-printable text property: every physical line ends with a
    // soft break "=" except the last.
    void QuotedPrintable(const std::string& name, const std::string& value) {
        std::string encoded;
        for (unsigned char c : value) {
            if (c == '\n') {
                encoded += "=0D=0A";
            } else if (c == '=' || c >= 0x7F) {
                char pair[4];
                std::snprintf(pair, sizeof pair, "=%02X", c);
                encoded += pair;
            } else {
                encoded += static_cast<char>(c);
            }
        }
        std::string line = name + ";ENCODING=QUOTED-PRINTABLE:";
        size_t at = 0;
        while (encoded.size() - at > kQpWidth) {
            size_t cut = at + kQpWidth;
            // Never split an "=XX" triple across the soft break.
            while (cut > at && (encoded[cut - 1] == '=' || (cut >= 2 && encoded[cut - 2] == '=')))
                --cut;
            line.append(encoded, at, cut - at);
            line += "=\r\n";
            at = cut;
        }
        line.append(encoded, at, std::string::npos);
        buffer_ += line;
        buffer_ += "\r\n";
    }

    void Flush() {
        if (buffer_.empty()) return;
        if (std::fwrite(buffer_.data(), 1, buffer_.size(), out_) != buffer_.size()) failed_ = true;
        buffer_.clear();
    }

private:
    FILE* out_;
    std::string buffer_;
    bool failed_ = false;
};

std::string Words(Random& rng, unsigned count) {
    std::string text;
    for (unsigned i = 0; i < count; ++i) {
        if (i) text += ' ';
        text += kWords[rng.Below(Count(kWords))];
    }
    if (!text.empty()) text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

std::string Categories(Random& rng) {
    std::string text = kCategories[rng.Below(Count(kCategories))];
    if (rng.Percent(30)) {
        text += ';';
        text += kCategories[rng.Below(Count(kCategories))];
    }
    return text;
}

// Every form of the basic recurrence grammar, with counts, intervals and
// end dates; the end date stays within the ten years the expansion allows.
std::string Rule(Random& rng, int64_t start) {
    char text[96];
    const unsigned weekday = static_cast<unsigned>(DateOfDays(kDaysTo1996 + start / 1440).day) % 7;
    switch (rng.Below(8)) {
    case 0: std::snprintf(text, sizeof text, "D1 #%u", 5 + rng.Below(20)); break;
    case 1:
        std::snprintf(text, sizeof text, "W1 %s %s #%u", kWeekdays[weekday],
                      kWeekdays[(weekday + 2) % 7], 4 + rng.Below(10));
        break;
    case 2:
        std::snprintf(text, sizeof text, "W2 MO WE FR %s", Stamp(start + 180 * 1440).c_str());
        break;
    case 3:
        std::snprintf(text, sizeof text, "MP1 1+ %s 2- FR #%u", kWeekdays[weekday],
                      3 + rng.Below(9));
        break;
    case 4: std::snprintf(text, sizeof text, "MD1 1 15 #%u", 6 + rng.Below(12)); break;
    case 5:
        std::snprintf(text, sizeof text, "MD2 %u %s", 1 + rng.Below(28),
                      Stamp(start + 2 * 365 * 1440).c_str());
        break;
    case 6:
        std::snprintf(text, sizeof text, "YM1 %u %u #%u", 1 + rng.Below(6), 7 + rng.Below(6),
                      2 + rng.Below(4));
        break;
    default:
        std::snprintf(text, sizeof text, "YD1 %u %u #3", 1 + rng.Below(180), 181 + rng.Below(185));
        break;
    }
    return text;
}

void Event(Writer& w, Random& rng, unsigned index) {
    const int64_t start = static_cast<int64_t>(kLeadDays + rng.Below(kSpanDays)) * 1440 +
                          (7 + rng.Below(11)) * 60 + 15 * rng.Below(4);
    const int64_t end = start + 30 * (1 + rng.Below(8));
    char uid[64];
    std::snprintf(uid, sizeof uid, "UID:vcal-gen-%08u@bench.example", index);

    w.Line("BEGIN:VEVENT");
    w.Line(uid);
    if (rng.Percent(50)) w.Line("DCREATED:" + Stamp(start - 14 * 1440));
    // Some titles are long enough to be folded.
    w.Line("SUMMARY:" + Words(rng, rng.Percent(15) ? 12 + rng.Below(4) : 2 + rng.Below(4)));
    if (rng.Percent(35)) {
        w.QuotedPrintable("DESCRIPTION", "Agenda:\n1. " + Words(rng, 3) + "\n2. " + Words(rng, 3) +
                                             " = done\n3. " + Words(rng, 4 + rng.Below(8)));
    } else if (rng.Percent(35)) {
        w.Line("DESCRIPTION:" + Words(rng, 6 + rng.Below(12)));
    }
    if (rng.Percent(60)) w.Line(std::string("LOCATION:") + kPlaces[rng.Below(Count(kPlaces))]);
    w.Line("CATEGORIES:" + Categories(rng));
    w.Line(std::string("CLASS:") + kClasses[rng.Below(Count(kClasses))]);
    w.Line("DTSTART:" + Stamp(start));
    w.Line("DTEND:" + Stamp(end));
    if (rng.Percent(40)) {
        w.Line("RRULE:" + Rule(rng, start));
        if (rng.Percent(30))
            w.Line("EXDATE:" + Stamp(start + 7 * 1440) + ";" + Stamp(start + 14 * 1440));
    }
    if (rng.Percent(10))
        w.Line("RDATE:" + Stamp(start + 3 * 1440) + ";" + Stamp(start + 40 * 1440));
    if (rng.Percent(25)) w.Line("AALARM:" + Stamp(start - 15) + ";PT5M;3;file:///sounds/chime.wav");
    if (rng.Percent(20)) w.Line("DALARM:" + Stamp(start - 30) + ";PT10M;2;" + Words(rng, 3));
    if (rng.Percent(20)) {
        w.Line(std::string("ATTENDEE;ROLE=ORGANIZER;STATUS=CONFIRMED:") +
               kPeople[rng.Below(Count(kPeople))]);
        w.Line(std::string("ATTENDEE;RSVP=YES:") + kPeople[rng.Below(Count(kPeople))]);
    }
    if (rng.Percent(30)) w.Line("PRIORITY:" + std::to_string(rng.Below(4)));
    if (rng.Percent(15)) w.Line("TRANSP:" + std::to_string(rng.Below(2)));
    if (rng.Percent(10))
        w.Line("X-BENCH-SOURCE:exported by vcal-gen item " + std::to_string(index));
    w.Line("END:VEVENT");
}

void Todo(Writer& w, Random& rng, unsigned index) {
    const int64_t start = static_cast<int64_t>(kLeadDays + rng.Below(kSpanDays)) * 1440 + 9 * 60;
    const int64_t due = start + 1440 * (1 + rng.Below(30));
    char uid[64];
    std::snprintf(uid, sizeof uid, "UID:vcal-gen-%08u@bench.example", index);

    w.Line("BEGIN:VTODO");
    w.Line(uid);
    if (rng.Percent(50)) w.Line("DCREATED:" + Stamp(start - 1440));
    w.Line("SUMMARY:" + Words(rng, rng.Percent(15) ? 12 + rng.Below(4) : 2 + rng.Below(4)));
    if (rng.Percent(35))
        w.QuotedPrintable("DESCRIPTION",
                          "To do:\n- " + Words(rng, 4) + "\n- " + Words(rng, 5 + rng.Below(6)));
    w.Line("CATEGORIES:" + Categories(rng));
    w.Line(std::string("CLASS:") + kClasses[rng.Below(Count(kClasses))]);
    w.Line("DTSTART:" + Stamp(start));
    w.Line("DUE:" + Stamp(due));
    w.Line("PRIORITY:" + std::to_string(1 + rng.Below(3)));
    if (rng.Percent(25)) {
        w.Line("STATUS:COMPLETED");
        w.Line("COMPLETED:" + Stamp(due - 60));
    } else {
        w.Line(std::string("STATUS:") + kTodoStatus[rng.Below(Count(kTodoStatus))]);
    }
    if (rng.Percent(15)) w.Line("RRULE:W1 " + std::string(kWeekdays[rng.Below(7)]) + " #8");
    if (rng.Percent(20)) w.Line("DALARM:" + Stamp(due - 120) + ";PT15M;1;" + Words(rng, 2));
    w.Line("END:VTODO");
}

int Usage() {
    std::fprintf(stderr, "usage: vcal-gen ITEMS [FILE]\n"
                         "Writes a vCalendar 1.0 file of ITEMS events and to-dos (FILE \"-\" or\n"
                         "absent: standard output). The same ITEMS always give the same bytes.\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) return Usage();
    char* endp = nullptr;
    errno = 0;
    const unsigned long long items = std::strtoull(argv[1], &endp, 10);
    if (errno || !endp || *endp || items == 0 || items > 10'000'000ULL) return Usage();

    FILE* out = stdout;
    if (argc == 3 && std::strcmp(argv[2], "-") != 0) {
        out = std::fopen(argv[2], "wb");
        if (!out) {
            std::fprintf(stderr, "vcal-gen: %s: %s\n", argv[2], std::strerror(errno));
            return 1;
        }
    }
    bool failed;
    {
        Writer w(out);
        Random rng{kSeed};
        w.Line("BEGIN:VCALENDAR");
        w.Line("PRODID:-//vcal bench//vcal-gen 1.0//EN");
        w.Line("VERSION:1.0");
        w.Line("TZ:+01:00");
        w.Line("DAYLIGHT:TRUE;+02;19960331T020000;19961027T030000;CET;CEST");
        for (unsigned i = 0; i < items; ++i) {
            if (rng.Percent(kTodoShare))
                Todo(w, rng, i);
            else
                Event(w, rng, i);
        }
        w.Line("END:VCALENDAR");
        w.Flush();
        failed = w.Failed();
    }
    if (std::fclose(out) != 0 || failed) {
        std::fprintf(stderr, "vcal-gen: write failed: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}
