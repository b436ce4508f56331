// Parse-tree nodes: creation state, destruction codes, flags and the
// valid-entity walk.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "vcal/vcal_tree.h"

namespace {

// Returns a single node that the caller must link into a list. The line is a heap copy because
// destroying the list frees it; a string literal could not be freed.
PropertyNode* Property(uint16_t id, const char* line) {
    PropertyNode* p = nullptr;
    EXPECT_EQ(vCal_CreatePropertyNode(&p), 0);
    p->id = id;
    p->line = strdup(line);
    return p;
}

// Two calendars: the first with two events (two properties each), the
// second with one to-do; every node owns heap memory.
PTree* BuildTree() {
    // Zeroed memory gives a tree without calendars. The counts stay 0 throughout, so tests on this
    // tree depend on the linked lists alone.
    PTree* tree = static_cast<PTree*>(std::calloc(1, sizeof(PTree)));
    VCalendarNode* first = nullptr;
    VCalendarNode* second = nullptr;
    EXPECT_EQ(vCal_CreateVCalendarNode(&first), 0);
    EXPECT_EQ(vCal_CreateVCalendarNode(&second), 0);
    first->properties = Property(VCAL_PROP_VERSION, "VERSION:1.0\r\n");
    // Each event is put in front of the earlier one, so the event made last heads the list.
    for (int i = 0; i < 2; ++i) {
        VEventNode* e = nullptr;
        EXPECT_EQ(vCal_CreateVEventNode(&e), 0);
        e->properties = Property(VCAL_PROP_SUMMARY, "SUMMARY:x\r\n");
        e->properties->next = Property(VCAL_PROP_DTSTART, "DTSTART:19960101T000000\r\n");
        e->next = first->events;
        first->events = e;
    }
    VTodoNode* t = nullptr;
    EXPECT_EQ(vCal_CreateVTodoNode(&t), 0);
    // This to-do has no properties, so destroying the tree also meets an empty property list.
    second->todos = t;
    first->next = second;
    tree->firstCalendar = first;
    return tree;
}

TEST(TreeTest, NodesStartEmptyAndValid) {
    VEventNode* e = nullptr;
    VTodoNode* t = nullptr;
    VCalendarNode* c = nullptr;
    PropertyNode* p = nullptr;
    ASSERT_EQ(vCal_CreateVEventNode(&e), 0);
    ASSERT_EQ(vCal_CreateVTodoNode(&t), 0);
    ASSERT_EQ(vCal_CreateVCalendarNode(&c), 0);
    ASSERT_EQ(vCal_CreatePropertyNode(&p), 0);
    // Comparing the bytes with a zeroed struct covers all flags at once, including ones added
    // later.
    const PropertyFlags zero{};
    EXPECT_EQ(e->valid, 1);
    EXPECT_EQ(t->valid, 1);
    EXPECT_EQ(e->propertyCount, 0);
    EXPECT_EQ(std::memcmp(&e->propertyFlags, &zero, sizeof zero), 0);
    EXPECT_EQ(std::memcmp(&c->propertyFlags, &zero, sizeof zero), 0);
    EXPECT_EQ(c->events, nullptr);
    EXPECT_EQ(c->nextEvent, nullptr);
    EXPECT_EQ(c->next, nullptr);
    EXPECT_EQ(p->id, 0);
    EXPECT_EQ(p->line, nullptr);
    // The destroy functions take the address of the list head, so that they can set the caller's
    // pointer to null, as checked below.
    EXPECT_EQ(vCal_DestroyVEventList(&e), 0);
    EXPECT_EQ(vCal_DestroyVTodoList(&t), 0);
    EXPECT_EQ(vCal_DestroyVCalendarList(&c), 0);
    EXPECT_EQ(vCal_DestroyPropertyList(&p), 0);
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(c, nullptr);
}

TEST(TreeTest, DestructionCodes) {
    // Two cases differ here: a null address gives VCAL_ERR_NULL_TREE, while a valid address
    // holding a null tree gives VCAL_ERR_NO_CALENDAR.
    EXPECT_EQ(DestroyParseTree(nullptr), VCAL_ERR_NULL_TREE);
    PTree* none = nullptr;
    EXPECT_EQ(DestroyParseTree(&none), VCAL_ERR_NO_CALENDAR);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(vCal_DestroyVCalendarList(nullptr), VCAL_ERR_NULL_ARG);
    EXPECT_EQ(vCal_DestroyVEventList(nullptr), VCAL_ERR_NULL_ARG);
    EXPECT_EQ(vCal_DestroyVTodoList(nullptr), VCAL_ERR_NULL_ARG);
    EXPECT_EQ(vCal_DestroyPropertyList(nullptr), VCAL_ERR_NULL_ARG);
    // An empty property list is no error, unlike a null address.
    PropertyNode* empty = nullptr;
    EXPECT_EQ(vCal_DestroyPropertyList(&empty), 0);

    PTree* tree = BuildTree();  // leak checking shows everything is freed
    EXPECT_EQ(DestroyParseTree(&tree), 0);
    EXPECT_EQ(tree, nullptr);
}

TEST(TreeTest, AnyValidEntity) {
    PTree* tree = BuildTree();
    VCalendarNode* first = tree->firstCalendar;
    VTodoNode* todo = first->next->todos;
    // Clears both events of the first calendar. With the second calendar's only to-do cleared as
    // well, nothing valid is left.
    for (VEventNode* e = first->events; e != nullptr; e = e->next) e->valid = 0;
    todo->valid = 0;
    EXPECT_EQ(vCal_AnyValidEntityInPTree(tree), 0);
    todo->valid = 1;  // one to-do in the last calendar
    EXPECT_EQ(vCal_AnyValidEntityInPTree(tree), 1);
    todo->valid = 0;
    // The second event is marked, so the walk must go on past an invalid first one.
    first->events->next->valid = 7;  // any non-zero value counts
    EXPECT_EQ(vCal_AnyValidEntityInPTree(tree), 1);
    // A null tree counts as having no valid entity; the result is 0 and not an error code.
    EXPECT_EQ(vCal_AnyValidEntityInPTree(nullptr), 0);
    DestroyParseTree(&tree);
}

TEST(TreeTest, PropertyFlagOfMapsEveryId) {
    PropertyFlags flags{};
    struct Case {
        uint16_t id;
        const int32_t* flag;
    };
    const Case cases[] = {
        {VCAL_PROP_AALARM, &flags.hasAAlarm},
        {VCAL_PROP_DAYLIGHT, &flags.hasDaylight},
        {VCAL_PROP_DUE, &flags.hasDue},
        {VCAL_PROP_DTEND, &flags.hasDtEnd},
        {VCAL_PROP_GEO, &flags.hasGeo},
        {VCAL_PROP_RELATED_TO, &flags.hasRelatedTo},
        {VCAL_PROP_VERSION, &flags.hasVersion},
        {VCAL_PROP_EXRULE, &flags.hasExRule},
        {VCAL_PROP_X, &flags.hasX},
        {VCAL_PROP_EXNUM, nullptr},
        {VCAL_PROP_NONE, nullptr},
        {VCAL_PROP_COUNT + 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Compares addresses, not values: the function must return a pointer to the very field
        // inside flags. Ids without a flag, and the id just past the last one, give null.
        EXPECT_EQ(vCal_PropertyFlagOf(&flags, c.id), c.flag);
    }
    // Every id with a flag has its own: setting them all sets 36 distinct flags.
    for (uint16_t id = 1; id <= VCAL_PROP_COUNT; ++id)
        if (int32_t* f = vCal_PropertyFlagOf(&flags, id)) ++*f;
    int32_t total = 0;
    // Reads the struct as an array of int32_t. This needs InvalidPropertySeen to stay the first
    // field and all VCAL_PROPERTY_FLAG_COUNT fields to have that type.
    const int32_t* all = &flags.InvalidPropertySeen;
    for (int i = 0; i < VCAL_PROPERTY_FLAG_COUNT; ++i) {
        // Two ids sharing one flag would have raised it to 2.
        EXPECT_LE(all[i], 1) << i;
        total += all[i];
    }
    // One less than the number of ids, because VCAL_PROP_EXNUM has no flag.
    EXPECT_EQ(total, VCAL_PROP_COUNT - 1);
    EXPECT_EQ(flags.InvalidPropertySeen, 0);
    EXPECT_EQ(flags.reserved, 0);
    vCal_PropertyFlagSetFalse(&flags);
    EXPECT_EQ(flags.hasDue, 0);
}

}  // namespace
