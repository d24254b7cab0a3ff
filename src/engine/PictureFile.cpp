#include "PictureFile.h"

#include "FFmpegApi.h"
#include "FFmpegHolders.h"
#include "FFmpegLoader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

namespace {

constexpr std::streamoff largestFile = 64 << 20;
constexpr int largestSide = 16384;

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

void check(int code) {
    if (code < 0) throw TPictureError(libraryError(code));
}

std::vector<uint8_t> readFile(const std::string& fileName) {
    std::ifstream file(fileName, std::ios::binary | std::ios::ate);
    if (!file) throw TPictureError(std::strerror(errno));
    const std::streamoff size = file.tellg();
    if (size < 0) throw TPictureError("cannot be read");
    if (size > largestFile) throw TPictureError("the file is larger than 64 MiB");
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(bytes.data()), size)) throw TPictureError("cannot be read");
    return bytes;
}

AVCodecID codecOf(const std::vector<uint8_t>& bytes) {
    for (const auto& kind : pictureKinds)
        if (bytes.size() >= kind.Length && std::memcmp(bytes.data(), kind.Magic, kind.Length) == 0)
            return kind.Codec;
    throw TPictureError("not a BMP, PNG or JPEG picture");
}

TFramePtr decode(const std::vector<uint8_t>& bytes) {
    const AVCodec* codec = ff::avcodec_find_decoder(codecOf(bytes));
    if (!codec) throw TPictureError("no decoder for this kind of picture");
    TCodecContextPtr context(ff::avcodec_alloc_context3(codec));
    if (!context) throw TPictureError(libraryError(AVERROR(ENOMEM)));
    {
        std::lock_guard lock(CodecLock());
        check(ff::avcodec_open2(context.get(), codec, nullptr));
    }
    TPacketPtr packet(ff::av_packet_alloc());
    if (!packet) throw TPictureError(libraryError(AVERROR(ENOMEM)));
    check(ff::av_new_packet(packet.get(), static_cast<int>(bytes.size())));
    std::copy(bytes.begin(), bytes.end(), packet->data);
    check(ff::avcodec_send_packet(context.get(), packet.get()));
    check(ff::avcodec_send_packet(context.get(), nullptr));
    TFramePtr frame(ff::av_frame_alloc());
    if (!frame) throw TPictureError(libraryError(AVERROR(ENOMEM)));
    const int result = ff::avcodec_receive_frame(context.get(), frame.get());
    if (result == AVERROR_EOF) throw TPictureError("the file holds no picture");
    check(result);
    if (frame->width <= 0 || frame->height <= 0 || frame->width > largestSide || frame->height > largestSide)
        throw TPictureError("unsupported picture size");
    return frame;
}

// Converts the frame to BGRA and splits it into the bitmap's colours and, when any pixel is not opaque,
// the opacity bytes.
void store(const AVFrame& frame, TPictureFile& picture) {
    const int width = frame.width;
    const int height = frame.height;
    TSwsPtr scaler(ff::sws_getContext(width, height, static_cast<AVPixelFormat>(frame.format), width, height,
                                      AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scaler) throw TPictureError("unsupported picture format");
    std::vector<uint8_t> bgra(static_cast<size_t>(width) * height * 4);
    uint8_t* planes[4] = {bgra.data()};
    int linesizes[4] = {width * 4};
    ff::sws_scale(scaler.get(), frame.data, frame.linesize, 0, height, planes, linesizes);

    picture.Bitmap.SetSize(width, height);
    picture.Alpha.assign(static_cast<size_t>(width) * height, 255);
    bool opaque = true;
    for (int y = 0; y < height; ++y) {
        const uint8_t* from = bgra.data() + static_cast<size_t>(y) * width * 4;
        uint8_t* to = picture.Bitmap.ScanLine(y);
        uint8_t* alpha = picture.Alpha.data() + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x, from += 4, to += 3) {
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
            alpha[x] = from[3];
            opaque = opaque && from[3] == 255;
        }
    }
    if (opaque) picture.Alpha.clear();
}

} // namespace

bool LoadPictureFile(const std::string& fileName, TPictureFile& picture, std::string& errorText) {
    if (!FFLoader().LibsLoaded({lkAVCodec, lkAVUtil, lkSwScale})) {
        errorText = fileName + ": the codec libraries are not loaded";
        return false;
    }
    try {
        store(*decode(readFile(fileName)), picture);
        return true;
    } catch (const TPictureError& error) {
        errorText = fileName + ": " + error.what();
        return false;
    }
}
