/*
 * Opens a listed title for playback. It loads the codec libraries when needed, hands the title to
 * the plug-in, then opens the drive's "opendvd:" source. That source reads the title of the last
 * SetDvdParam, so the SetDvdParam call must come before Open.
 */
#include "RowSource.h"

#include "DVDPlugIn.h"
#include "FFmpegLoader.h"
#include "LvFilesRecord.h"
#include "VUZivozo.h"

#include <stdexcept>

bool OpenRowSource(TCustomPlayer& player, const TlvFilesRecord& record, const std::string& driveRoot,
                   TPlayerDisplay* display, std::string& error) {
    if (!player.CodecLibsLoaded() && !player.LoadCodecLibs(DefaultLibraryPath())) {
        error = player.LastErrorText();
        return false;
    }
    try {
        // Audio 128 is id 0x80 and subtitle 32 is id 0x20; an id the title lacks means its first
        // audio stream or no subtitle. The call throws when the plug-in is not loaded.
        SetDvdParam(TDvdParam{record.TitleIndex, 0, 99, 128, 32, 2, 0});
    } catch (const std::exception& failure) {
        error = failure.what();
        return false;
    }
    if (player.Open(DvdSourcePrefix + driveRoot, display, false)) return true;
    error = player.LastErrorText();
    return false;
}

std::string SourceFailureText(const std::string& error) {
    return "The source cannot be played: " + error;
}
