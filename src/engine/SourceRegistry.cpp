/*
 * Keeps a table of name prefixes and their source factories, and wraps each opened TSource in a
 * custom AVIOContext whose callbacks forward to it. The Sources map owns every such source, keyed
 * by its context. This lets InputSourceFacts and InputSubpictureEvents reach the source of an open
 * input, and lets freeIO release the context and source together. OpenInputFile and OpenOutputIO
 * choose between the library's own open, a local file or FIFO, and a registered source.
 * CloseInputFile and CloseOutputIO release what those made.
 */
#include "SourceRegistry.h"

#include "FFmpegApi.h"
#include "FFmpegLogger.h"
#include "FileSource.h"
#include "InterruptibleOpen.h"

#include <map>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

constexpr int ioBufferSize = 32768;

// One Lock guards both maps.
struct TRegistry {
    std::mutex Lock;
    std::map<std::string, TSourceFactory> Factories;
    // The sources behind the custom I/O contexts made here.
    std::map<AVIOContext*, std::unique_ptr<TSource>> Sources;
};

TRegistry& registry() {
    static TRegistry r;
    return r;
}

// The longest registered prefix of the name.
bool findFactory(const std::string& name, std::string& prefix, TSourceFactory& factory) {
    TRegistry& r = registry();
    std::lock_guard guard(r.Lock);
    bool found = false;
    for (const auto& [p, f] : r.Factories) {
        // The longest match wins: with "x" and "xy:" registered, "xy:disc" picks "xy:", and its
        // factory gets "disc".
        if (name.compare(0, p.size(), p) == 0 && (!found || p.size() > prefix.size())) {
            prefix = p;
            factory = f;
            found = true;
        }
    }
    return found;
}

int readPacket(void* opaque, uint8_t* buffer, int size) {
    const int n = static_cast<TSource*>(opaque)->Read(buffer, size);
    // The I/O layer expects AVERROR_EOF rather than 0 at end of data; negative results pass
    // through unchanged.
    return n == 0 ? AVERROR_EOF : n;
}

int writePacket(void* opaque, uint8_t* buffer, int size) {
    return static_cast<TSource*>(opaque)->Write(buffer, size);
}

int64_t seek(void* opaque, int64_t offset, int whence) {
    // AVSEEK_FORCE is stripped, so Seek sees a plain whence or AVSEEK_SIZE.
    return static_cast<TSource*>(opaque)->Seek(offset, whence & ~AVSEEK_FORCE);
}

// The context's opaque is the source's raw pointer, valid while its Sources entry lives. On any
// failure the source is destroyed when the unique_ptr goes out of scope, and no entry is left.
AVIOContext* makeIO(std::unique_ptr<TSource> source, bool write, bool seekable = true) {
    auto* buffer = static_cast<unsigned char*>(ff::av_malloc(ioBufferSize));
    if (!buffer) return nullptr;
    AVIOContext* pb = ff::avio_alloc_context(buffer, ioBufferSize, write ? 1 : 0, source.get(), readPacket,
                                             write ? writePacket : nullptr, seek);
    if (!pb) {
        ff::av_free(buffer);
        return nullptr;
    }
    // For FIFOs and unseekable outputs, so the library does not try to seek.
    if (!seekable) pb->seekable = 0;
    TRegistry& r = registry();
    std::lock_guard guard(r.Lock);
    r.Sources[pb] = std::move(source);
    return pb;
}

// Frees a custom I/O context made by makeIO together with its source; false for any other context.
bool freeIO(AVIOContext* pb) {
    // The source is destroyed on return, after the context is freed and outside the lock.
    std::unique_ptr<TSource> source;
    {
        TRegistry& r = registry();
        std::lock_guard guard(r.Lock);
        auto it = r.Sources.find(pb);
        if (it == r.Sources.end()) return false;
        source = std::move(it->second);
        r.Sources.erase(it);
    }
    // avio_context_free leaves the buffer, which the context may have reallocated, so pb->buffer
    // is freed rather than the original pointer.
    ff::av_freep(&pb->buffer);
    ff::avio_context_free(&pb);
    return true;
}

} // namespace

int TSource::Write(const uint8_t*, int) {
    // Sources that cannot be written report ENOSYS.
    return AVERROR(ENOSYS);
}

void RegisterSource(const std::string& prefix, TSourceFactory factory) {
    TRegistry& r = registry();
    std::lock_guard guard(r.Lock);
    // Registering an existing prefix replaces its factory.
    r.Factories[prefix] = std::move(factory);
}

void UnregisterSource(const std::string& prefix) {
    TRegistry& r = registry();
    std::lock_guard guard(r.Lock);
    r.Factories.erase(prefix);
}

bool SourceRegistered(const std::string& prefix) {
    TRegistry& r = registry();
    std::lock_guard guard(r.Lock);
    return r.Factories.count(prefix) != 0;
}

bool IsSourceName(const std::string& name) {
    std::string prefix;
    TSourceFactory factory;
    return findFactory(name, prefix, factory);
}

std::unique_ptr<TSource> OpenSource(const std::string& name, bool write, std::string& error) {
    std::string prefix;
    TSourceFactory factory;
    if (!findFactory(name, prefix, factory)) {
        error = name + ": no source is registered for this name";
        return nullptr;
    }
    error.clear();
    // error is cleared first, so a factory that fails without a message gets the generic one.
    std::unique_ptr<TSource> source = factory(name.substr(prefix.size()), write, error);
    if (!source && error.empty()) error = name + ": cannot open";
    return source;
}

