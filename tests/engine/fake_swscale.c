/* A stand-in for libswscale built two ways: one lacking a symbol, one of a foreign major version. */

unsigned swscale_version(void) { return FAKE_MAJOR << 16; }

#define STUB(name) void name(void) {}
#ifdef FAKE_LACKS_SWS_SCALE
#define QD_FAKE_LIST(X) X(sws_getContext) X(sws_getCachedContext) X(sws_freeContext) X(sws_get_class) \
    X(sws_alloc_context) X(sws_init_context) X(sws_isSupportedInput) X(sws_isSupportedOutput)
#else
#define QD_FAKE_LIST(X) X(sws_getContext) X(sws_getCachedContext) X(sws_freeContext) X(sws_scale) \
    X(sws_get_class) X(sws_alloc_context) X(sws_init_context) X(sws_isSupportedInput) X(sws_isSupportedOutput)
#endif
QD_FAKE_LIST(STUB)
