#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// The plain file operations every layer leans on; the Trash, a desktop service, is in
// trash.h. Every failure is an Error whose text names the file and the system's reason.
namespace files {

/// Creates the folder `path` with any missing parents; an existing folder is no error.
void makeFolder(const QString& path);

/// Writes all of `bytes` to the open file `fd` and syncs it to disk. Returns 0, or the errno
/// value of the step that failed (ENOSPC for a disk that filled part-way).
[[nodiscard]] int writeAll(int fd, const QByteArray& bytes);

/// A path for the file name `native`, given as the bytes the system uses (a command-line
/// argument, a URL's path). A name that is valid UTF-8 comes back decoded; an existing entry
/// whose name is not (`caf\xe9.jpg` from an old archive) comes back as a symbolic link to it
/// in a private folder that lives as long as the process, so it can be opened as a QString.
[[nodiscard]] QString fromNative(const QByteArray& native);

/// fromNative() of a local file URL's path, percent-decoded as bytes; empty for other URLs.
[[nodiscard]] QString fromUrl(const QUrl& url);

/// The bytes the system knows `path` by: a path under a link made by fromNative() names the
/// original entry again; any other path is encoded as usual.
[[nodiscard]] QByteArray toNative(const QString& path);

/// Whether any entry (file, folder, even a dangling symbolic link) is at `path`.
[[nodiscard]] bool exists(const QString& path);

/// Writes `bytes` into `folder` under the first free name of `nameFor(1)`, `nameFor(2)`, …
/// and returns the new file's path. The bytes go to a hidden temporary file first and are then
/// moved into place without replacing anything, so a name is taken atomically, even between
/// processes, and a failed write leaves no partial file under a real name.
[[nodiscard]] QString writeNew(const QByteArray& bytes, const QString& folder,
                               const std::function<QString(int)>& nameFor);

/// What an entry is, after following a symbolic link.
enum class Kind { file, folder, other };

/// The dates and size of one entry. Symbolic links are followed, except that a link's `added`
/// date is that of the link itself: it arrived when the link was made.
struct Info {
    /// When the entry was put into its folder. Linux keeps no such date; the status-change
    /// time (ctime) stands in, as it is set on arrival by downloads, mv, cp, cp -p and unzip.
    QDateTime added;
    QDateTime modified; ///< last content modification
    qint64 size = 0;    ///< in bytes
    Kind kind = Kind::other;
};

/// One entry of a folder listing.
struct Entry {
    QString path; ///< the folder as given, a slash, the entry's name
    Info info;
};

/// Says from its name alone whether a listing keeps an entry.
using NameFilter = std::function<bool(const QString& name)>;

enum class Hidden { include, skip };

/// The entries directly inside `folder` with their dates, read in one pass, in the order the
/// file system gives them; nothing when the folder cannot be opened (missing, not a folder,
/// unreadable). Entries whose names start with a dot are left out when `hidden` says so, then
/// `keep` sees each name before anything else is read, so a large folder costs a stat only
/// per kept name. Entries that cannot be read (a dangling link, a file removed meanwhile) and
/// names that do not survive the trip through QString (invalid UTF-8) are left out.
[[nodiscard]] std::optional<QList<Entry>> list(const QString& folder, Hidden hidden,
                                               const NameFilter& keep = {});

/// The dates and size of the entry at `path`, or nothing when they cannot be read.
[[nodiscard]] std::optional<Info> info(const QString& path);

/// Removes the entry at `path` with all its contents; a symbolic link is removed, not
/// followed. A missing entry is no error.
void remove(const QString& path);

} // namespace files
