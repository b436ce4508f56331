/*
 * table_internal.h - the item table's state shared by its files (rows in
 * table.cpp, selection in table_select.cpp).
 */
#ifndef VCAL_VIEWER_TABLE_INTERNAL_H
#define VCAL_VIEWER_TABLE_INTERNAL_H

#include <stddef.h>

#include "viewer/viewer.h"

struct RowTable {
    Widget grid = nullptr;    /* the item grid, null before the window */
    RowEntry* head = nullptr; /* row list in row order */
    RowEntry* tail = nullptr;
    RowEntry** index = nullptr;  /* index[n] is the entry of row n */
    size_t count = 0;            /* entries in the list and the index */
    size_t capacity = 0;         /* slots allocated in the index */
    const PTree* tree = nullptr; /* the tree the nodes of the rows belong to */
    /* The entries holding a record, oldest at keptNext (see RowRecord). */
    RowEntry* kept[VCAL_ROW_RECORDS_KEPT] = {};
    size_t keptNext = 0;
};

extern RowTable gRowTable;

/* True while the rows belong to the tree the plug-in holds (or there are
   none); otherwise releases them (their tree is gone) and gives false. */
bool RowsAreCurrent();
/* Sets the entry's selection mark when its tree is still there. */
void MarkRow(RowEntry* entry, int32_t selected);

#endif /* VCAL_VIEWER_TABLE_INTERNAL_H */
