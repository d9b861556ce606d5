#include "files.h"

#include "error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QUrl>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

QString quoted(const QString& s) {
    return u"“"_s + s + u"”"_s;
}

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Moves `from` to `to` unless `to` exists. Returns 0 or an errno value.
int moveNoReplace(const QByteArray& from, const QByteArray& to) {
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
    // Some file systems lack the flag; a hard link also fails when the name exists.
    if (::link(from.constData(), to.constData()) != 0)
        return errno;
    ::unlink(from.constData());
    return 0;
}

QDateTime dateOf(const struct timespec& t) {
    return QDateTime::fromMSecsSinceEpoch(qint64(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000, Qt::UTC);
}

files::Kind kindOf(mode_t mode) {
    return S_ISREG(mode)   ? files::Kind::file
           : S_ISDIR(mode) ? files::Kind::folder
                           : files::Kind::other;
}

// Reads `name` relative to the folder `dir` (or AT_FDCWD). `mayBeLink` says whether the
// listing left open that the entry is a symbolic link, which needs its own stat for `added`.
std::optional<files::Info> infoAt(int dir, const char* name, bool mayBeLink) {
    struct stat target {};
    struct timespec added {};
    if (mayBeLink) {
        struct stat self {};
        if (::fstatat(dir, name, &self, AT_SYMLINK_NOFOLLOW) != 0)
            return std::nullopt;
        added = self.st_ctim;
        if (!S_ISLNK(self.st_mode))
            target = self;
        else if (::fstatat(dir, name, &target, 0) != 0)
            return std::nullopt; // dangling
    } else {
        if (::fstatat(dir, name, &target, 0) != 0)
            return std::nullopt;
        added = target.st_ctim;
    }
    return files::Info{dateOf(added), dateOf(target.st_mtim), qint64(target.st_size),
                       kindOf(target.st_mode)};
}

// Whether a listed name can be handed on as a QString and still name the same entry.
bool survivesDecoding(const char* raw, const QString& name) {
    for (const char* c = raw; *c; ++c)
        if (static_cast<unsigned char>(*c) >= 0x80)
            return QFile::encodeName(name) == QByteArray(raw);
    return true;
}

// The first of `path` and its parents that is a symbolic link whose target is missing.
std::optional<QString> danglingLinkIn(const QString& path) {
    for (QString at = QDir::cleanPath(path); !at.isEmpty() && at != u"/"_s && at != u"."_s;
         at = QFileInfo(at).path()) {
        struct stat self {};
        struct stat target {};
        const QByteArray name = QFile::encodeName(at);
        if (::lstat(name.constData(), &self) == 0 && S_ISLNK(self.st_mode) &&
            ::stat(name.constData(), &target) != 0)
            return at;
    }
    return std::nullopt;
}

// Names that are not valid UTF-8 cannot travel as a QString: Qt decodes the stray bytes to
// U+FFFD and cannot give them back. Such a name is reached through a symbolic link in a
// private folder, named after the readable part, that holds the original bytes.
QString aliasRoot(bool create) {
    static std::mutex mutex;
    static std::unique_ptr<QTemporaryDir> root;
    const std::lock_guard lock(mutex);
    if (!root && create) {
        root = std::make_unique<QTemporaryDir>(QDir::tempPath() + u"/larkspindle-names-XXXXXX"_s);
        if (!root->isValid())
            root.reset();
    }
    return root ? root->path() : QString();
}

std::optional<QString> aliasFor(QByteArray native) {
    while (native.size() > 1 && native.endsWith('/'))
        native.chop(1);
    if (!native.startsWith('/')) {
        std::array<char, PATH_MAX> cwd{};
        if (!::getcwd(cwd.data(), cwd.size()))
            return std::nullopt;
        native = QByteArray(cwd.data()) + '/' + native;
    }
    const QString root = aliasRoot(true);
    if (root.isEmpty())
        return std::nullopt;
    static std::atomic<int> next = 0;
    const QString folder = root + u'/' + QString::number(++next);
    const QString name = QFile::decodeName(native.mid(native.lastIndexOf('/') + 1));
    const QString link = folder + u'/' + (name.isEmpty() ? u"root"_s : name);
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 ||
        ::symlink(native.constData(), QFile::encodeName(link).constData()) != 0)
        return std::nullopt;
    return link;
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

} // namespace

