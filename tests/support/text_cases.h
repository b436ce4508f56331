// The texts of the character-set tests: one row per form in which phones,
// PIM exports and web pages write a title, with the exact UTF-8 the record
// (and so the viewer and the tool) must hold for it, and the calendar file
// each row stands in. Shared by the engine, load-driver and tool tests.
#ifndef VCAL_TESTS_SUPPORT_TEXT_CASES_H
#define VCAL_TESTS_SUPPORT_TEXT_CASES_H

#include <iconv.h>

#include <string>
#include <vector>

#include "support/calendar_text.h"

namespace vcal_test {

// How the whole file is stored.
enum class Form { kPlain, kUtf8Mark, kUtf16LE, kUtf16BE, kUtf16LENoMark };

inline constexpr char kRep[] = "\xEF\xBF\xBD";  // U+FFFD

struct TextCase {
    const char* id;
    std::string summary;   // the SUMMARY line after its name: parameters, ":", value
    std::string expected;  // the record's Summary, UTF-8
    Form form = Form::kPlain;
};

inline const std::vector<TextCase>& Cases() {
    static const std::vector<TextCase> cases = {
        {"ascii", ":Team meeting", "Team meeting"},
        {"latin1-declared-qp", ";CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:caf=E9 na=EFve",
         "caf\xC3\xA9 na\xC3\xAFve"},
        // Writers that say ISO-8859-1 and put the euro sign at 0x80 meant
        // Windows-1252, as web browsers read it too.
        {"latin1-label-windows-bytes", ";CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:=80 5",
         "\xE2\x82\xAC 5"},
        {"windows-1252-declared-raw", ";CHARSET=WINDOWS-1252:It\x92s \x80 5, caf\xE9",
         "It\xE2\x80\x99s \xE2\x82\xAC 5, caf\xC3\xA9"},
        {"undeclared-8bit-is-windows-1252", ":caf\xE9 \x80 it\x92s",
         "caf\xC3\xA9 \xE2\x82\xAC it\xE2\x80\x99s"},
        {"undeclared-qp-latin1", ";ENCODING=QUOTED-PRINTABLE:Tandl=E4kare", "Tandl\xC3\xA4kare"},
        {"utf8-declared-qp",
         ";ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:=C3=A9 =C3=9F =E2=98=83 "
         "=E6=97=A5=E6=9C=AC=E8=AA=9E",
         "\xC3\xA9 \xC3\x9F \xE2\x98\x83 \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
        {"utf8-qp-lower-case-hex", ";ENCODING=QUOTED-PRINTABLE;CHARSET=utf-8:m=c3=b6chen",
         "m\xC3\xB6"
         "chen"},
        {"utf8-raw-undeclared", ":Gr\xC3\xBC\xC3\x9F \xE2\x98\x83 \xE6\x97\xA5\xE6\x9C\xAC",
         "Gr\xC3\xBC\xC3\x9F \xE2\x98\x83 \xE6\x97\xA5\xE6\x9C\xAC"},
        {"soft-break-inside-a-character",
         ";ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:m=C3=\r\n=B6chen =E6=97=\r\n=A5",
         "m\xC3\xB6"
         "chen \xE6\x97\xA5"},
        // 83 5C is one character whose second byte is a backslash: the
        // escape after it is undone only once the text is UTF-8.
        {"shift-jis-qp", ";ENCODING=QUOTED-PRINTABLE;CHARSET=Shift_JIS:=83=5C=82=A0=\r\n=82=A2",
         "\xE3\x82\xBD\xE3\x81\x82\xE3\x81\x84"},
        {"shift-jis-raw-with-escape", ";CHARSET=SHIFT_JIS:\x83\x5C\\;\x93\xFA",
         "\xE3\x82\xBD;\xE6\x97\xA5"},
        {"koi8-r", ";CHARSET=KOI8-R:\xF0\xD2\xC9\xD7\xC5\xD4",
         "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
        {"invalid-utf8-declared",
         ";CHARSET=UTF-8:a\xFE"
         "b\xC3",
         std::string("a") + kRep + "b" + kRep},
        {"invalid-shift-jis-lead-at-end", ";CHARSET=Shift_JIS:ab\x83", std::string("ab") + kRep},
        {"unknown-charset-falls-back", ";CHARSET=X-NO-SUCH-SET:caf\xE9", "caf\xC3\xA9"},
        {"qp-zero-byte", ";ENCODING=QUOTED-PRINTABLE:a=00b", std::string("a") + kRep + "b"},
        {"escapes", ":a\\;b\\,c\\\\d and \\n kept", "a;b,c\\d and \\n kept"},
        {"plain-equals-as-written", ":Check 1+1=2 and E=MC2", "Check 1+1=2 and E=MC2"},
        {"plain-pair-as-written", ":x=3D41", "x=3D41"},
        {"qp-pair-decoded-once", ";ENCODING=QUOTED-PRINTABLE:x=3D41", "x=41"},
        {"qp-encoded-line-end", ";ENCODING=QUOTED-PRINTABLE:one=0D=0Atwo", "one\ntwo"},
        {"qp-not-a-pair-kept", ";ENCODING=QUOTED-PRINTABLE:50=ZZ off", "50=ZZ off"},
        {"utf8-mark", ":caf\xC3\xA9 \xE2\x98\x83", "caf\xC3\xA9 \xE2\x98\x83", Form::kUtf8Mark},
        {"utf16le-mark", ":caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9D\x84\x9E",
         "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9D\x84\x9E", Form::kUtf16LE},
        {"utf16be-mark", ":caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9D\x84\x9E",
         "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9D\x84\x9E", Form::kUtf16BE},
        {"utf16le-without-mark", ":\xE2\x82\xAC 5", "\xE2\x82\xAC 5", Form::kUtf16LENoMark},
    };
    return cases;
}

// An independent encoder (iconv) for the UTF-16 files of the table;
// empty when it fails, which no row expects.
inline std::string Utf16(const std::string& utf8, bool bigEndian) {
    iconv_t cd = iconv_open(bigEndian ? "UTF-16BE" : "UTF-16LE", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return "";
    std::string out(utf8.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* at = &out[0];
    size_t outLeft = out.size();
    const size_t done = iconv(cd, &in, &inLeft, &at, &outLeft);
    iconv_close(cd);
    if (done == static_cast<size_t>(-1)) return "";
    out.resize(out.size() - outLeft);
    return out;
}

inline std::string Stored(const std::string& text, Form form) {
    switch (form) {
    case Form::kPlain: return text;
    case Form::kUtf8Mark: return "\xEF\xBB\xBF" + text;
    case Form::kUtf16LE: return "\xFF\xFE" + Utf16(text, false);
    case Form::kUtf16BE: return "\xFE\xFF" + Utf16(text, true);
    case Form::kUtf16LENoMark: return Utf16(text, false);
    }
    return text;
}

inline std::string FileOf(const TextCase& c) {
    const std::string text =
        Calendar(Block("VEVENT", Lines({"DTSTART:19970402T080000Z", "DTEND:19970402T093000Z"}) +
                                     "SUMMARY" + c.summary + "\r\n"));
    return Stored(text, c.form);
}

}  // namespace vcal_test

#endif
