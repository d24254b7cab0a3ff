/*
 * Finds the skin folder, hands out pictures by file name and builds the program's style sheet and
 * font. Picture tries the folder's file first, then the built-in painter, and keeps each result in
 * a cache that SetFolder empties.
 */
#include "Skin.h"

#include "SkinPainter.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFont>

QString TSkin::Folder() const {
    if (!folder_.isEmpty()) return folder_;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/skin/");
}

void TSkin::SetFolder(const QString& folder) {
    folder_ = folder;
    // The trailing slash lets Folder() + fileName form a path; the cache is emptied because its
    // pictures came from the former folder.
    if (!folder_.isEmpty() && !folder_.endsWith(QLatin1Char('/'))) folder_ += QLatin1Char('/');
    pictures_.clear();
}

QPixmap TSkin::PictureFile(const QString& fileName) const {
    QString path = Folder() + fileName;
    if (!QFileInfo::exists(path)) return {};
    return QPixmap(path);
}

QPixmap TSkin::Picture(const QString& fileName) const {
    auto found = pictures_.constFind(fileName);
    if (found != pictures_.constEnd()) return *found;
    QPixmap picture = PictureFile(fileName);
    if (picture.isNull()) picture = QPixmap::fromImage(PaintSkinPicture(fileName));
    // A null result is cached too, so a name with neither a file nor a painting is looked up only
    // once.
    pictures_.insert(fileName, picture);
    return picture;
}

QString TSkin::StyleSheet() const {
    QFile file(Folder() + QStringLiteral("quintor.qss"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    QString sheet = QString::fromUtf8(file.readAll());
    // Folder ends with "/", so "$SKIN/x.png" becomes the folder's path of x.png.
    return sheet.replace(QStringLiteral("$SKIN/"), Folder());
}

void TSkin::ApplyTo(QApplication& app) const {
    // The windows are laid out in pixels: one font size for every screen.
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("sans-serif")});
    font.setPixelSize(11);
    QApplication::setFont(font);
    app.setStyleSheet(StyleSheet());
}

TSkin& Skin() {
    static TSkin skin;
    return skin;
}