namespace {

// A local FIFO, whose opening waits for a writer.
bool isFifo(const std::string& name) {
    const std::string path = LocalFilePath(name);
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

} // namespace

int OpenInputFile(AVFormatContext** ctx, const std::string& name, const AVInputFormat* fmt,
                  AVDictionary** options, std::string* errorText) {
    if (!ctx) return AVERROR(EINVAL);
    // A FIFO is recognised before anything else, because opening it blocks until a writer comes;
    // it is opened with OpenInterruptibly.
    const bool fifo = isFifo(name);
    // A plain name goes straight to the library, and *ctx is left to it.
    if (!fifo && !IsSourceName(name)) return ff::avformat_open_input(ctx, name.c_str(), fmt, options);

    // This frees a context the caller supplied too, as avformat_open_input does on failure.
    auto dropContext = [ctx] {
        if (*ctx) ff::avformat_free_context(*ctx);
        *ctx = nullptr;
    };
    std::string error;
    std::unique_ptr<TSource> source;
    // A registered source that fails to open reports ENOENT.
    int failure = AVERROR(ENOENT);
    if (fifo) {
        const int fd = OpenInterruptibly(LocalFilePath(name), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) source = std::make_unique<TFileSource>(fd);
        failure = AVERROR(-fd);
    } else {
        source = OpenSource(name, false, error);
    }
    if (!source) {
        if (!error.empty()) {
            FFLogger()->Log(nullptr, llError, error);
            if (errorText) *errorText = error;
        }
        dropContext();
        return failure;
    }
    // A caller may pass a context it has already allocated; otherwise one is made here.
    if (!*ctx) *ctx = ff::avformat_alloc_context();
    AVIOContext* pb = *ctx ? makeIO(std::move(source), false, !fifo) : nullptr;
    if (!pb) {
        dropContext();
        return AVERROR(ENOMEM);
    }
    (*ctx)->pb = pb;
    (*ctx)->flags |= AVFMT_FLAG_CUSTOM_IO;
    const int result = ff::avformat_open_input(ctx, name.c_str(), fmt, options); // frees *ctx on failure
    // With custom I/O the failed open does not free pb, so freeIO releases it and its source.
    if (result < 0) freeIO(pb);
    return result;
}

void CloseInputFile(AVFormatContext** ctx) {
    if (!ctx || !*ctx) return;
    // pb and the flag are read first, because closing nulls *ctx; a context without custom I/O has
    // its pb closed by the library.
    AVIOContext* pb = (*ctx)->pb;
    const bool custom = ((*ctx)->flags & AVFMT_FLAG_CUSTOM_IO) != 0;
    ff::avformat_close_input(ctx);
    if (custom && pb) freeIO(pb);
}

TSourceFacts InputSourceFacts(const AVFormatContext* ctx) {
    // Only custom-I/O contexts can have a source; Facts is read under the lock.
    if (!ctx || !ctx->pb || !(ctx->flags & AVFMT_FLAG_CUSTOM_IO)) return {};
    TRegistry& r = registry();
    std::lock_guard guard(r.Lock);
    auto it = r.Sources.find(ctx->pb);
    return it == r.Sources.end() ? TSourceFacts{} : it->second->Facts();
}

bool InputSubpictureEvents(const AVFormatContext* ctx, int id, TSubpictureEvents& events) {
    if (!ctx || !ctx->pb || !(ctx->flags & AVFMT_FLAG_CUSTOM_IO)) return false;
    TSource* source = nullptr;
    {
        TRegistry& r = registry();
        std::lock_guard guard(r.Lock);
        auto it = r.Sources.find(ctx->pb);
        if (it == r.Sources.end()) return false;
        // The pointer is taken under the lock and used after it is released.
        source = it->second.get();
    }
    // The input's owner keeps the source open; the long reading holds no lock.
    return source->SubpictureEvents(id, events);
}

int OpenOutputIO(AVIOContext** pb, const std::string& name, TOutputTarget* target) {
    if (!pb) return AVERROR(EINVAL);
    *pb = nullptr;
    // A failure leaves target empty.
    if (target) *target = {};
    const std::string path = LocalFilePath(name);
    if (!path.empty()) {
        std::unique_ptr<TFileSource> file;
        TOutputTarget opened;
        opened.Path = path;
        // Only a caller that learns of the partial file can give it its name.
        const int ret =
            target ? OpenOutputFile(path, file, opened) : OpenFileInPlace(path, file, opened.Created);
        if (ret < 0) return ret;
        const bool seekable = file->Seekable();
        *pb = makeIO(std::move(file), true, seekable);
        if (!*pb) {
            // makeIO has already destroyed the file; the created file, or its partial name when
            // there is one, is removed.
            const std::string written = opened.Partial.empty() ? path : opened.Partial;
            RemoveCreatedFile(written, opened.Created);
            if (!opened.Partial.empty()) ForgetPartialOutput(opened.Partial);
            return AVERROR(ENOMEM);
        }
        if (target) *target = opened;
        return 0;
    }
    // Any other name, neither local nor registered, is opened by the library.
    if (!IsSourceName(name)) return ff::avio_open(pb, name.c_str(), AVIO_FLAG_WRITE);
    std::string error;
    std::unique_ptr<TSource> source = OpenSource(name, true, error);
    if (!source) {
        FFLogger()->Log(nullptr, llError, error);
        return AVERROR(EIO);
    }
    *pb = makeIO(std::move(source), true);
    return *pb ? 0 : AVERROR(ENOMEM);
}

void CloseOutputIO(AVIOContext** pb) {
    if (!pb || !*pb) return;
    // Buffered bytes are flushed to Write before the context goes. When freeIO does not know the
    // context, it came from avio_open and is closed by avio_closep, which nulls *pb.
    ff::avio_flush(*pb);
    if (freeIO(*pb))
        *pb = nullptr;
    else
        ff::avio_closep(pb);
}
