/*
 * repair.h - the repair pass in the tool: `vcal repair` and the lenient
 * read that list, expand, cat and export start from (repair.cpp).
 */
#ifndef VCAL_TOOLS_REPAIR_H
#define VCAL_TOOLS_REPAIR_H

#include <string>
#include <vector>

#include "tools/vcal/cli.h"
#include "vcal/vcal_repair.h"

namespace vcalcli {

/* `vcal repair FILE [-o OUT]`. */
int RunRepair(int argc, char** argv);

/* Lists the notes of a repair on standard error, one per line, as
   "NAME:LINE: repaired|left out|item left out: text". */
void PrintRepairNotes(const std::string& name, const vCal_RepairResult& result);

/* The lenient read of list, expand, cat and export: path read whole,
   repaired, and the repaired text parsed into *out (the strict parse when
   the repair cannot run). On standard error: every line or item the
   repair left out, and the number of other repairs ("vcal repair FILE"
   lists them). *itemsDropped receives the items the repair could not keep.
   False (after the reason) when the input cannot be read. */
bool ReadRepairAndParse(const std::string& path, bool quiet, Parsed* out, uint64_t* itemsDropped);
/* The same on an input already read (standard input). */
void RepairAndParse(const std::string& path, std::string bytes, bool quiet, Parsed* out,
                    uint64_t* itemsDropped);

/* The repairs `vcal repair` would make to an input: for `vcal check`,
   which reports them after the strict parser's messages. */
struct RepairPreview {
    bool ran = false;                   /* the input could be read again and repaired */
    bool unchanged = false;             /* it passes through as it is */
    bool empty = false;                 /* nothing of it could be kept */
    std::vector<vCal_RepairNote> notes; /* texts owned by `texts` */
    std::vector<std::string> texts;
    uint64_t itemsDropped = 0;
};

/* Repairs path again (standard input: pipeCopy, the part of it that was
   kept) into *preview. */
void PreviewRepairs(const std::string& path, const std::string& pipeCopy, RepairPreview* preview);

/* "Repair, line N: repaired: text" (or "Repair: ..." for the whole input),
   one per note, and the closing line of the preview. */
std::vector<std::string> RepairPreviewLines(const RepairPreview& preview);

}  // namespace vcalcli

#endif
