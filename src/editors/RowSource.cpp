#include "RowSource.h"

#include "DVDPlugIn.h"
#include "FFmpegLoader.h"
#include "LvFilesRecord.h"
#include "VUZivozo.h"

bool OpenRowSource(TCustomPlayer& player, const TlvFilesRecord& record, const std::string& driveRoot,
                   TPlayerDisplay* display, std::string& error) {
    if (!player.CodecLibsLoaded() && !player.LoadCodecLibs(DefaultLibraryPath())) {
        error = player.LastErrorText();
        return false;
    }
    if (!IsDvdPlugInLoaded() && !LoadDvdPlugIn(DefaultLibraryPath(), DvdInitText)) {
        error = DvdLastError();
        return false;
    }
    SetDvdParam(TDvdParam{record.TitleIndex, 0, 99, 128, 32, 2, 0});
    if (player.Open(DvdSourcePrefix + driveRoot, display, false)) return true;
    error = player.LastErrorText();
    return false;
}

std::string SourceFailureText(const std::string& error) {
    return "The source cannot be played: " + error;
}
