// uri_list.cpp - the local file a text/uri-list names, as a file manager
// hands it over in a drop: the first file:// URI of this host, its %XX
// escapes decoded. The list comes from another program: every line is
// read only as far as it goes, and a URI that does not decode cleanly (a
// bad escape, an encoded NUL) names no file.
#include "host/host.h"

#include <cctype>

namespace {

constexpr int kHexBase = 16;
constexpr const char kFileScheme[] = "file://";
constexpr const char kLocalHost[] = "localhost";

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A URI's path with its %XX escapes decoded; "" for a bad escape.
std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        int high = i + 2 < text.size() ? HexDigit(text[i + 1]) : -1;
        int low = high >= 0 ? HexDigit(text[i + 2]) : -1;
        if (low < 0) return "";
        out += static_cast<char>(high * kHexBase + low);
        i += 2;
    }
    return out;
}

}  // namespace

std::string FirstFilePath(const std::string& uriList) {
    size_t at = 0;
    while (at < uriList.size()) {
        size_t end = uriList.find('\n', at);
        if (end == std::string::npos) end = uriList.size();
        std::string line = uriList.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;  // comments are allowed in the list
        if (line.compare(0, sizeof kFileScheme - 1, kFileScheme) != 0) continue;
        std::string rest = line.substr(sizeof kFileScheme - 1);
        // file:///path or file://localhost/path; another host is not ours.
        size_t slash = rest.find('/');
        if (slash == std::string::npos) continue;
        std::string host = rest.substr(0, slash);
        if (!host.empty() && host != kLocalHost) continue;
        std::string path = Unescape(rest.substr(slash));
        if (!path.empty() && path.find('\0') == std::string::npos) return path;
    }
    return "";
}
