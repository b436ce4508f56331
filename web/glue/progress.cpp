// progress.cpp - the progress report from the engine to the page. In the
// worker it calls the module's onProgress hook, which posts a message to
// the page while the parse goes on; natively there is nobody to tell.
#include "web/glue/web_internal.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

// clang-format off
EM_JS(void, vcal_web_post_progress, (uint32_t percent), {
    if (Module["onProgress"]) Module["onProgress"](percent);
});
// clang-format on
#endif

namespace vcal_web {

namespace {
uint32_t gLastPercent = UINT32_MAX;
}

void ReportProgress(uint32_t percent) {
    if (percent == gLastPercent) return;
    gLastPercent = percent;
#ifdef __EMSCRIPTEN__
    vcal_web_post_progress(percent);
#endif
}

}  // namespace vcal_web
