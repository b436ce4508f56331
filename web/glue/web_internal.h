/*
 * web_internal.h - what the parts of the web layer share: the open
 * document and the progress report towards the page.
 */
#ifndef VCAL_WEB_WEB_INTERNAL_H
#define VCAL_WEB_WEB_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vcal/vcal_record.h"
#include "vcal/vcal_tree.h"

namespace vcal_web {

/* One event or to-do of the document, in the order the page lists them:
   calendar by calendar, events first, then to-dos, each in stream order. */
struct Item {
    void* node;        /* VEventNode or VTodoNode (one layout) */
    uint16_t type;     /* VCAL_ITEM_EVENT or VCAL_ITEM_TODO */
    uint32_t calendar; /* 1-based */
    uint32_t position; /* 1-based among the items of its kind in its calendar */
    int32_t offset;    /* minutes added to times without a zone */
};

struct Note {
    uint32_t line;
    int32_t action;
    std::string text;
};

struct Document {
    bool open = false;
    PTreeHandle tree = nullptr;
    int32_t code = 0;
    int32_t mode = 0;
    int32_t floatingOffset = 0;
    size_t inputSize = 0;
    std::string version;
    std::string problem; /* why nothing could be read, or "" */
    std::string encoding;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    std::vector<Note> repairs;
    uint64_t itemsDropped = 0;
    bool repaired = false;
    bool icalendar = false; /* the input is an iCalendar (VERSION:2.0) document */
    std::vector<Item> items;
};

Document& Current();

/* The item's record, converted by the engine with the item's offset (none
   for an all-day item, whose dates stay as written); the conversion's
   code. ReleaseRecord frees what the conversion gave the record. */
int32_t ConvertItem(const Item& item, PropertyParam* record, bool* allDay);
void ReleaseRecord(PropertyParam* record);
void Reset(Document& document);

/* Tells the page how far the work is, in percent (0 to 100). Repeated
   values are not passed on. */
void ReportProgress(uint32_t percent);

/* Progress spans of the steps: reading (repair and parse) up to
   kParsedPercent, describing the items up to kDescribedPercent. */
constexpr uint32_t kParsedPercent = 50;
constexpr uint32_t kDescribedPercent = 99;

}  // namespace vcal_web

#endif
