#include "locations.h"

#include "preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// The home folder of the account `name`, or nothing when there is no such account.
std::optional<QString> homeOf(const QString& name) {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwnam_r(QFile::encodeName(name).constData(), &entry, buffer.data(), buffer.size(),
                     &found) != 0 ||
        !found || !found->pw_dir)
        return std::nullopt;
    return QFile::decodeName(found->pw_dir);
}

// "~" and "~/x" name the home folder, "~user/x" that user's; anything else stays as it is.
QString expandTilde(const QString& path) {
    if (!path.startsWith(u'~'))
        return path;
    const qsizetype slash = path.indexOf(u'/');
    const QString user = path.mid(1, slash < 0 ? -1 : slash - 1);
    const QString rest = slash < 0 ? QString() : path.mid(slash);
    if (user.isEmpty())
        return home() + rest;
    const std::optional<QString> theirs = homeOf(user);
    return theirs ? *theirs + rest : path;
}

// Absolute, "." and ".." resolved, no trailing slash; symbolic links stay as they are.
QString standardised(const QString& path) {
    QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // cleanPath keeps a ".." that climbs above the root; the root's parent is the root.
    while (clean.startsWith(u"/../"_s))
        clean.remove(0, 3);
    return clean == u"/.."_s ? u"/"_s : clean;
}

QString downloads() {
    const QString d = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return standardised(d.isEmpty() ? home() + u"/Downloads"_s : d);
}

} // namespace

bool hasImageExt(QStringView name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0) // no dot, or a hidden name that is all extension
        return false;
    const QStringView ext = name.mid(dot + 1);
    for (QLatin1StringView known : imageExts)
        if (ext.compare(known, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString home() {
    static const QString path = QDir::homePath();
    return path;
}

QString outDir() {
    const QString chosen = read(keys::outDir);
    return chosen.isEmpty() ? home() + u"/Attach"_s : chosen;
}

QString shotsDir() {
    const QString location = read(keys::location);
    if (!location.isEmpty())
        return standardised(expandTilde(location));
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty()) {
        const QString screenshots = standardised(pictures + u"/Screenshots"_s);
        if (QFileInfo(screenshots).isDir())
            return screenshots;
    }
    return standardised(home() + u"/Desktop"_s);
}

QStringList sourceDirs() {
    QStringList dirs{shotsDir()};
    const QString other = downloads();
    const auto same = [](const QString& a, const QString& b) {
        if (a == b)
            return true;
        const QString ca = QFileInfo(a).canonicalFilePath();
        return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
    };
    if (!same(dirs.front(), other))
        dirs.append(other);
    return dirs;
}

namespace {

/// Whether `path` is a real folder (not a link) of this user that only this user can enter,
/// making it so when it is the user's own but open to others.
bool ownPrivateFolder(const QByteArray& path) {
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::getuid())
        return false;
    return (info.st_mode & 077) == 0 || ::chmod(path.constData(), 0700) == 0;
}

bool inside(const QString& path, const QString& folder) {
    return !folder.isEmpty() && (path == folder || path.startsWith(folder + u'/'));
}

} // namespace

QString privateDirIn(const QString& runtime, const QString& temp) {
    const QByteArray run = QFile::encodeName(runtime);
    const QByteArray wanted =
        !run.isEmpty() && ownPrivateFolder(run)
            ? run + "/larkspindle"
            : QFile::encodeName(temp) + "/larkspindle-" + QByteArray::number(::getuid());
    // mkdir never follows a link placed there, and fails on anything already present.
    if (::mkdir(wanted.constData(), 0700) == 0 || ownPrivateFolder(wanted))
        return QFile::decodeName(wanted);
    // Taken by someone else: a fresh folder of our own for this run.
    QByteArray fresh = QFile::encodeName(temp) + "/larkspindle-XXXXXX";
    if (::mkdtemp(fresh.data()))
        return QFile::decodeName(fresh);
    return {};
}

QString privateDir() {
    static const QString path =
        privateDirIn(qEnvironmentVariable("XDG_RUNTIME_DIR"), QDir::tempPath());
    return path;
}

QString dragDir() {
    static const QString path = privateDir() + u"/drag"_s;
    return path;
}

void makePrivate(const QString& path) {
    (void)::chmod(QFile::encodeName(path).constData(), 0600);
}

bool isTemporary(const QString& path) {
    return inside(path, QDir::tempPath()) || inside(path, privateDir());
}

bool isPng(const QString& path) {
    return QFileInfo(path).suffix().toLower() == u"png"_s;
}

OutputOptions freshOptions(const QString& path) {
    const bool png = isPng(path);
    return {!png, png ? shotMaxEdge : photoMaxEdge, true};
}
