#!/usr/bin/env python3
"""Lists the events and to-dos of an iCalendar file as python3-icalendar
reads it, one JSON object per item: kind, summary, and the start and end
instants in seconds since 1970 (floating times and dates taken as UTC; a
to-do's end is its DUE). Exit status 3 when the library is missing, 1 when
the file cannot be read."""
import datetime
import json
import sys

try:
    from icalendar import Calendar
except ImportError:
    sys.exit(3)


def instant(prop):
    if prop is None:
        return None
    value = prop.dt
    if isinstance(value, datetime.datetime):
        if value.tzinfo is None:
            value = value.replace(tzinfo=datetime.timezone.utc)
        return int(value.timestamp())
    moment = datetime.datetime(value.year, value.month, value.day, tzinfo=datetime.timezone.utc)
    return int(moment.timestamp())


def main(path):
    with open(path, "rb") as handle:
        data = handle.read()
    try:
        calendar = Calendar.from_ical(data)
    except Exception as error:  # the reader's own refusal, reported as it says
        print(json.dumps({"error": str(error)}))
        return 1
    for item in calendar.walk():
        if item.name not in ("VEVENT", "VTODO"):
            continue
        end = item.get("DUE") if item.name == "VTODO" else item.get("DTEND")
        print(json.dumps({
            "kind": item.name,
            "summary": str(item.get("SUMMARY", "")),
            "start": instant(item.get("DTSTART")),
            "end": instant(end),
        }))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
