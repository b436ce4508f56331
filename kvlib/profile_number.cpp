// Numbers and booleans in profile values, and the scalar readers. The
// number rule is lenient in an old, fixed way that existing files rely on:
// a text of digits is Decimal (so 010 is ten), anything else is tried as
// hexadecimal with or without an "x" (so 12a is 298), and the number stops
// at the first blank. Every reader leaves its default in the output when
// the value cannot be read or converted.
#include "kvlib/kv_profile.h"
#include "kvlib/profile_internal.h"

#include <cstring>
#include <limits>

namespace kvprofile {

namespace {

constexpr uint64_t kU32Max = std::numeric_limits<uint32_t>::max();
// 2147483648, the magnitude of the lowest int32_t, one more than the highest.
constexpr uint64_t kS32Magnitude = uint64_t(std::numeric_limits<int32_t>::max()) + 1;
constexpr int32_t kU16Max = std::numeric_limits<uint16_t>::max();
constexpr int32_t kS16Min = std::numeric_limits<int16_t>::min();
constexpr int32_t kS16Max = std::numeric_limits<int16_t>::max();
constexpr int kHexBase = 16;
constexpr int kDecimalBase = 10;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + kDecimalBase;
    if (c >= 'A' && c <= 'F') return c - 'A' + kDecimalBase;
    return -1;
}

// The magnitude after the sign(s): decimal when the whole rest is digits,
// blanks and tabs, else a hexadecimal token. Values above 32 bits: KV_PROFILE_ERR_RANGE.
int32_t ParseMagnitude(std::string_view rest, uint64_t* out) {
    if (rest.empty()) return KV_PROFILE_ERR_NOT_NUMBER;
    // The base is chosen from the whole rest but only this first token is converted. "12 34" is
    // all digits and blanks, so it gives 12; "12 ab" is not, so its token 12 is read as
    // hexadecimal and gives 18.
    std::string_view token = rest.substr(0, rest.find_first_of(kBlanks));
    uint64_t value = 0;
    if (rest.find_first_not_of("0123456789 \t") == std::string_view::npos) {
        for (char c : token) {
            value = value * kDecimalBase + uint64_t(c - '0');
            // Tested at each digit: value is at most 32 bits before a step, so multiplying by the
            // base can't overflow the 64-bit type however long the text is.
            if (value > kU32Max) return KV_PROFILE_ERR_RANGE;
        }
        *out = value;
        return 0;
    }
    // Leading zeros go first, so "0x1F", "x1F" and "001F" all reach the loop at "1F" and give 31.
    size_t i = token.find_first_not_of('0');
    if (i == std::string_view::npos) i = token.size();
    if (i < token.size() && (token[i] == 'x' || token[i] == 'X')) ++i;
    // Nothing is left to convert, as in "0x".
    if (i == token.size()) return KV_PROFILE_ERR_NOT_NUMBER;
    for (; i < token.size(); ++i) {
        int d = HexDigit(token[i]);
        if (d < 0) return KV_PROFILE_ERR_NOT_NUMBER;
        value = value * kHexBase + uint64_t(d);
        if (value > kU32Max) return KV_PROFILE_ERR_RANGE;
    }
    *out = value;
    return 0;
}

// Blanks, an optional "-" (when allowed), an optional "+", blanks.
int32_t ParseNumber(const char* text, bool allowMinus, bool* negative, uint64_t* magnitude) {
    // A null text becomes an empty one, which ParseMagnitude reports as KV_PROFILE_ERR_NOT_NUMBER.
    std::string_view s = TrimLeading(text != nullptr ? text : "", kBlanks);
    *negative = false;
    if (!s.empty() && s[0] == '-') {
        // Decided on the sign alone, so "-0" is refused for unsigned types as well.
        if (!allowMinus) return KV_PROFILE_ERR_NEGATIVE;
        *negative = true;
        s = TrimLeading(s.substr(1), kBlanks);
    }
    // A "+" may follow the "-", so "- + 5" is -5. The other order fails: in "+-5" the "-" reaches
    // ParseMagnitude, where it is no digit.
    if (!s.empty() && s[0] == '+') s = TrimLeading(s.substr(1), kBlanks);
    return ParseMagnitude(s, magnitude);
}

int32_t ParseSignedRange(const char* text, int64_t low, int64_t high, int64_t* out) {
    bool negative = false;
    uint64_t magnitude = 0;
    int32_t rc = ParseNumber(text, true, &negative, &magnitude);
    if (rc != 0) return rc;
    // 2147483648 passes here because it is valid with a minus; without one the range test below
    // refuses it. A hexadecimal text is a magnitude, not a bit pattern: 0xFFFFFFFF is out of
    // range, not -1.
    if (magnitude > kS32Magnitude) return KV_PROFILE_ERR_RANGE;
    int64_t value = negative ? -int64_t(magnitude) : int64_t(magnitude);
    if (value < low || value > high) return KV_PROFILE_ERR_RANGE;
    *out = value;
    return 0;
}

}  // namespace

// *out is written only on success, like in the other Parse functions, so a caller can preload it
// with a default.
int32_t ParseUnsigned32(const char* text, uint32_t* out) {
    bool negative = false;
    uint64_t magnitude = 0;
    int32_t rc = ParseNumber(text, false, &negative, &magnitude);
    if (rc == 0) *out = uint32_t(magnitude);
    return rc;
}

int32_t ParseSigned32(const char* text, int32_t* out) {
    int64_t value = 0;
    int32_t rc = ParseSignedRange(text, std::numeric_limits<int32_t>::min(),
                                  std::numeric_limits<int32_t>::max(), &value);
    if (rc == 0) *out = int32_t(value);
    return rc;
}

