/*
 * Runs the ffprobe tool through the shell and reads its key=value lines into the facts of a file.
 * The first video and audio streams supply the codecs and the first nonzero size wins, while the
 * format name is the last one seen. When the container states no duration, a second ffprobe run
 * over the packets supplies the end of the last one. ProbeDuration asks only for the container
 * duration and answers −1 on any failure.
 */
#include "MediaFacts.h"

#include "Programs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

TMediaFacts ProbeMedia(const std::string& file) {
    TMediaFacts result;
    const std::string text =
        RunProgram("ffprobe -v error -show_entries "
                   "format=format_name,duration:stream=codec_type,codec_name,width,height "
                   "-of default=noprint_wrappers=1 " +
                   Quoted(file))
            .Out;
    std::istringstream lines(text);
    std::string line;
    std::string codec;
    while (std::getline(lines, line)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        // Each codec_type line takes the codec_name seen just before it, which relies on ffprobe
        // writing codec_name ahead of codec_type within a stream.
        if (key == "codec_name") codec = value;
        if (key == "codec_type" && value == "video" && result.VideoCodec.empty()) result.VideoCodec = codec;
        if (key == "codec_type" && value == "audio" && result.AudioCodec.empty()) result.AudioCodec = codec;
        if (key == "width" && result.Width == 0) result.Width = std::atoi(value.c_str());
        if (key == "height" && result.Height == 0) result.Height = std::atoi(value.c_str());
        if (key == "format_name") result.Format = value;
        // "N/A" stays −1, so a missing duration triggers the packet scan below.
        if (key == "duration" && value != "N/A" && result.Duration < 0)
            result.Duration = std::atof(value.c_str());
    }
    if (result.Duration < 0 && !result.Format.empty()) {
        // Containers without a duration field (SWF): the end of the last packet.
        std::istringstream packets(
            RunProgram("ffprobe -v error -show_entries packet=pts_time,duration_time -of csv=p=0 " +
                       Quoted(file))
                .Out);
        while (std::getline(packets, line)) {
            double pts = 0, duration = 0;
            // Lines are "pts,duration". A duration that does not parse counts as 0, and a line
            // whose pts does not parse is skipped. Example: a last packet at 9.96 lasting 0.04
            // gives 10.0.
            if (std::sscanf(line.c_str(), "%lf,%lf", &pts, &duration) >= 1)
                result.Duration = std::max(result.Duration, pts + duration);
        }
    }
    return result;
}

double ProbeDuration(const std::string& file) {
    const TProgramResult result =
        RunProgram("ffprobe -v error -show_entries format=duration -of csv=p=0 " + Quoted(file));
    // Output starting with "N/A" means the container has no duration.
    if (result.ExitCode != 0 || result.Out.empty() || result.Out.rfind("N/A", 0) == 0) return -1;
    return std::atof(result.Out.c_str());
}
