// Source names as the edit dialogs show them in captions and labels.
#pragma once

#include <QString>

// The name when it has at most longest characters; otherwise its first kept characters, "..", its
// extension (with the dot) and two blanks.
QString ShortSourceName(const QString& name, int longest, int kept);
