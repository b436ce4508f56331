/*
 * repair.h - the repair pass in the tool: `vcal repair` and the lenient
 * read that list, expand, cat and export start from (repair.cpp).
 */
#ifndef VCAL_TOOLS_REPAIR_H
#define VCAL_TOOLS_REPAIR_H

#include <string>

#include "vcal/vcal_repair.h"

namespace vcalcli {

/* `vcal repair FILE [-o OUT]`. */
int RunRepair(int argc, char** argv);

/* Lists the notes of a repair on standard error, one per line, as
   "NAME:LINE: repaired|left out|item left out: text". */
void PrintRepairNotes(const std::string& name, const vCal_RepairResult& result);

}  // namespace vcalcli

#endif
