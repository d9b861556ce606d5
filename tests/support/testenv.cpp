#include "testenv.h"

#include "engine.h"

#include <QDir>
#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;

QString isolateHome() {
    static QTemporaryDir root(QDir::tempPath() + u"/larkspindle-tests-XXXXXX"_s);
    const QString base = root.path();
    for (const char* sub : {"home", "config", "data", "cache", "tmp"})
        QDir(base).mkpath(QString::fromLatin1(sub));
    qputenv("HOME", QFile::encodeName(base + u"/home"_s));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(base + u"/config"_s));
    qputenv("XDG_DATA_HOME", QFile::encodeName(base + u"/data"_s));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(base + u"/cache"_s));
    qputenv("TMPDIR", QFile::encodeName(base + u"/tmp"_s));
    return base;
}

QImage readBack(const QString& path) {
    return toQImage(decodeUpright(path));
}

bool near(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance &&
           std::abs(a.alpha() - b.alpha()) <= tolerance;
}
