// Source names as the edit dialogs show them in captions and labels.
#pragma once

#include <QString>

// The name when it has at most longest characters; otherwise its first kept characters, "..", and its
// extension (with the dot).
QString ShortSourceName(const QString& name, int longest, int kept);

// A dialog's caption for a source: the title, " - " and the name shortened as above; the title alone
// without a name.
QString SourceCaption(const QString& title, const QString& name, int longest, int kept);