int32_t ParseUnsigned16(const char* text, uint16_t* out) {
    uint32_t value = 0;
    int32_t rc = ParseUnsigned32(text, &value);
    // Parsing at 32 bits first lets 65536 be reported as out of range instead of being cut to 0.
    if (rc == 0 && value > uint32_t(kU16Max)) rc = KV_PROFILE_ERR_RANGE;
    if (rc == 0) *out = uint16_t(value);
    return rc;
}

int32_t ParseSigned16(const char* text, int16_t* out) {
    int64_t value = 0;
    // The bounds are inclusive: -32768 is accepted, 32768 is KV_PROFILE_ERR_RANGE.
    int32_t rc = ParseSignedRange(text, kS16Min, kS16Max, &value);
    if (rc == 0) *out = int16_t(value);
    return rc;
}

int32_t ParseBool(const char* text, int32_t* out) {
    if (text == nullptr) return KV_PROFILE_ERR_NOT_BOOL;
    // An exact comparison: "True", "1" or a word with a trailing blank is KV_PROFILE_ERR_NOT_BOOL.
    if (std::strcmp(text, "TRUE") == 0 || std::strcmp(text, "true") == 0) {
        *out = 1;
        return 0;
    }
    if (std::strcmp(text, "FALSE") == 0 || std::strcmp(text, "false") == 0) {
        *out = 0;
        return 0;
    }
    return KV_PROFILE_ERR_NOT_BOOL;
}

}  // namespace kvprofile

using namespace kvprofile;

namespace {

// The longest value plus its NUL.
constexpr uint32_t kScalarBufferSize = KV_PROFILE_VALUE_MAX + 1;

// Reads the text and converts it; every failure stores the default.
template <typename T, typename Parse>
int32_t ReadScalar(const char* path, const char* section, const char* key, T* out, T def,
                   Parse parse) {
    char text[kScalarBufferSize];
    int32_t rc = KV_GetProfileStr(path, section, key, text, sizeof text, "");
    // With neither path nor section there is no entry to convert, so the text is not parsed. rc
    // stays what KV_GetProfileStr returned.
    bool bothNull = path == nullptr && section == nullptr;
    T value = def;
    if (rc == 0 && !bothNull) rc = parse(text, &value);
    // The default is chosen again from rc, so the result does not depend on what a failed parse
    // did to value. A null out still yields the return code.
    if (out != nullptr) *out = rc == 0 ? value : def;
    return rc;
}

}  // namespace

// A value such as 70000 is read as a number but returns KV_PROFILE_ERR_RANGE and stores def.
extern "C" int32_t KV_GetProfileU16(const char* path, const char* section, const char* key,
                                    uint16_t* out, uint16_t def) {
    return ReadScalar(path, section, key, out, def, ParseUnsigned16);
}

extern "C" int32_t KV_GetProfileS16(const char* path, const char* section, const char* key,
                                    int16_t* out, int16_t def) {
    return ReadScalar(path, section, key, out, def, ParseSigned16);
}

extern "C" int32_t KV_GetProfileU32(const char* path, const char* section, const char* key,
                                    uint32_t* out, uint32_t def) {
    return ReadScalar(path, section, key, out, def, ParseUnsigned32);
}

extern "C" int32_t KV_GetProfileS32(const char* path, const char* section, const char* key,
                                    int32_t* out, int32_t def) {
    return ReadScalar(path, section, key, out, def, ParseSigned32);
}

// Uses the same parser as KV_GetProfileS32, so both accept the same texts and limits.
extern "C" int32_t KV_GetProfileInt(const char* path, const char* section, const char* key,
                                    int32_t* out, int32_t def) {
    return ReadScalar(path, section, key, out, def, ParseSigned32);
}

// Does not go through ReadScalar because two cases differ: with path and section both null it
// returns 0 whatever the text reader said, and when the text can't be read it leaves *out
// unwritten. Only a failed conversion stores def.
extern "C" int32_t KV_GetProfileUInt(const char* path, const char* section, const char* key,
                                     uint32_t* out, uint32_t def) {
    char text[kScalarBufferSize];
    int32_t rc = KV_GetProfileStr(path, section, key, text, sizeof text, "");
    if (path == nullptr && section == nullptr) {
        if (out != nullptr) *out = def;
        return 0;
    }
    if (rc != 0) return rc;  // the text is missing: the output stays as it was
    uint32_t value = def;
    rc = ParseUnsigned32(text, &value);
    if (out != nullptr) *out = rc == 0 ? value : def;
    return rc;
}

extern "C" int32_t KV_GetProfileBool(const char* path, const char* section, const char* key,
                                     int32_t* out, int32_t def) {
    // Any non-zero default counts as true, so the output is 1 or 0 even for a def of 5.
    int32_t flag = def != 0 ? 1 : 0;
    char text[kScalarBufferSize];
    // The default is passed as a word ParseBool accepts. When that word comes back in text, the
    // parse succeeds and rc is returned as it was.
    int32_t rc = KV_GetProfileStr(path, section, key, text, sizeof text, flag ? "TRUE" : "FALSE");
    int32_t value = flag;
    // Runs whatever rc is, and a failure here replaces rc, so a text that is no flag word is
    // reported as KV_PROFILE_ERR_NOT_BOOL with the default stored.
    if (ParseBool(text, &value) != 0) {
        value = flag;
        rc = KV_PROFILE_ERR_NOT_BOOL;
    }
    if (out != nullptr) *out = value;
    return rc;
}
