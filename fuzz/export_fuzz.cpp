// export_fuzz.cpp - the export line builders on arbitrary record contents:
// a PropertyParam filled from the input (presence flags, times, numbers,
// texts of any bytes and length, date chains) is turned into property
// chains for all three item types, added to a tree as an event and as a
// to-do, written with every writer, and the text parsed back. The folding
// builder is also called on its own with an input prefix.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "vcal/vcal_export.h"

namespace {

constexpr size_t kMostChainDates = 8;
constexpr size_t kMostTextLength = 600;  // several folds and QP soft breaks

char* TextOrNull(FuzzedDataProvider& in) {
    if (!in.ConsumeBool()) return nullptr;
    std::string text = in.ConsumeRandomLengthString(kMostTextLength);
    return strdup(text.c_str());
}

void FillChain(FuzzedDataProvider& in, MultiDate* head) {
    head->Time = in.ConsumeIntegral<uint32_t>();
    MultiDate** tail = &head->Next;
    size_t count = in.ConsumeIntegralInRange<size_t>(0, kMostChainDates);
    for (size_t i = 0; i < count; ++i) {
        MultiDate* node = static_cast<MultiDate*>(calloc(1, sizeof *node));
        if (!node) return;
        node->Time = in.ConsumeIntegral<uint32_t>();
        *tail = node;
        tail = &node->Next;
    }
}

void FillRecord(FuzzedDataProvider& in, PropertyParam* r) {
    vCal_InitializePropertyParam(r);
    int32_t* flags = &r->PropertyFlags.InvalidPropertySeen;
    uint64_t bits = in.ConsumeIntegral<uint64_t>();
    for (int i = 0; i < VCAL_PROPERTY_FLAG_COUNT; ++i)
        flags[i] = (bits >> i) & 1 ? (in.ConsumeBool() ? 1 : -7) : 0;  // any nonzero is "set"
    r->ItemType = in.ConsumeIntegral<uint16_t>();
    r->AAlarm.RunTime = in.ConsumeIntegral<uint32_t>();
    r->DAlarm.RunTime = in.ConsumeIntegral<uint32_t>();
    r->Categories = in.ConsumeIntegral<uint16_t>();
    r->Class = in.ConsumeIntegral<int32_t>();
    r->Completed = in.ConsumeIntegral<uint32_t>();
    r->DCreated = in.ConsumeIntegral<uint32_t>();
    r->Due = in.ConsumeIntegral<uint32_t>();
    r->DTEnd = in.ConsumeIntegral<uint32_t>();
    r->DTStart = in.ConsumeIntegral<uint32_t>();
    r->Priority = in.ConsumeIntegral<int32_t>();
    r->RNum = in.ConsumeIntegral<int32_t>();
    std::string status = in.ConsumeRandomLengthString(VCAL_STATUS_SIZE - 1);
    memcpy(r->Status, status.c_str(), status.size() + 1);
    FillChain(in, &r->ExDate);
    FillChain(in, &r->RDate);
    r->Attach = TextOrNull(in);
    r->Attendee = TextOrNull(in);
    r->Location = TextOrNull(in);
    r->RelatedTo = TextOrNull(in);
    r->Resources = TextOrNull(in);
    r->Uid = TextOrNull(in);
    r->Summary = TextOrNull(in);
    r->AAlarm.AlarmText = TextOrNull(in);
    // Last: takes what is left, so long descriptions are easy to reach.
    r->Description =
        in.ConsumeBool() ? strdup(in.ConsumeRemainingBytesAsString().c_str()) : nullptr;
}

void CheckChain(PropertyNode* first) {
    for (PropertyNode* node = first; node; node = node->next)
        if (node->line) (void)strlen(node->line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    std::string prefix = in.ConsumeRandomLengthString(100);
    std::string folded = in.ConsumeRandomLengthString(kMostTextLength);
    char* line = nullptr;
    int32_t code = ConvertPutStrInExportForm(&line, folded.c_str(), prefix.c_str());
    fuzz::Require(code == 0 || code == VCAL_ERR_NO_MEMORY, "ConvertPutStrInExportForm code");
    if (line) {
        // A text that is not ASCII goes out as quoted-printable UTF-8: its
        // parameters stand between the prefix and the prefix's ":".
        size_t kept = strlen(prefix.c_str());
        bool eightBit = false;
        for (unsigned char c : std::string(folded.c_str())) eightBit = eightBit || c >= 0x80;
        if (eightBit && kept > 0 && prefix[kept - 1] == ':') --kept;
        fuzz::Require(strncmp(line, prefix.c_str(), kept) == 0, "folded line lost its prefix");
        free(line);
    }

    PropertyParam record;
    FillRecord(in, &record);

    for (uint16_t type = VCAL_EXPORT_ITEM_CALENDAR; type <= VCAL_EXPORT_ITEM_TODO; ++type) {
        PropertyNode* chain = nullptr;
        if (vCal_ChangeFormatCTimeToPTree(&chain, type, &record, 0) == 0)
            CheckChain(chain);
        else
            fuzz::Require(chain == nullptr, "a failed chain was handed out");
        vCal_DestroyPropertyList(&chain);
    }

    PTree* tree = nullptr;
    code = vCal_AddxItemInfoToPTree(&tree, &record, VCAL_EXPORT_ITEM_EVENT, 0);
    fuzz::Require(code == 0 || tree == nullptr, "a new tree kept after a failure");
    if (tree) {
        vCal_AddxItemInfoToPTree(&tree, &record, VCAL_EXPORT_ITEM_TODO, 0);
        std::string written;
        fuzz::WriteAll(tree, &written);
        fuzz::Require(!written.empty(), "an exported tree wrote nothing");
        PTree* again = nullptr;
        code = fuzz::Parse(written, &again);
        fuzz::Require(code != VCAL_ERR_NO_BEGIN_VCALENDAR, "written text lost its calendar");
        if (again) DestroyParseTree(&again);
        DestroyParseTree(&tree);
    }

    fuzz::ReleaseRecord(&record);
    return 0;
}
