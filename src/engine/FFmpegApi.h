// The codec and sound libraries as the engine sees them: the library headers for types,
// and one table of function pointers per library, filled by name at run time (FFmpegLoader).
// Engine code calls ff::name(...) only; no target links these libraries.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavcodec/dv_profile.h>
#include <libavdevice/avdevice.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/avstring.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/fifo.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
#include <libavutil/rational.h>
#include <libavutil/samplefmt.h>
#include <libavutil/time.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
#include <SDL2/SDL.h>
}

#include "FFmpegSymbols.h"

namespace ff {
#define QD_FF_DECLARE(name) extern decltype(&::name) name;
#define QD_FF_DECLARE_VAR(name) extern decltype(&::name) name;
QD_ALL_FUNCTIONS(QD_FF_DECLARE)
QD_ALL_VARIABLES(QD_FF_DECLARE_VAR)
#undef QD_FF_DECLARE
#undef QD_FF_DECLARE_VAR
} // namespace ff
