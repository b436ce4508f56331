/*
 * vcal_codes.h - result codes of the vCalendar engine (decimal values are
 * part of the interface: callers and log readers compare them).
 */
#ifndef VCAL_VCAL_CODES_H
#define VCAL_VCAL_CODES_H

enum {
    VCAL_OK = 0,
    VCAL_ERR_BROKEN_BLOCK = 95747, /* cannot recover from the block structure */
    VCAL_ERR_BAD_CLASS = 95748,
    VCAL_ERR_BAD_DATETIME = 95749,
    VCAL_ERR_BAD_DAY = 95750,
    VCAL_ERR_NULL_ERRMESG = 95751,
    VCAL_ERR_NO_LINE = 95752, /* reader returned success without a line */
    VCAL_ERR_NO_CALENDAR = 95753,
    VCAL_ERR_END_OF_STREAM = 95755,
    VCAL_END_OF_WALK = 95756, /* ordinary end of a walk, not logged */
    VCAL_ERR_NULL_LIST = 95759,
    VCAL_ERR_BAD_HOUR = 95760,
    VCAL_ERR_BAD_MINUTE = 95762,
    VCAL_ERR_BAD_MONTH = 95763,
    VCAL_ERR_BAD_ITEM_TYPE = 95764,
    VCAL_ERR_NO_KEPT_CALENDAR = 95765, /* also: nothing marked for the selective writer */
    VCAL_ERR_NO_BEGIN_VCALENDAR = 95766,
    VCAL_ERR_NULL_ARG = 95767,
    VCAL_ERR_NO_MEMORY = 95768,
    VCAL_ERR_NULL_TREE = 95771,
    VCAL_ERR_PARSE_ERRORS = 95772, /* parsed, but the error text is not empty */
    VCAL_ERR_NULL_LINE_TOTAL = 95774,
    VCAL_ERR_BAD_PROPERTY_STR = 95776,
    VCAL_ERR_NULL_RECORD = 95777,
    VCAL_ERR_NULL_TEXT = 95778,
    VCAL_ERR_BUFFER_TOO_SMALL = 95779,
    VCAL_ERR_NULL_BUFFER = 95780,
    VCAL_ERR_NULL_STREAM = 95781,
    VCAL_ERR_NULL_CALLBACK = 95782, /* NextByteGet */
    VCAL_ERR_NULL_PUTFUNC = 95783,
    VCAL_ERR_NOT_A_DATE_PROPERTY = 95784,
    VCAL_ERR_UNCLOSED_CALENDAR = 95785,
    VCAL_ERR_NULL_CALENDAR = 95787,
    VCAL_ERR_NULL_VERSION = 95790,
    VCAL_ERR_NULL_WARNING = 95793,
    VCAL_ERR_BAD_VERSION = 95794,
    VCAL_ERR_YEAR_OUT_OF_RANGE = 95796
};

#endif
