/*
 * Checks the source registry: name prefixes given to RegisterSource lead to factories that make
 * TSource objects, and OpenInputFile, OpenOutputIO and their close functions send matching names
 * through them, while other names open as files. Each test registers mem:, whose factory records
 * requests and hands out TMemorySource objects over TMemory buffers kept in the fixture's map, so
 * tests can preload input, check written bytes after closing and count live sources. TearDown
 * unregisters it, since the factory captures the fixture. Further tests cover failed opens, a
 * source's reason for failing, and FIFO opens ended by InterruptWaitingOpens.
 */
#include "FFmpegApi.h"
#include "FFmpegLoader.h"
#include "InterruptibleOpen.h"
#include "ScratchFolder.h"
#include "SourceRegistry.h"

#include <gtest/gtest.h>

#include <ostream>

#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string media(const std::string& name) {
    return std::string(QUINTOR_PROBE_MEDIA_DIR) + "/" + name;
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Bytes in memory, shared with the test so that written data can be checked after closing.
struct TMemory {
    std::string Bytes;
    // Open is raised in each source's constructor and lowered in its destructor, so zero after
    // closing shows every source on this buffer was destroyed.
    int Open = 0;
};

class TMemorySource : public TSource {
  public:
    explicit TMemorySource(std::shared_ptr<TMemory> memory) : memory_(std::move(memory)) { ++memory_->Open; }
    ~TMemorySource() override { --memory_->Open; }
    int Read(uint8_t* buffer, int size) override {
        // At most the bytes left after position_ are read: 10 bytes at position 8 with size 4 give
        // 2. At or past the end, n is not positive and 0 is returned.
        const int64_t n = std::min<int64_t>(size, int64_t(memory_->Bytes.size()) - position_);
        if (n <= 0) return 0;
        memory_->Bytes.copy(reinterpret_cast<char*>(buffer), size_t(n), size_t(position_));
        position_ += n;
        return int(n);
    }
    int Write(const uint8_t* buffer, int size) override {
        // A write past the end first grows the string, filling any gap left by a seek beyond the
        // end with zero bytes, then overwrites in place; writing 3 bytes at position 2 of an empty
        // buffer gives 5 bytes.
        if (memory_->Bytes.size() < size_t(position_ + size)) memory_->Bytes.resize(size_t(position_ + size));
        memory_->Bytes.replace(size_t(position_), size_t(size), reinterpret_cast<const char*>(buffer),
                               size_t(size));
        position_ += size;
        return size;
    }
    int64_t Seek(int64_t offset, int whence) override {
        const int64_t size = int64_t(memory_->Bytes.size());
        switch (whence) {
        // AVSEEK_SIZE only asks for the total size and leaves position_ where it is.
        case AVSEEK_SIZE:
            return size;
        case SEEK_SET:
            position_ = offset;
            break;
        case SEEK_CUR:
            position_ += offset;
            break;
        case SEEK_END:
            position_ = size + offset;
            break;
        default:
            // Any other whence is refused with EINVAL.
            return AVERROR(EINVAL);
        }
        return position_;
    }

  private:
    std::shared_ptr<TMemory> memory_;
    int64_t position_ = 0;
};

class SourceRegistryTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(FFLoader().LoadLibs(ConverterLibraries)) << FFLoader().LastErrorText();
    }

    void SetUp() override {
        // The factory gets the name after mem:, records it with (write) for writable opens, fails
        // missing with a reason, and otherwise reuses the buffer under that name or makes an empty
        // one.
        RegisterSource(
            "mem:",
            [this](const std::string& rest, bool write, std::string& error) -> std::unique_ptr<TSource> {
                requested.push_back(rest + (write ? " (write)" : ""));
                if (rest == "missing") {
                    error = "mem:missing is not there";
                    return nullptr;
                }
                auto& memory = memories[rest];
                if (!memory) memory = std::make_shared<TMemory>();
                return std::make_unique<TMemorySource>(memory);
            });
    }
    void TearDown() override { UnregisterSource("mem:"); }

    std::map<std::string, std::shared_ptr<TMemory>> memories;
    std::vector<std::string> requested;
};