namespace files {

void makeFolder(const QString& path) {
    std::error_code error;
    std::filesystem::create_directories(toNative(path).toStdString(), error);
    if (!error)
        return;
    QString reason = QString::fromLocal8Bit(error.message());
    // A dangling link on the way reads as "File exists"; say what is really wrong.
    if (error == std::errc::file_exists)
        if (const std::optional<QString> link = danglingLinkIn(path))
            reason = *link == path ? u"it is a symbolic link that points nowhere"_s
                                   : quoted(QDir::toNativeSeparators(*link)) +
                                         u" is a symbolic link that points nowhere"_s;
    throw Error(u"Could not create the folder "_s + quoted(QDir::toNativeSeparators(path)) +
                u": "_s + reason + u'.');
}

int writeAll(int fd, const QByteArray& bytes) {
    const char* at = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, at, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return ENOSPC;
        at += n;
        left -= n;
    }
    return ::fsync(fd) == 0 ? 0 : errno;
}

QString fromNative(const QByteArray& native) {
    const QString decoded = QFile::decodeName(native);
    struct stat entry {};
    if (QFile::encodeName(decoded) == native || ::lstat(native.constData(), &entry) != 0)
        return decoded;
    return aliasFor(native).value_or(decoded);
}

QString fromUrl(const QUrl& url) {
    if (!url.isLocalFile())
        return {};
    return fromNative(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

QByteArray toNative(const QString& path) {
    const QString root = aliasRoot(false);
    if (root.isEmpty() || !path.startsWith(root + u'/'))
        return QFile::encodeName(path);
    // root/N/name[/rest]: the link root/N/name holds the original bytes.
    const qsizetype slash = path.indexOf(u'/', root.size() + 1);
    const qsizetype end = slash < 0 ? -1 : path.indexOf(u'/', slash + 1);
    const QString link = end < 0 ? path : path.left(end);
    std::array<char, PATH_MAX> target{};
    const ssize_t n =
        ::readlink(QFile::encodeName(link).constData(), target.data(), target.size() - 1);
    if (n <= 0)
        return QFile::encodeName(path);
    return QByteArray(target.data(), n) +
           (end < 0 ? QByteArray() : QFile::encodeName(path.mid(end)));
}

bool exists(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

QString writeNew(const QByteArray& bytes, const QString& folder,
                 const std::function<QString(int)>& nameFor) {
    const QString where = quoted(QDir::toNativeSeparators(folder));
    QTemporaryFile temp(folder + u"/.snap-XXXXXX.part"_s);
    if (!temp.open())
        throw Error(u"Could not write into "_s + where + u": "_s + temp.errorString() + u'.');
    // Written past QFile, which keeps no errno for a short write or a failed fsync (a full
    // disk came out as "Unknown error").
    if (const int error = writeAll(temp.handle(), bytes))
        throw Error(u"Could not write into "_s + where + u": "_s + systemReason(error) + u'.');
    // QTemporaryFile creates 0600; a shared attachment wants the usual 0644.
    temp.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    temp.close();

    const QByteArray from = QFile::encodeName(temp.fileName());
    for (int n = 1; n < 100000; ++n) {
        const QString name = nameFor(n);
        const QString path = folder + u'/' + name;
        const int error = moveNoReplace(from, QFile::encodeName(path));
        if (error == 0) {
            temp.setAutoRemove(false);
            return path;
        }
        if (error != EEXIST)
            throw Error(u"Could not write "_s + quoted(name) + u" into "_s + where + u": "_s +
                        systemReason(error) + u'.');
    }
    throw Error(u"Could not find a free name in "_s + where + u'.');
}

std::optional<QList<Entry>> list(const QString& folder, Hidden hidden, const NameFilter& keep) {
    // O_DIRECTORY refuses anything else before an open could block (a FIFO, say).
    const int fd = ::open(QFile::encodeName(folder).constData(),
                          O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    const std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd));
    if (!dir) {
        ::close(fd);
        return std::nullopt;
    }
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    QList<Entry> entries;
    while (const dirent* e = ::readdir(dir.get())) {
        const char* raw = e->d_name;
        if (raw[0] == '.' &&
            (hidden == Hidden::skip || raw[1] == '\0' || (raw[1] == '.' && raw[2] == '\0')))
            continue;
        const QString name = QFile::decodeName(raw);
        if (!survivesDecoding(raw, name) || (keep && !keep(name)))
            continue;
        const bool mayBeLink = e->d_type == DT_LNK || e->d_type == DT_UNKNOWN;
        if (std::optional<Info> found = infoAt(::dirfd(dir.get()), raw, mayBeLink))
            entries.append(Entry{prefix + name, *found});
    }
    return entries;
}

std::optional<Info> info(const QString& path) {
    return infoAt(AT_FDCWD, QFile::encodeName(path).constData(), true);
}

void remove(const QString& path) {
    std::error_code error;
    std::filesystem::remove_all(QFile::encodeName(path).toStdString(), error);
    if (error)
        throw Error(u"Could not remove "_s + quoted(QDir::toNativeSeparators(path)) + u": "_s +
                    QString::fromLocal8Bit(error.message()) + u'.');
}

} // namespace files
