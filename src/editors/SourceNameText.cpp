/*
 * Shortens long source names for dialog captions, keeping their start and their file extension.
 */
#include "SourceNameText.h"

#include <QFileInfo>

QString ShortSourceName(const QString& name, int longest, int kept) {
    // With longest 10 and kept 4, "holiday_movie.vob" becomes "holi" + ".." + ".vob", giving
    // "holi...vob".
    if (name.size() <= longest) return name;
    const QString suffix = QFileInfo(name).suffix();
    return name.left(kept) + QStringLiteral("..") +
           (suffix.isEmpty() ? QString() : QStringLiteral(".") + suffix);
}

QString SourceCaption(const QString& title, const QString& name, int longest, int kept) {
    const QString shown = ShortSourceName(name.trimmed(), longest, kept);
    return shown.isEmpty() ? title : title + QStringLiteral(" - ") + shown;
}
