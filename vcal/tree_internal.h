// What the tree's own files tell the rest of the engine about released
// nodes. A step that keeps a pointer into a caller's tree between calls
// (the item export remembers where it appended last, the query walk where
// a calendar's properties end) records this count with the pointer and
// trusts the pointer only while the count is the same: every calendar,
// event, to-do and property node is freed by the destroy calls of
// tree.cpp, and each of them raises the count before it frees anything.
#ifndef VCAL_TREE_INTERNAL_H
#define VCAL_TREE_INTERNAL_H

#include <stdint.h>

// How many times lists of calendar, event, to-do or property nodes have
// been released (in any thread) since the program started.
uint64_t NodeReleaseCount();

#endif
