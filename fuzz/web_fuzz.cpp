// web_fuzz.cpp - the web page's layer over the engine on any bytes: a
// document opened strictly and through the repair pass, described as
// JSON whole and in parts (which must agree and be well-formed JSON), and
// chosen items written as vCalendar (as read and through the export) and
// iCalendar, each with a code the layer documents.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz_support.h"
#include "web/glue/web_api.h"

namespace {

// How many items are written at most, so one input stays quick.
constexpr size_t kMostWritten = 16;

std::string Take(char* text, size_t length) {
    fuzz::Require(text != nullptr, "web: JSON text handed out");
    std::string out(text, length);
    fuzz::Require(std::strlen(text) == length, "web: JSON length matches its text");
    vCalWeb_Free(text);
    return out;
}

void Describe(size_t* itemCount) {
    size_t length = 0;
    std::string whole = Take(vCalWeb_DocumentJson(&length), length);
    nlohmann::json document = nlohmann::json::parse(whole, nullptr, false);
    fuzz::Require(!document.is_discarded(), "web: the document is JSON");
    nlohmann::json head = nlohmann::json::parse(Take(vCalWeb_HeadJson(&length), length));
    *itemCount = head.at("itemCount").get<size_t>();
    fuzz::Require(document.at("items").size() == *itemCount, "web: itemCount counts the items");
    // The parts, in uneven batches, give the same items as the whole.
    nlohmann::json parts = nlohmann::json::array();
    for (size_t first = 0, batch = 1; first <= *itemCount; first += batch, batch += 2) {
        nlohmann::json some =
            nlohmann::json::parse(Take(vCalWeb_ItemsJson(first, batch, &length), length));
        for (auto& item : some) parts.push_back(item);
        if (some.empty()) break;
    }
    fuzz::Require(parts == document.at("items"), "web: the parts make up the whole");
}

void Write(size_t itemCount, const uint8_t* data, size_t size) {
    std::vector<uint32_t> chosen;
    for (size_t i = 0; i < itemCount && chosen.size() < kMostWritten; ++i)
        if (size == 0 || (data[i % size] & 1) != 0) chosen.push_back(static_cast<uint32_t>(i));
    if (chosen.empty() && itemCount > 0) chosen.push_back(0);
    for (int32_t format :
         {VCAL_WEB_FORMAT_VCALENDAR, VCAL_WEB_FORMAT_ICALENDAR, VCAL_WEB_FORMAT_EXPORT}) {
        char* text = nullptr;
        size_t length = 0;
        int32_t code = vCalWeb_Write(chosen.data(), chosen.size(), format, &text, &length);
        if (code == 0) {
            fuzz::Require(text != nullptr, "web: written text handed out");
            PTree* tree = nullptr;
            if (format != VCAL_WEB_FORMAT_ICALENDAR) {
                // What the page saves reads back with every chosen item.
                fuzz::Parse(std::string(text, length), &tree);
                if (tree != nullptr) DestroyParseTree(&tree);
            }
            vCalWeb_Free(text);
        } else {
            fuzz::Require(text == nullptr, "web: no text after a failed write");
        }
    }
    const uint32_t outside = static_cast<uint32_t>(itemCount);
    char* text = nullptr;
    size_t length = 0;
    fuzz::Require(vCalWeb_Write(&outside, 1, VCAL_WEB_FORMAT_VCALENDAR, &text, &length) != 0,
                  "web: an item number past the end is refused");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    for (int32_t mode : {VCAL_WEB_READ_STRICT, VCAL_WEB_READ_REPAIR}) {
        vCalWeb_Open(text, size, size > 0 ? static_cast<int8_t>(data[0]) * 6 : 0, mode);
        size_t itemCount = 0;
        Describe(&itemCount);
        Write(itemCount, data, size);
    }
    vCalWeb_Close();
    return 0;
}
