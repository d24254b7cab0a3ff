/*
 * Opens a row's DVD title in a player host. It loads the host libraries and the DVD plug-in, sets
 * the plug-in's parameters from the row, passes on the title's chapter starts, and then opens the
 * drive under the DVD source prefix.
 */
#include "RowSource.h"

#include "BatchJobs.h"
#include "DVDPlugIn.h"
#include "FFmpegLoader.h"
#include "LvFilesRecord.h"
#include "PlayerHost.h"

#include <algorithm>

bool LoadRowSourceLibraries(TPlayerHost& host, std::string& error) {
    if (!host.LoadLibraries(error)) return false;
    // The plug-in is loaded only when it is not loaded yet, and its own last error becomes the
    // reason for a failure.
    if (!IsDvdPlugInLoaded() && !LoadDvdPlugIn(DefaultLibraryPath(), DvdInitText)) {
        error = DvdLastError();
        return false;
    }
    return true;
}

bool OpenRowSource(TPlayerHost& host, const TlvFilesRecord& record, const std::string& driveRoot,
                   std::string& error, bool startPaused) {
    if (!LoadRowSourceLibraries(host, error)) return false;
    SetDvdParam(RowDvdParam(record));
    host.SetChapters(RowChapterStarts(record));
    return host.Open(DvdSourcePrefix + driveRoot, error, startPaused);
}

std::vector<int64_t> RowChapterStarts(const TlvFilesRecord& record) {
    std::vector<int64_t> starts;
    // Clamping to the array's bound keeps a negative or oversized count from reading past
    // ChapterStarts.
    const int count = std::clamp<int>(record.Title.ChapterCount, 0, DvdMaxChapterStarts);
    for (int i = 0; i < count; ++i) {
        // Stored starts are scaled by 1000 into microseconds. A negative first start, or any start
        // not after the previous kept one, is dropped: 0, 5, 5, 3 keeps 0 and 5 (as 0 and 5000).
        const int64_t start = int64_t{record.Title.ChapterStarts[i]} * 1000;
        if (starts.empty() ? start >= 0 : start > starts.back()) starts.push_back(start);
    }
    return starts;
}

std::string SourceFailureText(const std::string& error) {
    return "The source cannot be played: " + error;
}
