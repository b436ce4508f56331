// write.cpp - the selected items of the open document written out as
// text: vCalendar by the engine's selective writer, iCalendar by the
// engine's iCalendar conversion where this build has it.
//
// The writers pick the items by the valid flags of the tree, so the flags
// are set for the selection, the text written, and every flag put back as
// it was.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "plugin/driver.h"
#include "vcal/vcal_export.h"
#include "vcal/vcal_writer.h"
#include "web/glue/web_api.h"
#include "web/glue/web_internal.h"

#if VCAL_WEB_ICAL
#include "vcal/vcal_ical.h"
#endif

namespace vcal_web {
namespace {

// The writer pushes CR LF after every line, also after a stored property
// line that has its own, so every property would be followed by an empty
// line, which means nothing in vCalendar and draws a warning from every
// reader. The sink drops empty lines, as `vcal cat` does.
struct Sink {
    std::string* text;
    bool atLineStart = true;
    bool heldReturn = false;  // a CR at a line start, kept until we see what follows
};

int32_t PutChar(void* stream, char c) {
    auto* sink = static_cast<Sink*>(stream);
    if (sink->heldReturn) {
        sink->heldReturn = false;
        if (c == '\n') return 0;
        sink->text->push_back('\r');
    }
    if (sink->atLineStart && c == '\r') {
        sink->heldReturn = true;
        return 0;
    }
    sink->atLineStart = c == '\n';
    sink->text->push_back(c);
    return 0;
}

// The selective writer adds a VERSION line of its own unless told not to;
// a calendar that has one keeps just its own.
const char* VersionToAdd(const Document& document) {
    for (const VCalendarNode* c = document.tree->firstCalendar; c != nullptr; c = c->next)
        if (c->propertyFlags.hasVersion == 0)
            return document.version.empty() ? VCAL_DEFAULT_VERSION : document.version.c_str();
    return nullptr;
}

// The selected items as vCalendar text: the engine's selective writer,
// each calendar's own lines as they were read and no product line added.
int32_t WriteVCalendar(Document& document, std::string* text) {
    Sink sink{text};
    return vCal_ParseTreeToStreamPutEx(document.tree, &sink, PutChar, VersionToAdd(document),
                                       nullptr, nullptr);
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

// A text flag whose text is missing counts as not set: the export would
// refuse the whole item for it.
void ClearEmptyTexts(PropertyParam* record) {
    PropertyFlags& f = record->PropertyFlags;
    struct Text {
        int32_t PropertyFlags::*flag;
        char* PropertyParam::*text;
    };
    static constexpr Text kTexts[] = {
        {&PropertyFlags::hasAttach, &PropertyParam::Attach},
        {&PropertyFlags::hasAttendee, &PropertyParam::Attendee},
        {&PropertyFlags::hasDescription, &PropertyParam::Description},
        {&PropertyFlags::hasLocation, &PropertyParam::Location},
        {&PropertyFlags::hasRelatedTo, &PropertyParam::RelatedTo},
        {&PropertyFlags::hasResources, &PropertyParam::Resources},
        {&PropertyFlags::hasSummary, &PropertyParam::Summary},
        {&PropertyFlags::hasUid, &PropertyParam::Uid},
    };
    for (const Text& t : kTexts)
        if (f.*t.flag != 0 && record->*t.text == nullptr) f.*t.flag = 0;
}

// The selected items as vCalendar made by the engine's export from their
// records, in a calendar of its own: what `vcal export` gives.
int32_t WriteExport(Document& document, const uint32_t* items, size_t count, std::string* text) {
    PTreeHandle tree = nullptr;
    int32_t first = 0;
    for (size_t i = 0; i < count; ++i) {
        const Item& item = document.items[items[i]];
        PropertyParam record;
        bool allDay = false;
        ConvertItem(item, &record, &allDay);
        ClearEmptyTexts(&record);
        int32_t code = vCal_AddxItemInfoToPTree(&tree, &record, item.type, 0);
        ReleaseRecord(&record);
        if (code != 0 && first == 0) first = code;
        if (code == VCAL_ERR_NO_MEMORY) break;
    }
    if (tree == nullptr) return first != 0 ? first : VCAL_WEB_ERR_NOTHING;
    Sink sink{text};
    int32_t code =
        vCal_ParseTreeToStreamPutEx(tree, &sink, PutChar, VCAL_DEFAULT_VERSION, nullptr, nullptr);
    DestroyParseTree(&tree);
    return code != 0 ? code : first;
}

int32_t WriteText(Document& document, int32_t format, std::string* text) {
    if (format == VCAL_WEB_FORMAT_VCALENDAR) return WriteVCalendar(document, text);
    if (format != VCAL_WEB_FORMAT_ICALENDAR) return VCAL_WEB_ERR_NO_FORMAT;
#if VCAL_WEB_ICAL
    // iCalendar is the engine's conversion of the very text a .vcs of the
    // selection holds, so both files carry the same items.
    std::string vcalendar;
    int32_t code = WriteVCalendar(document, &vcalendar);
    if (code != 0) return code;
    vCal_IcalOptions options{};
    options.noRepair = 1;
    vCal_IcalResult result;
    code = vCal_ToICalendar(vcalendar.data(), vcalendar.size(), &options, &result);
    if (code == 0) text->assign(result.text, result.length);
    vCal_FreeIcalResult(&result);
    return code;
#else
    return VCAL_WEB_ERR_NO_FORMAT;
#endif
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
    if (format == VCAL_WEB_FORMAT_ICALENDAR && vCalWeb_HasICalendar() == 0)
        return VCAL_WEB_ERR_NO_FORMAT;
    for (size_t i = 0; i < count; ++i)
        if (items[i] >= document.items.size()) return VCAL_WEB_ERR_BAD_ITEM;
    std::string out;
    int32_t code = 0;
    if (format == VCAL_WEB_FORMAT_EXPORT) {
        code = WriteExport(document, items, count, &out);
    } else {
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
