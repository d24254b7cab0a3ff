// Owning holders for the codec libraries' objects: each frees its object with the matching call.
#pragma once

#include "FFmpegApi.h"
#include "FFmpegLoader.h"

#include <memory>
#include <mutex>

struct TFrameFree {
    // The free calls that take the pointer's address get the deleter's local copy; the unique_ptr
    // clears its own pointer either way.
    void operator()(AVFrame* p) const { ff::av_frame_free(&p); }
};
using TFramePtr = std::unique_ptr<AVFrame, TFrameFree>;

struct TPacketFree {
    void operator()(AVPacket* p) const { ff::av_packet_free(&p); }
};
using TPacketPtr = std::unique_ptr<AVPacket, TPacketFree>;

// An opened codec is closed under the codec lock.
struct TCodecContextFree {
    void operator()(AVCodecContext* p) const {
        std::lock_guard lock(CodecLock());
        ff::avcodec_free_context(&p);
    }
};
using TCodecContextPtr = std::unique_ptr<AVCodecContext, TCodecContextFree>;

struct TSwsFree {
    void operator()(SwsContext* p) const { ff::sws_freeContext(p); }
};
using TSwsPtr = std::unique_ptr<SwsContext, TSwsFree>;

struct TSwrFree {
    void operator()(SwrContext* p) const { ff::swr_free(&p); }
};
using TSwrPtr = std::unique_ptr<SwrContext, TSwrFree>;

struct TFilterGraphFree {
    void operator()(AVFilterGraph* p) const { ff::avfilter_graph_free(&p); }
};
using TFilterGraphPtr = std::unique_ptr<AVFilterGraph, TFilterGraphFree>;

struct TFilterInOutFree {
    void operator()(AVFilterInOut* p) const { ff::avfilter_inout_free(&p); }
};
using TFilterInOutPtr = std::unique_ptr<AVFilterInOut, TFilterInOutFree>;

struct TAudioFifoFree {
    // av_audio_fifo_free, like sws_freeContext and av_parser_close, takes the object pointer
    // itself, not its address.
    void operator()(AVAudioFifo* p) const { ff::av_audio_fifo_free(p); }
};
using TAudioFifoPtr = std::unique_ptr<AVAudioFifo, TAudioFifoFree>;

struct TBsfFree {
    void operator()(AVBSFContext* p) const { ff::av_bsf_free(&p); }
};
using TBsfPtr = std::unique_ptr<AVBSFContext, TBsfFree>;

struct TParserFree {
    void operator()(AVCodecParserContext* p) const { ff::av_parser_close(p); }
};
using TParserPtr = std::unique_ptr<AVCodecParserContext, TParserFree>;

struct TDictionaryFree {
    // av_dict_free frees every entry and the dictionary itself.
    void operator()(AVDictionary* p) const { ff::av_dict_free(&p); }
};
using TDictionaryPtr = std::unique_ptr<AVDictionary, TDictionaryFree>;

struct TAvFree {
    void operator()(void* p) const { ff::av_free(p); }
};
// For plain buffers from the libraries' allocator, freed with av_free; T only sets the pointer's
// type.
template <typename T> using TAvBufferPtr = std::unique_ptr<T, TAvFree>;

struct TBufferPoolFree {
    // av_buffer_pool_uninit marks the pool to be freed; its memory goes once every buffer taken
    // from it has been returned.
    void operator()(AVBufferPool* p) const { ff::av_buffer_pool_uninit(&p); }
};
using TBufferPoolPtr = std::unique_ptr<AVBufferPool, TBufferPoolFree>;

struct TSubtitleFree {
    void operator()(AVSubtitle* p) const {
        // avsubtitle_free frees only the subtitle's contents, so the struct, which must come from
        // new, is deleted afterwards.
        ff::avsubtitle_free(p);
        delete p;
    }
};
using TSubtitlePtr = std::unique_ptr<AVSubtitle, TSubtitleFree>;
