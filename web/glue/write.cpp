// write.cpp - the selected items of the open document written out as
// text: vCalendar by the plug-in's drag-out writer (so a file saved from
// the page is what the viewer's drag gives), iCalendar by the engine's
// iCalendar writer where this build has it.
//
// The writers pick the items by the valid flags of the tree, so the flags
// are set for the selection, the text written, and every flag put back as
// it was.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "plugin/driver.h"
#include "vcal/vcal_writer.h"
#include "web/glue/web_api.h"
#include "web/glue/web_internal.h"

#if VCAL_WEB_ICAL
#include "vcal/vcal_ical.h"
#endif

namespace vcal_web {
namespace {

int32_t PutChar(void* stream, char c) {
    static_cast<std::string*>(stream)->push_back(c);
    return 0;
}

// Marks the chosen items of document, unmarks all others, and puts the
// flags back when it goes out of scope.
class Selection {
public:
    explicit Selection(Document& document) : document_(document) {
        saved_.reserve(document.items.size());
        for (const Item& item : document.items) {
            auto* node = static_cast<VEventNode*>(item.node);
            saved_.push_back(node->valid);
            node->valid = 0;
        }
    }
    ~Selection() {
        for (size_t i = 0; i < saved_.size(); ++i)
            static_cast<VEventNode*>(document_.items[i].node)->valid = saved_[i];
    }
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;

    void Choose(size_t number) {
        static_cast<VEventNode*>(document_.items[number].node)->valid = 1;
    }

private:
    Document& document_;
    std::vector<int32_t> saved_;
};

int32_t WriteText(Document& document, int32_t format, std::string* text) {
    const char* version =
        document.version.empty() ? VCAL_DEFAULT_VERSION : document.version.c_str();
    if (format == VCAL_WEB_FORMAT_VCALENDAR)
        return VCal_ParseTreeToStreamPut(document.tree, text, PutChar, version);
#if VCAL_WEB_ICAL
    if (format == VCAL_WEB_FORMAT_ICALENDAR)
        return VCAL_WEB_ICAL_WRITE(document.tree, text, PutChar);
#endif
    return VCAL_WEB_ERR_NO_FORMAT;
}

}  // namespace
}  // namespace vcal_web

extern "C" int32_t vCalWeb_Write(const uint32_t* items, size_t count, int32_t format, char** text,
                                 size_t* length) {
    using namespace vcal_web;
    if (text == nullptr || length == nullptr) return VCAL_ERR_NULL_ARG;
    *text = nullptr;
    *length = 0;
    Document& document = Current();
    if (!document.open || document.tree == nullptr) return VCAL_WEB_ERR_NO_DOCUMENT;
    if (count == 0 || items == nullptr) return VCAL_WEB_ERR_NOTHING;
    if (format != VCAL_WEB_FORMAT_VCALENDAR && vCalWeb_HasICalendar() == 0)
        return VCAL_WEB_ERR_NO_FORMAT;
    for (size_t i = 0; i < count; ++i)
        if (items[i] >= document.items.size()) return VCAL_WEB_ERR_BAD_ITEM;
    std::string out;
    int32_t code = 0;
    {
        Selection selection(document);
        for (size_t i = 0; i < count; ++i) selection.Choose(items[i]);
        code = WriteText(document, format, &out);
    }
    if (code != 0) return code;
    *text = static_cast<char*>(std::malloc(out.size() + 1));
    if (*text == nullptr) return VCAL_ERR_NO_MEMORY;
    std::memcpy(*text, out.c_str(), out.size() + 1);
    *length = out.size();
    return 0;
}

extern "C" int32_t vCalWeb_HasICalendar(void) { return VCAL_WEB_ICAL ? 1 : 0; }
