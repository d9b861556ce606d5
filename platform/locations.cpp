#include "locations.h"

#include "error.h"
#include "files.h"
#include "preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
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

namespace {

std::pair<QString, ShotsSource> shotsDirAndSource() {
    const QString location = read(keys::location);
    if (!location.isEmpty())
        return {standardised(expandTilde(location)), ShotsSource::chosen};
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty()) {
        const QString screenshots = standardised(pictures + u"/Screenshots"_s);
        if (QFileInfo(screenshots).isDir())
            return {screenshots, ShotsSource::pictures};
    }
    return {standardised(home() + u"/Desktop"_s), ShotsSource::desktop};
}

} // namespace

QString shotsDir() {
    return shotsDirAndSource().first;
}

ShotsSource shotsSource() {
    return shotsDirAndSource().second;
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

namespace {

constexpr QLatin1StringView runPrefix("run-");
constexpr QLatin1StringView lockSuffix(".lock");

/// The open lock file of this run, or -1.
int runLock = -1; // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

/// Opens the lock file at `path` (creating it when `create`) and takes its lock without
/// waiting; the open file, or -1 when it is missing or someone holds the lock.
int takeLock(const QByteArray& path, bool create) {
    for (int tries = 0; tries < 3; ++tries) {
        const int fd = ::open(path.constData(),
                              O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0600);
        if (fd < 0)
            return -1;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return -1;
        }
        // A sweep may have taken and removed the file between its opening and its locking.
        struct stat held {};
        struct stat named {};
        if (::fstat(fd, &held) == 0 && ::stat(path.constData(), &named) == 0 &&
            held.st_ino == named.st_ino && held.st_dev == named.st_dev)
            return fd;
        ::close(fd);
    }
    return -1;
}

void removeQuietly(const QString& path) {
    try {
        files::remove(path);
    } catch (const Error&) {
        // Whatever could not be removed stays; nothing depends on it being gone.
    }
}

} // namespace

QString runDir() {
    static const QString path = []() -> QString {
        const QString base = privateDir();
        if (base.isEmpty())
            return {};
        const QString dir = base + u'/' + runPrefix + QString::number(::getpid());
        // The lock first, so no sweep takes the folder between its making and its locking.
        runLock = takeLock(QFile::encodeName(dir + lockSuffix), true);
        removeQuietly(dir);
        (void)::mkdir(QFile::encodeName(dir).constData(), 0700);
        return dir;
    }();
    return path;
}

void removeEndedRuns() {
    const QString base = privateDir();
    if (base.isEmpty())
        return;
    const QString own = runDir();
    const QStringList names =
        QDir(base).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    QSet<QString> runs;
    for (QString name : names) {
        if (name.endsWith(lockSuffix))
            name.chop(lockSuffix.size());
        bool number = false;
        if (name.startsWith(runPrefix) &&
            (void(name.mid(runPrefix.size()).toLongLong(&number)), number))
            runs.insert(base + u'/' + name);
    }
    for (const QString& dir : std::as_const(runs)) {
        if (dir == own)
            continue;
        const QByteArray lock = QFile::encodeName(dir + lockSuffix);
        // Without a lock file its process ended before taking one, or while removing its own.
        const int fd = takeLock(lock, false);
        if (fd < 0 && QFileInfo::exists(dir + lockSuffix))
            continue;
        removeQuietly(dir);
        if (fd >= 0) {
            (void)::unlink(lock.constData());
            ::close(fd);
        }
    }
}

void removeRunDir() {
    const QString dir = runDir();
    if (dir.isEmpty())
        return;
    removeQuietly(dir);
    if (runLock >= 0) {
        (void)::unlink(QFile::encodeName(dir + lockSuffix).constData());
        ::close(runLock);
        runLock = -1;
    }
}

QString dragDir() {
    static const QString path = runDir() + u"/drag"_s;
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
