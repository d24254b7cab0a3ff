// Builds the user guide shipped with the program from the README and its pictures: index.html with the
// whole text, about.html with its opening section, and the pictures in docs/.
// Usage: quintor_guide_maker README.md DOCS_FOLDER GUIDE_FOLDER
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTextDocument>
#include <cstdio>

namespace {

bool writePage(const QString& fileName, const QString& title, const QString& markdown) {
    QTextDocument document;
    document.setMarkdown(markdown);
    document.setMetaInformation(QTextDocument::DocumentTitle, title);
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "Cannot write %s: %s\n", qPrintable(fileName), qPrintable(file.errorString()));
        return false;
    }
    file.write(document.toHtml().toUtf8());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "Usage: %s README.md DOCS_FOLDER GUIDE_FOLDER\n", argv[0]);
        return 2;
    }
    QFile readme(QString::fromLocal8Bit(argv[1]));
    if (!readme.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "Cannot read %s: %s\n", argv[1], qPrintable(readme.errorString()));
        return 1;
    }
    const QString text = QString::fromUtf8(readme.readAll());
    const QDir docs(QString::fromLocal8Bit(argv[2]));
    const QDir guide(QString::fromLocal8Bit(argv[3]));
    if (!guide.mkpath(QStringLiteral("docs"))) {
        std::fprintf(stderr, "Cannot make %s/docs\n", argv[3]);
        return 1;
    }
    for (const QString& picture : docs.entryList({QStringLiteral("*.png")}, QDir::Files)) {
        const QString target = guide.filePath(QStringLiteral("docs/") + picture);
        QFile::remove(target);
        if (!QFile::copy(docs.filePath(picture), target)) {
            std::fprintf(stderr, "Cannot copy %s\n", qPrintable(picture));
            return 1;
        }
    }
    const QString title = QStringLiteral("Quintor DVD Converter");
    // The opening section: the first heading and its text, up to the next heading.
    const qsizetype next = text.indexOf(QStringLiteral("\n## "));
    const QString about = next < 0 ? text : text.left(next);
    return writePage(guide.filePath(QStringLiteral("index.html")), title, text) &&
                   writePage(guide.filePath(QStringLiteral("about.html")), title, about)
               ? 0
               : 1;
}
