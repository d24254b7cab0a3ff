// The end of a job's outputs: flushed to the disk, checked against what the job asked for, and named.
#include "CustomFFmpeg.h"

#include "IncompleteOutput.h"
#include "OutputReservation.h"
#include "SourceRegistry.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Flushes what was written of the file (or the folder's entries) to the disk; false with errno set.
bool syncToDisk(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL; // some file systems cannot sync a folder
    ::close(fd);
    return synced;
}

std::string folderOf(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}

// "NAME_n.EXT": another name for a finished output whose own name was taken while it was written.
std::string otherName(const std::string& path, int n) {
    const std::filesystem::path name(path);
    return (name.parent_path() / (name.stem().string() + "_" + std::to_string(n) + name.extension().string()))
        .string();
}

// Renames the finished output's partial file to its name (replacing the file there only when the output
// replaces it); when another file took the name meanwhile, the first free other name is used. The name
// used; empty with error set.
std::string nameFinished(const TOutputTarget& target, std::string& error) {
    if (target.Replaces) {
        if (std::rename(target.Partial.c_str(), target.Path.c_str()) == 0) return target.Path;
    } else {
        for (int n = 0; n < 1000; ++n) {
            const std::string name = n == 0 ? target.Path : otherName(target.Path, n);
            const TRenameResult renamed = RenameWithoutReplacing(target.Partial, name);
            if (renamed == rrDone) return name;
            if (renamed == rrFailed) break;
        }
    }
    error = "Cannot give " + target.Path + " its name: " + std::strerror(errno);
    return {};
}

} // namespace

TOutputRequest TCustomFFmpeg::OutputRequest(const TOutputFile& file) const {
    TOutputRequest request;
    for (const auto& cs : file.Streams) {
        switch (cs->St->codecpar->codec_type) {
        case AVMEDIA_TYPE_VIDEO:
            ++request.VideoStreams;
            break;
        case AVMEDIA_TYPE_AUDIO:
            ++request.AudioStreams;
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            ++request.SubtitleStreams;
            break;
        default:
            break;
        }
    }
    int64_t length = -1;
    for (const auto& in : State.InputFiles) {
        request.FromDisc |= in->FromDisc;
        request.Together &= !in->OffsetAsked;
        if (in->Duration <= 0) {
            if (State.JoinMode) return request; // a part of unknown length: the whole is unknown
            continue;
        }
        const int64_t left = std::max<int64_t>(in->Duration - std::max<int64_t>(in->Start, 0), 0);
        length = State.JoinMode ? std::max<int64_t>(length, 0) + left : std::max(length, left);
    }
    if (!State.InputFiles.empty()) request.Start = std::max<int64_t>(State.InputFiles.front()->Start, 0);
    const TOptionState& o = Options;
    if (o.RecordingTime != std::numeric_limits<int64_t>::max() && o.RecordingTime > 0)
        length = length < 0 ? o.RecordingTime : std::min(length, o.RecordingTime);
    // Asked to end early: by a count of frames, a file size, or the shortest stream.
    const bool endsEarly = o.MaxVideoFrames != std::numeric_limits<int32_t>::max() ||
                           o.MaxAudioFrames != std::numeric_limits<int32_t>::max() || o.LimitFileSize > 0 ||
                           o.OptShortest;
    request.Duration = endsEarly ? -1 : length;
    request.Together &= !o.CopyTs;
    return request;
}

TOutputsEnd TCustomFFmpeg::FinishOutputs(bool done) {
    TOutputsEnd end;
    bool first = true;
    for (const auto& owned : State.OutputFiles) {
        TOutputFile& file = *owned;
        const bool isFirst = first;
        first = false;
        if (!file.TrailerWritten || !file.PacketWritten || !file.Ctx ||
            (file.Ctx->oformat->flags & AVFMT_NOFILE))
            continue;
        if (file.Ctx->pb) CloseOutputIO(&file.Ctx->pb);
        const bool partial = !file.Target.Partial.empty();
        const std::string written = partial ? file.Target.Partial : LocalFilePath(file.FileName);
        struct stat info {};
        const bool regular = !written.empty() && ::stat(written.c_str(), &info) == 0 && S_ISREG(info.st_mode);
        if (regular && !syncToDisk(written))
            throw FFmpegException(WriteErrorText(file.FileName, AVERROR(errno)));

        bool passed = done;
        if (done && regular) {
            const TOutputCheckResult check = CheckOutputFile(written, OutputRequest(file));
            passed = check.Passed;
            if (!passed) {
                if (end.Shortfall.empty()) end.Shortfall = check.Shortfall;
                end.Text += (end.Text.empty() ? "" : "\n") +
                            (State.OutputFiles.size() > 1 ? file.FileName + ": " : std::string()) +
                            check.Text;
                if (!check.Measured.empty())
                    FFLogger()->Log(this, llInfo, file.FileName + " holds " + check.Measured);
            }
        }

        const bool keepAsIncomplete = !passed && file.IncompleteName;
        std::string error;
        if (keepAsIncomplete) {
            const std::string kept =
                KeepIncompleteOutput(written, file.Target.Path.empty() ? written : file.Target.Path, error);
            if (!kept.empty()) {
                file.KeptAs = kept;
                if (isFirst) end.KeptAs = kept;
            }
        } else if (partial) {
            const std::string name = nameFinished(file.Target, error);
            if (!name.empty() && name != file.Target.Path)
                FFLogger()->Log(this, llWarning,
                                file.Target.Path + " was made by someone else meanwhile; the output is " +
                                    name);
        }
        if (partial && error.empty()) {
            file.Named = true;
            ForgetPartialOutput(file.Target.Partial);
            syncToDisk(folderOf(file.Target.Path));
        }
        if (!error.empty()) {
            // The output stays where it was written rather than be lost.
            file.Named = true;
            ForgetPartialOutput(file.Target.Partial);
            throw FFmpegException(error +
                                  (partial ? "; it is kept as " + file.Target.Partial : std::string()));
        }
    }
    return end;
}
