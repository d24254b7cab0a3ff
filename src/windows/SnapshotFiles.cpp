/*
 * Writes the snapshot pictures into the folder held in the settings. If that folder cannot be
 * made, the default video folder is made and stored instead. A write check on the folder can stop
 * the whole save with one message. Each wanted pairing of size and format goes to writeNew, which
 * takes the first unused name from FreeSnapshotName and opens it create-only. If another writer
 * took that name in between, writeNew picks a new name and tries again. Each file that cannot be
 * written gets its own warning, and the other files are still tried.
 */
#include "SnapshotFiles.h"

#include "IniFile.h"
#include "InterfaceServices.h"
#include "Platform.h"
#include "Settings.h"

#include <QDir>
#include <QFile>

namespace {

bool makeFolder(const std::string& folder) {
    // An empty setting counts as a failure, so it takes the fallback path rather than calling
    // mkpath on an empty path.
    return !folder.empty() && QDir().mkpath(QString::fromStdString(folder));
}

// Creates the file only when the name is free, so an existing one is never replaced, even by a writer
// that comes between the choice of the name and the writing.
bool writeNew(const QString& folder, const QString& base, const QString& extension, const QImage& picture,
              const char* format, int quality, QString& name) {
    // Allows up to 1000 tries. A create-only open that fails on a name that now exists means
    // another writer took it, so a new name is chosen.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        name = FreeSnapshotName(folder, base, extension);
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (QFile::exists(name)) continue;
            // The open failed while the name is still free, so the error has another cause and a
            // new name would not help.
            return false;
        }
        if (picture.save(&file, format, quality)) return true;
        // A file that was opened but not saved is removed, so no empty or partial picture keeps
        // the name.
        file.remove();
        return false;
    }
    return false;
}

} // namespace

QString FreeSnapshotName(const QString& folder, const QString& base, const QString& extension) {
    const QDir dir(folder);
    QString name = dir.filePath(base + QLatin1Char('.') + extension);
    // Numbering starts at 1. With "Snapshot_full.bmp" and "Snapshot_full_1.bmp" present, the loop
    // stops at "Snapshot_full_2.bmp".
    for (int n = 1; QFile::exists(name); ++n)
        name = dir.filePath(QStringLiteral("%1_%2.%3").arg(base).arg(n).arg(extension));
    return name;
}

std::string SaveSnapshots(const QImage& full, const QImage& small, TIniFile& settings) {
    const std::string section = SettingsKey::Section;
    std::string folder = settings.ReadString(section, SettingsKey::SnapOutPutDir, DefaultVideoFolder());
    if (!makeFolder(folder)) {
        const std::string fallback = DefaultVideoFolder();
        ShowMessage("Warning", "Cannot create output directory:" + folder +
                                   ".It will create default directory " + fallback + "!");
        makeFolder(fallback);
        // The fallback is written back, so later saves go straight to it.
        settings.WriteString(section, SettingsKey::SnapOutPutDir, fallback);
        folder = fallback;
    }
    // A folder that takes no file is said once, with the system's reason.
    if (const std::string reason = FolderWriteProblem(folder); !reason.empty()) {
        ShowMessage("Warning", "Cannot save the snapshots in " + folder + ": " + reason);
        return std::string();
    }
    const bool fullSize = ReadSettingsFlag(settings, SettingsKey::SnapFullSize, true);
    const bool smallSize = ReadSettingsFlag(settings, SettingsKey::SnapSmallSize, true);
    const bool bmp = ReadSettingsFlag(settings, SettingsKey::SnapBmp, true);
    const bool jpg = ReadSettingsFlag(settings, SettingsKey::SnapJpg, true);
    const int quality = settings.ReadInteger(section, SettingsKey::JpgCmp, 30);

    // A quality of -1 leaves QImage at its default for BMP. The JPG entries use the JpgCmp
    // setting, which is 30 when unset. Both sizes share one base name, and the extension tells
    // them apart.
    const struct {
        bool Wanted;
        const QImage& Picture;
        const char* Base;
        const char* Extension;
        const char* Format;
        int Quality;
    } files[] = {
        {fullSize && bmp, full, "Snapshot_full", "bmp", "BMP", -1},
        {smallSize && bmp, small, "Snapshot_small", "bmp", "BMP", -1},
        {fullSize && jpg, full, "Snapshot_full", "jpg", "JPG", quality},
        {smallSize && jpg, small, "Snapshot_small", "jpg", "JPG", quality},
    };
    const QString dir = QString::fromStdString(folder);
    for (const auto& file : files) {
        if (!file.Wanted) continue;
        // Holds the last name tried, so the warning names the file that could not be written.
        QString name;
        if (!writeNew(dir, QString::fromLatin1(file.Base), QString::fromLatin1(file.Extension), file.Picture,
                      file.Format, file.Quality, name))
            ShowMessage("Warning", "Cannot write the snapshot " + name.toStdString());
    }
    // The folder is returned even when some pictures failed. Only the folder check gives an empty
    // result.
    return folder;
}
