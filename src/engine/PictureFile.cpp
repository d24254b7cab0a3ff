/*
 * Loads a BMP, PNG or JPEG file into a TPictureFile through the codec libraries. readFile reads
 * the whole file under a 64 MiB cap, decode picks the decoder from the leading bytes, rejects
 * pictures whose header states a side over 16384 pixels, and decodes one frame, and store converts
 * that frame to BGRA and splits it into the 24-bit bitmap and an optional opacity plane. Each
 * failure along the way throws TPictureError, which LoadPictureFile turns into a false return with
 * the file name put before the message.
 */
#include "PictureFile.h"

#include "FFmpegApi.h"
#include "FFmpegHolders.h"
#include "FFmpegLoader.h"
#include "InterruptibleOpen.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <mutex>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// 64 << 20 bytes is 64 MiB, as the messages say; the cap bounds both the read buffer and the
// packet size later passed as int.
constexpr size_t largestFile = 64 << 20;
// This limit on width and height is checked against the header before decoding and against the
// decoded frame after.
constexpr int largestSide = 16384;

// Each signature is compared with the first Length bytes of the file, and the first entry that
// matches picks the decoder.
const struct {
    const char* Magic;
    size_t Length;
    AVCodecID Codec;
} pictureKinds[] = {
    {"BM", 2, AV_CODEC_ID_BMP},
    {"\x89PNG\r\n\x1a\n", 8, AV_CODEC_ID_PNG},
    {"\xff\xd8\xff", 3, AV_CODEC_ID_MJPEG},
};

std::string libraryError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    ff::av_strerror(code, text, sizeof text);
    return text;
}

class TPictureError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Library calls report failure as a negative code; zero and positive results pass.
void check(int code) {
    if (code < 0) throw TPictureError(libraryError(code));
}

