// The snapshot pictures: "Snapshot_full.bmp", "Snapshot_small.bmp", "Snapshot_full.jpg" and
// "Snapshot_small.jpg" in the snapshot folder, as the settings ask. A picture never replaces a file: when
// the name is taken the next free one is used ("Snapshot_full_1.bmp", "Snapshot_full_2.bmp", ...).
#pragma once

#include <QImage>
#include <QString>
#include <string>

class TIniFile;

// Writes the wanted variants of the two pictures; the folder "SnapOutPutDir" falls back to the default one
// (with a message) when it cannot be made. A 0/1 setting that holds anything else counts as its default (1).
// Returns the folder written into; empty (after a message with the reason) when the folder takes no file.
std::string SaveSnapshots(const QImage& full, const QImage& small, TIniFile& settings);

// The file name for base + extension in the folder that is free now: "base.ext", else "base_N.ext".
QString FreeSnapshotName(const QString& folder, const QString& base, const QString& extension);