TEST_F(SourceRegistryTest, NamesArePickedByTheirLongestRegisteredPrefix) {
    // This factory returns no source, so an open under mem:long: must fail without the mem:
    // factory being asked.
    RegisterSource("mem:long:",
                   [](const std::string&, bool, std::string&) { return std::unique_ptr<TSource>(); });
    EXPECT_TRUE(IsSourceName("mem:x"));
    EXPECT_TRUE(SourceRegistered("mem:"));
    // Prefixes match only at the start of a name, and case counts.
    EXPECT_FALSE(IsSourceName("MEM:x"));
    EXPECT_FALSE(IsSourceName("/tmp/mem:x"));
    std::string error;
    EXPECT_EQ(OpenSource("mem:long:y", false, error), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(requested.empty());
    // mem:lon is shorter than mem:long:, so only mem: matches and its factory sees lon.
    EXPECT_NE(OpenSource("mem:lon", false, error), nullptr);
    EXPECT_EQ(requested, std::vector<std::string>{"lon"});
    UnregisterSource("mem:long:");
    EXPECT_FALSE(SourceRegistered("mem:long:"));
}

TEST_F(SourceRegistryTest, AnInputInMemoryOpensAndClosesWithItsSource) {
    memories["av"] = std::make_shared<TMemory>(TMemory{readAll(media("av.mpg"))});
    ASSERT_GT(memories["av"]->Bytes.size(), 1000u);
    AVFormatContext* ctx = nullptr;
    // The context keeps one live source open and keeps the mem: name as its url.
    ASSERT_EQ(OpenInputFile(&ctx, "mem:av", nullptr, nullptr), 0);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(memories["av"]->Open, 1);
    EXPECT_STREQ(ctx->url, "mem:av");
    ASSERT_GE(ff::avformat_find_stream_info(ctx, nullptr), 0);
    EXPECT_EQ(ctx->nb_streams, 2u);
    EXPECT_STREQ(ctx->iformat->name, "mpeg");
    AVPacket* packet = ff::av_packet_alloc();
    EXPECT_EQ(ff::av_read_frame(ctx, packet), 0);
    ff::av_packet_free(&packet);
    CloseInputFile(&ctx);
    EXPECT_EQ(ctx, nullptr);
    EXPECT_EQ(memories["av"]->Open, 0);
}

struct TFailedOpenCase {
    const char* Name;
    int Result;
    bool Preallocated;
};
void PrintTo(const TFailedOpenCase& c, std::ostream* os) {
    *os << c.Name << (c.Preallocated ? " into a context" : "");
}

class FailedOpenTest : public SourceRegistryTest, public ::testing::WithParamInterface<TFailedOpenCase> {};

TEST_P(FailedOpenTest, ReturnsTheCodeAndLeavesNothingOpen) {
    // 4096 copies of one byte match no format, so the probe fails with AVERROR_INVALIDDATA after
    // the source has opened.
    memories["garbage"] = std::make_shared<TMemory>(TMemory{std::string(4096, '\x5a')});
    // A preallocated context covers a caller's own context, which must also end up null after the
    // failure.
    AVFormatContext* ctx = GetParam().Preallocated ? ff::avformat_alloc_context() : nullptr;
    EXPECT_EQ(OpenInputFile(&ctx, GetParam().Name, nullptr, nullptr), GetParam().Result);
    EXPECT_EQ(ctx, nullptr);
    for (const auto& [name, memory] : memories)
        EXPECT_EQ(memory->Open, 0) << name;
    CloseInputFile(&ctx); // harmless on nothing
}

INSTANTIATE_TEST_SUITE_P(Sources, FailedOpenTest,
                         ::testing::Values(TFailedOpenCase{"mem:missing", AVERROR(ENOENT), false},
                                           TFailedOpenCase{"mem:missing", AVERROR(ENOENT), true},
                                           TFailedOpenCase{"mem:garbage", AVERROR_INVALIDDATA, false},
                                           TFailedOpenCase{"mem:garbage", AVERROR_INVALIDDATA, true},
                                           TFailedOpenCase{"/nonexistent/quintor.mpg", AVERROR(ENOENT),
                                                           false}));

TEST_F(SourceRegistryTest, OtherNamesOpenAsFiles) {
    AVFormatContext* ctx = ff::avformat_alloc_context();
    ctx->flags |= AVFMT_FLAG_NONBLOCK; // a caller's context keeps its settings
    ASSERT_EQ(OpenInputFile(&ctx, media("tone.wav"), nullptr, nullptr), 0);
    EXPECT_TRUE(ctx->flags & AVFMT_FLAG_NONBLOCK);
    EXPECT_FALSE(ctx->flags & AVFMT_FLAG_CUSTOM_IO);
    // A file name never reaches the factory, and the context is not switched to custom IO.
    EXPECT_TRUE(requested.empty());
    CloseInputFile(&ctx);
    EXPECT_EQ(ctx, nullptr);
}

// A whole WAV file written through a source; the muxer seeks back to patch the sizes.
void writeWav(AVIOContext* pb) {
    AVFormatContext* oc = nullptr;
    ASSERT_GE(ff::avformat_alloc_output_context2(&oc, nullptr, "wav", nullptr), 0);
    AVStream* st = ff::avformat_new_stream(oc, nullptr);
    st->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    st->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
    // 1600 bytes of 16-bit mono samples are 800 samples, a tenth of a second at 8000 Hz, hence
    // duration 800 in the 1/8000 time base.
    st->codecpar->sample_rate = 8000;
    ff::av_channel_layout_default(&st->codecpar->ch_layout, 1);
    st->time_base = {1, 8000};
    // The muxer writes through the caller's context; pb is cleared before the free so that the
    // caller still closes it with CloseOutputIO.
    oc->pb = pb;
    ASSERT_GE(ff::avformat_write_header(oc, nullptr), 0);
    AVPacket* packet = ff::av_packet_alloc();
    ASSERT_EQ(ff::av_new_packet(packet, 1600), 0);
    std::fill(packet->data, packet->data + 1600, 7);
    packet->pts = packet->dts = 0;
    packet->duration = 800;
    ASSERT_GE(ff::av_write_frame(oc, packet), 0);
    ff::av_packet_free(&packet);
    ASSERT_GE(ff::av_write_trailer(oc), 0);
    oc->pb = nullptr;
    ff::avformat_free_context(oc);
}

TEST_F(SourceRegistryTest, AnOutputGoesThroughAWritableSource) {
    AVIOContext* pb = nullptr;
    ASSERT_EQ(OpenOutputIO(&pb, "mem:out.wav"), 0);
    ASSERT_NE(pb, nullptr);
    EXPECT_EQ(requested, std::vector<std::string>{"out.wav (write)"});
    writeWav(pb);
    CloseOutputIO(&pb);
    EXPECT_EQ(pb, nullptr);
    const std::string& bytes = memories["out.wav"]->Bytes;
    EXPECT_EQ(memories["out.wav"]->Open, 0);
    ASSERT_GT(bytes.size(), 44u + 1600u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    uint32_t riffSize = 0;
    // The size field in bytes 4 to 7 equals the length minus 8 only if the muxer's patch reached
    // the buffer through Seek and Write.
    bytes.copy(reinterpret_cast<char*>(&riffSize), 4, 4);
    EXPECT_EQ(riffSize, bytes.size() - 8);
}

TEST_F(SourceRegistryTest, AnOutputFileGoesThroughTheLibraries) {
    // TempDir ends in a separator, so the file name is appended directly.
    const std::string path = ::testing::TempDir() + "quintor-source-out.wav";
    AVIOContext* pb = nullptr;
    ASSERT_EQ(OpenOutputIO(&pb, path), 0);
    writeWav(pb);
    CloseOutputIO(&pb);
    EXPECT_EQ(pb, nullptr);
    EXPECT_GT(readAll(path).size(), 44u + 1600u);
    std::remove(path.c_str());
    // A failed open leaves pb null, and a factory's failure on output becomes AVERROR(EIO), not
    // the ENOENT an input reports.
    EXPECT_LT(OpenOutputIO(&pb, "/nonexistent/folder/out.wav"), 0);
    EXPECT_EQ(pb, nullptr);
    EXPECT_EQ(OpenOutputIO(&pb, "mem:missing"), AVERROR(EIO));
    EXPECT_EQ(pb, nullptr);
}

// The reason a source gives for failing reaches the caller, who names it instead of a bare error code.
TEST_F(SourceRegistryTest, ASourceThatFailsToOpenSaysWhy) {
    AVFormatContext* ctx = nullptr;
    std::string why;
    // The last argument receives the factory's error text.
    EXPECT_EQ(OpenInputFile(&ctx, "mem:missing", nullptr, nullptr, &why), AVERROR(ENOENT));
    EXPECT_EQ(why, "mem:missing is not there");
}

// A FIFO waits in its opening for the other side, and the wait ends when the waits are interrupted; with a
// writer, a FIFO opens as a file that cannot seek.
TEST_F(SourceRegistryTest, AFifoWaitsForItsOtherSideUntilInterrupted) {
    const TScratchFolder folder("quintor-fifo");
    const struct {
        const char* Name;
        // Each case opens its FIFO from one side only, so the open waits for the other side.
        std::function<int(const std::string&)> Open;
    } cases[] = {
        {"input",
         [](const std::string& fifo) {
             AVFormatContext* ctx = nullptr;
             return OpenInputFile(&ctx, fifo, nullptr, nullptr);
         }},
        {"output",
         [](const std::string& fifo) {
             AVIOContext* pb = nullptr;
             return OpenOutputIO(&pb, fifo);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string fifo = folder / c.Name;
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // The blocking open runs on its own thread, and the waits are interrupted right after it
        // starts.
        auto open = std::async(std::launch::async, c.Open, fifo);
        InterruptWaitingOpens();
        const bool ended = open.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        // Waits are allowed again once the result is in or ten seconds have passed; if the open is
        // still blocked, a nonblocking open of the opposite side releases it without blocking this
        // thread, so the future's destructor does not wait forever.
        AllowWaitingOpens();
        // Lets a plain open go.
        if (!ended) ::close(::open(fifo.c_str(), (c.Name[0] == 'i' ? O_WRONLY : O_RDONLY) | O_NONBLOCK));
        ASSERT_TRUE(ended);
        EXPECT_EQ(open.get(), AVERROR(EINTR));
    }

    const std::string fifo = folder / "tone";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The writer's open waits until OpenInputFile opens the read side, then it writes the whole
    // file and closes.
    auto writer = std::async(std::launch::async,
                             [&] { std::ofstream(fifo, std::ios::binary) << readAll(media("tone.wav")); });
    AVFormatContext* ctx = nullptr;
    ASSERT_EQ(OpenInputFile(&ctx, fifo, nullptr, nullptr), 0);
    ASSERT_GE(ff::avformat_find_stream_info(ctx, nullptr), 0);
    EXPECT_STREQ(ctx->iformat->name, "wav");
    AVPacket* packet = ff::av_packet_alloc();
    // Reading every packet drains the FIFO so the writer can finish, and writer.get() then waits
    // for it.
    while (ff::av_read_frame(ctx, packet) >= 0)
        ff::av_packet_unref(packet);
    ff::av_packet_free(&packet);
    CloseInputFile(&ctx);
    writer.get();
}

} // namespace