std::vector<uint8_t> readFile(const std::string& fileName) {
    // A negative return carries the error number negated, hence strerror(-fd) below.
    const int fd = OpenInterruptibly(fileName, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) throw TPictureError(std::strerror(-fd));
    // Closes the descriptor on every way out, including each throw below.
    struct TClose {
        int Fd;
        ~TClose() { ::close(Fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) throw TPictureError(std::strerror(errno));
    if (S_ISDIR(info.st_mode)) throw TPictureError("this is a folder, not a picture file");
    // Regular files over the cap are refused before any read; other kinds, such as pipes, are
    // checked as their bytes arrive.
    if (S_ISREG(info.st_mode) && static_cast<uintmax_t>(info.st_size) > largestFile)
        throw TPictureError("the file is larger than 64 MiB");
    // Read to its end: a pipe tells no size.
    std::vector<uint8_t> bytes;
    uint8_t block[65536];
    for (;;) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw TPictureError(std::strerror(errno));
        if (n == 0) return bytes;
        // The check comes before appending, so the vector never holds more than the cap.
        if (bytes.size() + static_cast<size_t>(n) > largestFile)
            throw TPictureError("the file is larger than 64 MiB");
        bytes.insert(bytes.end(), block, block + n);
    }
}

// Reads length bytes from at, most significant first: 0x01 0x02 gives 258. The caller keeps at +
// length within bytes.
uint32_t bigEndian(const std::vector<uint8_t>& bytes, size_t at, int length) {
    uint32_t value = 0;
    for (int i = 0; i < length; ++i)
        value = value << 8 | bytes[at + i];
    return value;
}

// Least significant first: 0x02 0x01 gives 258.
uint32_t littleEndian(const std::vector<uint8_t>& bytes, size_t at, int length) {
    uint32_t value = 0;
    for (int i = length - 1; i >= 0; --i)
        value = value << 8 | bytes[at + i];
    return value;
}

// Width and height as the file's header states them; nullopt when the header does not say.
std::optional<std::pair<int64_t, int64_t>> statedSize(const std::vector<uint8_t>& bytes, AVCodecID codec) {
    // Width sits at 16 and height at 20, after the 8-byte signature and the chunk's length and
    // type fields.
    if (codec == AV_CODEC_ID_PNG && bytes.size() >= 24) // the IHDR chunk comes first
        return std::pair<int64_t, int64_t>{bigEndian(bytes, 16, 4), bigEndian(bytes, 20, 4)};
    // Width is read at 18 and signed height at 22; widening to 64 bits keeps negating the smallest
    // 32-bit value from overflowing.
    if (codec == AV_CODEC_ID_BMP && bytes.size() >= 26) { // a height below 0 means rows from the top
        const auto height = static_cast<int32_t>(littleEndian(bytes, 22, 4));
        return std::pair<int64_t, int64_t>{static_cast<int32_t>(littleEndian(bytes, 18, 4)),
                                           height < 0 ? -int64_t{height} : height};
    }
    if (codec == AV_CODEC_ID_MJPEG) { // the first start-of-frame marker
        // Walks the segments after the 2-byte start marker. Each segment is 0xFF, a marker byte
        // and a 2-byte length that counts itself, so a segment at 2 with length 16 is followed by
        // one at 20. The walk ends with nullopt at a byte other than 0xFF or when fewer than 9
        // bytes remain.
        size_t at = 2;
        while (at + 9 <= bytes.size() && bytes[at] == 0xFF) {
            const uint8_t marker = bytes[at + 1];
            const bool startOfFrame =
                marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
            if (startOfFrame)
                return std::pair<int64_t, int64_t>{bigEndian(bytes, at + 7, 2), bigEndian(bytes, at + 5, 2)};
            at += 2 + bigEndian(bytes, at + 2, 2);
        }
    }
    return std::nullopt;
}

AVCodecID codecOf(const std::vector<uint8_t>& bytes) {
    for (const auto& kind : pictureKinds)
        if (bytes.size() >= kind.Length && std::memcmp(bytes.data(), kind.Magic, kind.Length) == 0)
            return kind.Codec;
    throw TPictureError("not a BMP, PNG or JPEG picture");
}

TFramePtr decode(const std::vector<uint8_t>& bytes) {
    const AVCodecID id = codecOf(bytes);
    // Oversized pictures are refused before any decoder is made; a header that states no size lets
    // decoding go on.
    if (const auto size = statedSize(bytes, id);
        size && (size->first > largestSide || size->second > largestSide))
        throw TPictureError("the picture is " + std::to_string(size->first) + " x " +
                            std::to_string(size->second) + " pixels; pictures up to " +
                            std::to_string(largestSide) + " pixels a side are taken");
    const AVCodec* codec = ff::avcodec_find_decoder(id);
    if (!codec) throw TPictureError("no decoder for this kind of picture");
    TCodecContextPtr context(ff::avcodec_alloc_context3(codec));
    if (!context) throw TPictureError(libraryError(AVERROR(ENOMEM)));
    {
        // Opening the codec runs under CodecLock, so it is serialized with any other code holding
        // that lock.
        std::lock_guard lock(CodecLock());
        check(ff::avcodec_open2(context.get(), codec, nullptr));
    }
    TPacketPtr packet(ff::av_packet_alloc());
    if (!packet) throw TPictureError(libraryError(AVERROR(ENOMEM)));
    // The whole file becomes one packet; the size fits an int because of the 64 MiB cap.
    check(ff::av_new_packet(packet.get(), static_cast<int>(bytes.size())));
    std::copy(bytes.begin(), bytes.end(), packet->data);
    check(ff::avcodec_send_packet(context.get(), packet.get()));
    // Sending null starts draining, so the decoder gives out the picture from this single packet
    // without waiting for more input.
    check(ff::avcodec_send_packet(context.get(), nullptr));
    TFramePtr frame(ff::av_frame_alloc());
    if (!frame) throw TPictureError(libraryError(AVERROR(ENOMEM)));
    const int result = ff::avcodec_receive_frame(context.get(), frame.get());
    // EOF means the decoder drained without producing a frame.
    if (result == AVERROR_EOF) throw TPictureError("the file holds no picture");
    check(result);
    // Checked again on the decoded frame, which also covers files whose header gave no size.
    if (frame->width <= 0 || frame->height <= 0 || frame->width > largestSide || frame->height > largestSide)
        throw TPictureError("unsupported picture size");
    return frame;
}

// Converts the frame to BGRA and splits it into the bitmap's colours and, when any pixel is not opaque,
// the opacity bytes.
void store(const AVFrame& frame, TPictureFile& picture) {
    const int width = frame.width;
    const int height = frame.height;
    // Input and output sizes are equal, so the scaler only converts the format to 4 bytes per
    // pixel.
    TSwsPtr scaler(ff::sws_getContext(width, height, static_cast<AVPixelFormat>(frame.format), width, height,
                                      AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scaler) throw TPictureError("unsupported picture format");
    // Rows are tightly packed: row y starts at y * width * 4.
    std::vector<uint8_t> bgra(static_cast<size_t>(width) * height * 4);
    uint8_t* planes[4] = {bgra.data()};
    int linesizes[4] = {width * 4};
    ff::sws_scale(scaler.get(), frame.data, frame.linesize, 0, height, planes, linesizes);

    picture.Bitmap.SetSize(width, height);
    // Opacity starts fully opaque, one byte per pixel.
    picture.Alpha.assign(static_cast<size_t>(width) * height, 255);
    bool opaque = true;
    for (int y = 0; y < height; ++y) {
        const uint8_t* from = bgra.data() + static_cast<size_t>(y) * width * 4;
        uint8_t* to = picture.Bitmap.ScanLine(y);
        uint8_t* alpha = picture.Alpha.data() + static_cast<size_t>(y) * width;
        // The first three bytes go to the bitmap's 3-byte pixel and the fourth to Alpha.
        for (int x = 0; x < width; ++x, from += 4, to += 3) {
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
            alpha[x] = from[3];
            opaque = opaque && from[3] == 255;
        }
    }
    // An empty Alpha marks a fully opaque picture.
    if (opaque) picture.Alpha.clear();
}

} // namespace

bool LoadPictureFile(const std::string& fileName, TPictureFile& picture, std::string& errorText) {
    // Checked before any ff:: call is made.
    if (!FFLoader().LibsLoaded({lkAVCodec, lkAVUtil, lkSwScale})) {
        errorText = fileName + ": the codec libraries are not loaded";
        return false;
    }
    try {
        // The byte vector lives until the full expression ends and the frame is released after
        // store. Only TPictureError is caught here; other exceptions propagate.
        store(*decode(readFile(fileName)), picture);
        return true;
    } catch (const TPictureError& error) {
        errorText = fileName + ": " + error.what();
        return false;
    }
}
