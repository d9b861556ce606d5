/*
 * Creates folders and writes new files without replacing existing ones. writeNew() fills a
 * temporary file in the target folder, flushes it to disk and only then moves it to the first free
 * name that nameFor offers. moveNoReplace() leaves the check for a taken name to the system call,
 * so no other program can slip in between check and move.
 */
#include "files.h"

#include "error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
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
    // Only errors that can mean the flag is unsupported lead to the hard link; others, such as
    // EEXIST, go straight to the caller.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
    // Some file systems lack the flag; a hard link also fails when the name exists.
    if (::link(from.constData(), to.constData()) != 0)
        return errno;
    ::unlink(from.constData());
    return 0;
}

} // namespace

namespace files {

void makeFolder(const QString& path) {
    // With an error code, create_directories() reports failures here instead of throwing its own
    // exception; a folder that already exists is no error.
    std::error_code error;
    std::filesystem::create_directories(QFile::encodeName(path).toStdString(), error);
    if (error)
        throw Error(u"Could not create the folder "_s + quoted(QDir::toNativeSeparators(path)) +
                    u": "_s + QString::fromLocal8Bit(error.message()) + u'.');
}

bool exists(const QString& path) {
    // lstat() does not follow links, so a symbolic link to nothing still counts as a taken name.
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

QString writeNew(const QByteArray& bytes, const QString& folder,
                 const std::function<QString(int)>& nameFor) {
    const QString where = quoted(QDir::toNativeSeparators(folder));
    // In the same folder the final move stays within one file system. Until auto-removal is
    // switched off, each throw below also deletes this file.
    QTemporaryFile temp(folder + u"/.snap-XXXXXX.part"_s);
    if (!temp.open())
        throw Error(u"Could not write into "_s + where + u": "_s + temp.errorString() + u'.');
    if (temp.write(bytes) != bytes.size() || !temp.flush() || ::fsync(temp.handle()) != 0)
        throw Error(u"Could not write into "_s + where + u": "_s + temp.errorString() + u'.');
    // QTemporaryFile creates 0600; a shared attachment wants the usual 0644.
    temp.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    temp.close();

    const QByteArray from = QFile::encodeName(temp.fileName());
    // nameFor must give a new name for each n, as a taken one just leads to the next number.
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

} // namespace files
