// Writes the skin's pictures into a folder: make_skin FOLDER
#include "SkinPainter.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>

// Exits with 2 on a wrong argument count and with 1 when the folder can't be made or any picture
// can't be written; pictures already written stay in place.
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_skin FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    for (const QString& name : SkinPictureFileNames()) {
        const QImage picture = PaintSkinPicture(name);
        const QString path = folder + QLatin1Char('/') + name;
        // Each picture is saved under a .partial name and renamed into place only once saved, so a
        // failed save leaves no half-written file under the final name.
        const QString partial = path + QStringLiteral(".partial");
        // The format is the name's last dot-separated part, e.g. "frame.png" gives "png"; 92 is
        // the quality passed to QImage::save.
        const QByteArray format = name.section(QLatin1Char('.'), -1).toLatin1();
        // An existing file is removed first because QFile::rename does not overwrite one.
        if (!picture.save(partial, format.constData(), 92) || (QFile::exists(path) && !QFile::remove(path)) ||
            !QFile::rename(partial, path)) {
            QFile::remove(partial);
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
