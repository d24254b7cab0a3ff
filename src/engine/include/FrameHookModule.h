/* The entry points of a frame-hook module ("vhook"): a shared library loaded by file name.
   Plain C so that modules can be written in either language. */
#ifndef QUINTOR_FRAME_HOOK_MODULE_H
#define QUINTOR_FRAME_HOOK_MODULE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One picture: the planes and their line sizes in bytes. */
typedef struct TFrameHookPicture {
    uint8_t* data[4];
    int linesize[4];
} TFrameHookPicture;

/* Optional unless arguments are given. argv[0] is the module's name, argv[1..argc-1] its arguments.
   Stores the module's context in *ctxp; 0 means success. */
typedef int (*TFrameHookConfigure)(void** ctxp, int argc, char* argv[]);
/* Required. May change the picture in place; pixFmt is a libavutil pixel format, pts in microseconds. */
typedef void (*TFrameHookProcess)(void* ctx, TFrameHookPicture* picture, int pixFmt, int width, int height,
                                  int64_t pts);
/* Optional: called when the chain is released. */
typedef void (*TFrameHookRelease)(void* ctx);

#ifdef __cplusplus
}
#endif

#endif
