#!/bin/sh
# bench-vcal.sh - times the vcal tool on a generated calendar of about
# SIZE megabytes (default 35): the goal is a check well under a second.
#
#   tools/bench-vcal.sh BUILD_DIR [SIZE]
#
# The file holds one calendar of plain events (every tenth weekly
# recurring), written with CR LF line ends, the shape of a phone's export.
set -eu
build=${1:?usage: bench-vcal.sh BUILD_DIR [SIZE_MB]}
size=${2:-35}
tool="$build/tools/vcal"
file=$(mktemp "${TMPDIR:-/tmp}/vcal-bench.XXXXXX.vcs")
trap 'rm -f "$file"' EXIT

awk -v limit=$((size * 1024 * 1024)) 'BEGIN {
    ORS = "\r\n"
    print "BEGIN:VCALENDAR"; print "VERSION:1.0"; print "TZ:+01:00"
    for (n = 0; bytes < limit; n++) {
        day = 1 + n % 28; month = 1 + int(n / 28) % 12; year = 1995 + int(n / 336) % 20
        date = sprintf("%04d%02d%02d", year, month, day)
        block = "BEGIN:VEVENT\r\nDTSTART:" date "T090000Z\r\nDTEND:" date "T100000Z\r\n" \
                "SUMMARY:Meeting number " n " about the quarterly figures\r\n" \
                (n % 10 == 0 ? "RRULE:W1 MO #4\r\n" : "") \
                "LOCATION:Room 4.12, second floor\r\nCATEGORIES:MEETING\r\n" \
                "DESCRIPTION:Status of the release, open problems, next steps and more text.\r\n" \
                "UID:event-" n "@example.org\r\nEND:VEVENT"
        print block
        bytes += length(block) + 2
    }
    print "END:VCALENDAR"
}' > "$file"

echo "$(wc -c < "$file") bytes"
for command in "check -q" list expand cat export "list --json"; do
    /usr/bin/env time -f "vcal $command: %e s, %M KB" "$tool" $command "$file" > /dev/null
done
