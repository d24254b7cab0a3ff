/* Stand-ins for libdvddec.so: one whose DVDInitialize refuses, one lacking DVDGetTitle. */
#include <stdint.h>

/* Returns 0 when built with FAKE_REFUSES_INIT and 1 otherwise; the argument is ignored. */
int32_t DVDInitialize(const char* initText) {
    (void)initText;
#ifdef FAKE_REFUSES_INIT
    return 0;
#else
    return 1;
#endif
}

/* Each use defines an empty function, so the symbol exists; leaving DVDGetTitle out under
   FAKE_LACKS_GET_TITLE builds a library that lacks it. */
#define STUB(name)                                                                                           \
    void name(void) {}
STUB(DVDEnumTitle)
#ifndef FAKE_LACKS_GET_TITLE
STUB(DVDGetTitle)
#endif
STUB(DVDSetParam)
STUB(DVDGetLibVersion)
STUB(DVDOpenSource)
STUB(DVDReadSource)
STUB(DVDSeekSource)
STUB(DVDCloseSource)
STUB(DVDGetSourceTitle)
STUB(DVDGetLastError)
STUB(DVDGetTitleRole)
