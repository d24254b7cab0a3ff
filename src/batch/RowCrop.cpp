#include "RowCrop.h"

#include "BatchJobs.h"
#include "DVDPlugIn.h"
#include "FFmpegUtils.h"
#include "LvFilesRecord.h"

TRowCropSource RowCropSource(const TlvFilesRecord& record, const std::string& driveRoot) {
    SetDvdParam(RowDvdParam(record));
    // The title's length and size along with its number: another disc in the same drive is another title.
    const TDvdTitleInfo& title = record.Title;
    return {DvdSourcePrefix + driveRoot, FormatText("title %d, %.3f s, %dx%d", record.TitleIndex + 1,
                                                    title.Seconds, title.Width, title.Height)};
}

TCropDetection DetectRowCrop(const TlvFilesRecord& record, const std::string& driveRoot) {
    const TRowCropSource source = RowCropSource(record, driveRoot);
    return DetectCrop(source.Source, source.TitleKey);
}
