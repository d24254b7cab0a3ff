// The status line of a running job and the delivery of its progress.
#include "TranscodeRun.h"

#include <cmath>

// Builds one status line from the first reporting video stream and the least output time, then
// hands it to the progress callback when one is set, or logs it when verbose. With last set it
// marks the line with "L", uses total PSNR errors and logs the size summary.
void TTranscodeRun::PrintReport(bool last, int fileIndex) {
    // Size comes from the first output's I/O context: its total size, else the current write
    // position, else 0.
    AVIOContext* pb = State.OutputSlots.empty() ? nullptr : State.OutputSlots.front()->Ctx->pb;
    int64_t totalSize = 0;
    if (pb) {
        totalSize = ff::avio_size(pb);
        if (totalSize < 0) totalSize = ff::avio_seek(pb, 0, SEEK_CUR);
        if (totalSize < 0) totalSize = 0;
    }
    std::string line;
    line.reserve(1024);
    if (!MotionStatus.empty()) line = MotionStatus + " ";
    bool haveVideo = false;
    int frameNumber = -1;
    int fps = -1;
    float quality = -1.0f;
    double reportTime = 1e10;
    double subtitleTime = 1e10;
    const double elapsed = static_cast<double>(ff::av_gettime() - timerStart_) / AV_TIME_BASE;

    for (const auto& p : outputStreams_) {
        const TOutputStream& ost = *p;
        const bool video = ost.St->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
        const float q = ost.Enc ? static_cast<float>(ost.LastQuality) / FF_QP2LAMBDA : -1.0f;
        // Video streams after the first one only add their quality.
        if (video && haveVideo) line += FormatText("q=%2.1f ", q);
        if (video && !haveVideo && ost.Reporting) {
            // No report at all until the first reporting video stream has a frame.
            if (ost.FrameNumber < 1) return;
            haveVideo = true;
            frameNumber = static_cast<int>(ost.FrameNumber);
            // Rounded to the nearest whole number and 0 within the first second: 250 frames in 10
            // seconds gives 25.
            fps = elapsed > 1 ? static_cast<int>(frameNumber / elapsed + 0.5) : 0;
            quality = q;
            line += FormatText("frame=%5d fps=%3d q=%3.1f ", frameNumber, fps, q);
            if (last) line += "L";
            // Each report adds the rounded q to the histogram, then prints 32 hex digits of
            // log2(count + 1), so a bin hit 15 times shows 4.
            if (Opt.QpHist) {
                const int qp = static_cast<int>(std::lrint(q));
                if (qp >= 0 && qp < static_cast<int>(QpHistogram.size())) ++QpHistogram[qp];
                for (int j = 0; j < 32; ++j)
                    line += FormatText("%X", static_cast<int>(std::lrint(std::log2(QpHistogram[j] + 1))));
            }
            if (ost.Enc && (ost.Enc->flags & AV_CODEC_FLAG_PSNR)) {
                // The peak value squared times the luma pixels, times the frame count for totals.
                // Each chroma plane gets a quarter of this, and the combined figure weighs summed
                // error against 1.5 luma planes. Example: 100x100 gives 650,250,000, so a Y error
                // of 650,250 reads 30 dB.
                const double scale = static_cast<double>(ost.Enc->width) * ost.Enc->height * 255.0 * 255.0 *
                                     (last ? static_cast<double>(ost.FrameNumber) : 1.0);
                const auto& errors = last ? ost.TotalErrors : ost.LastErrors;
                double total = 0;
                line += "PSNR=";
                const char planes[] = {'Y', 'U', 'V'};
                for (int j = 0; j < 3; ++j) {
                    double error = static_cast<double>(errors[j]);
                    double s = scale;
                    if (j) s /= 4;
                    total += error;
                    line += FormatText("%c:%2.2f ", planes[j], -10.0 * std::log10(error / s));
                }
                line += FormatText("*:%2.2f ", -10.0 * std::log10(total / (scale * 6 / 4)));
            }
        }
        // Subtitle tracks are sparse: their last event tells how far the job is only when nothing else does.
        const double pts = OutputTime(ost);
        // Each kind keeps its smallest positive time, so progress follows the slowest stream.
        double& least = ost.St->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE ? subtitleTime : reportTime;
        if (pts > 0 && pts < least) least = pts;
    }
    if (reportTime >= 1e10) reportTime = subtitleTime;
    // Nothing written yet counts as no time.
    if (reportTime >= 1e10 || reportTime < 0.01) reportTime = 0.01;

    const bool callback = static_cast<bool>(State.OnProgress);
    if (callback || Opt.Verbose > 0 || last) {
        // Bytes times 8 over seconds over 1000: 1,000,000 bytes at 10 seconds gives 800 kbit/s.
        const double bitrate = totalSize * 8 / reportTime / 1000;
        line += FormatText("size=%8.0fkB time=%0.2f bitrate=%6.1fkbits/s", totalSize / 1024.0, reportTime,
                           bitrate);
        if (DupFrames || DropFrames) {
            line += FormatText(" dup=%d drop=%d", DupFrames, DropFrames);
            // With a callback the line is not logged otherwise, so a dup or drop change is logged
            // here once.
            if (DupDropChanged && Opt.Verbose >= 0 && callback) {
                Log(llVerbose, line);
                DupDropChanged = false;
            }
        }
        if (callback) {
            TProgressReport report;
            report.FileIndex = fileIndex;
            report.FrameNumber = haveVideo ? frameNumber : -1;
            report.FPS = haveVideo ? fps : -1;
            report.Quality = haveVideo ? quality : -1.0f;
            report.BitRate = static_cast<float>(bitrate);
            report.CurrentSize = totalSize;
            // Seconds to microseconds.
            report.CurrentDuration = static_cast<int64_t>(reportTime * 1000000);
            report.TotalDuration = Job.TotalDuration;
            report.StatusLine = line;
            report.Motion = MotionStatus;
            State.OnProgress(report);
        } else if (Opt.Verbose >= 0) {
            Log(llVerbose, line);
        }
    }
    if (last && Opt.Verbose >= 0) {
        const double known = static_cast<double>(VideoSize + AudioSize + ExtraSize);
        // 1,050 kB written over 1,000 kB of known stream data gives 5%.
        const double overhead = known > 0 ? (totalSize - known) * 100.0 / known : 0.0;
        Log(llVerbose, FormatText("video:%1.0fkB audio:%1.0fkB global headers:%1.0fkB muxing overhead %f%%",
                                  VideoSize / 1024.0, AudioSize / 1024.0, ExtraSize / 1024.0, overhead));
    }
}
