/*
 * Turns inotify events into a changed() signal and a record of which image files are still being
 * written. setFolders() maps each watch descriptor to its folder, the notifier calls read() when
 * events wait, and read() updates the record arrival() answers from. If inotify cannot start, no
 * folder is watched and arrival() gives unknown.
 */
#include "folderwatch.h"

#include "files.h"
#include "locations.h"

#include <QFile>
#include <QSocketNotifier>

#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cstring>

namespace {

// IN_ONLYDIR is a flag, not an event: with it, adding a watch fails when the path is not a folder.
constexpr uint32_t events =
    IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_ONLYDIR;

QDateTime modifiedOf(const QString& path) {
    const std::optional<files::Info> info = files::info(path);
    return info ? info->modified : QDateTime();
}

} // namespace

// An open write outranks an earlier close. A file closed with time 10:00:00 and now modified at
// 10:00:02 no longer matches, so it is unknown, not complete.
Arrival FolderWatch::Known::arrival(const QString& path, const QDateTime& modified) const {
    if (writing.contains(path))
        return Arrival::writing;
    const auto it = closed.constFind(path);
    return it != closed.cend() && *it == modified ? Arrival::complete : Arrival::unknown;
}

FolderWatch::FolderWatch(QObject* parent)
    : QObject(parent)
    , m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (m_fd < 0)
        return;
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &FolderWatch::read);
}

FolderWatch::~FolderWatch() {
    if (m_fd >= 0)
        ::close(m_fd);
}

void FolderWatch::setFolders(const QStringList& folders) {
    if (m_fd < 0)
        return;
    // Events still queued for these watches find no folder in the map afterwards, so read() skips
    // them.
    for (auto it = m_folders.cbegin(); it != m_folders.cend(); ++it)
        inotify_rm_watch(m_fd, it.key());
    m_folders.clear();
    m_known = {};
    for (const QString& folder : folders) {
        const int wd = inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), events);
        if (wd >= 0)
            m_folders.insert(wd, folder);
    }
}

QStringList FolderWatch::folders() const {
    return m_folders.values();
}

Arrival FolderWatch::arrival(const QString& path, const QDateTime& modified) const {
    return m_known.arrival(path, modified);
}

void FolderWatch::read() {
    alignas(inotify_event) std::array<char, 16384> buffer{};
    bool images = false;
    for (;;) {
        // The descriptor is non-blocking, so a drained queue returns -1 here and ends the loop.
        const ssize_t size = ::read(m_fd, buffer.data(), buffer.size());
        if (size <= 0)
            break;
        for (ssize_t at = 0; at < size;) {
            inotify_event event{};
            std::memcpy(&event, buffer.data() + at, sizeof event);
            const char* name = buffer.data() + at + sizeof(inotify_event);
            // len includes the name's NUL padding: a.png comes with 16, so the next record starts
            // 16 + 16 = 32 bytes on.
            at += ssize_t(sizeof(inotify_event) + event.len);
            const auto folder = m_folders.constFind(event.wd);
            if (event.len == 0 || folder == m_folders.cend())
                continue;
            const QString file = files::fromNative(QByteArray(name));
            if (!hasImageExt(file) || file.startsWith(u'.'))
                continue;
            const QString path = *folder + u'/' + file;
            images = true;
            if (event.mask & IN_CREATE) {
                m_known.writing.insert(path);
                m_known.closed.remove(path);
            } else if (event.mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) {
                m_known.writing.remove(path);
                m_known.closed.insert(path, modifiedOf(path));
            } else {
                m_known.writing.remove(path);
                m_known.closed.remove(path);
            }
        }
    }
    // One signal covers the whole batch, sent once the record is up to date.
    if (images)
        Q_EMIT changed();
}
