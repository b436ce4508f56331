/*
 * vcal.h - the whole exported interface of libvcal in one include: the
 * vCalendar engine, the foundation library it stands on, and the error log.
 * Each header can also be included on its own.
 */
#ifndef VCAL_VCAL_H
#define VCAL_VCAL_H

#include "errlog/errlog.h"
#include "kvlib/kv_mem.h"
#include "kvlib/kv_list.h"
#include "kvlib/kv_date.h"
#include "kvlib/kv_daterecur.h"
#include "kvlib/kv_profile.h"
#include "kvlib/kv_tz.h"
#include "vcal/vcal_codes.h"
#include "vcal/vcal_tree.h"
#include "vcal/vcal_reader.h"
#include "vcal/vcal_messages.h"
#include "vcal/vcal_check.h"
#include "vcal/vcal_datetime.h"
#include "vcal/vcal_parser.h"
#include "vcal/vcal_recur.h"
#include "vcal/vcal_record.h"
#include "vcal/vcal_writer.h"
#include "vcal/vcal_query.h"
#include "vcal/vcal_export.h"
#include "vcal/vcal_charset.h"
#include "vcal/vcal_repair.h"
#include "vcal/vcal_ical.h"

#endif
