#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>

class QSocketNotifier;

/// What the folder watch knows of how an image file came to be as it is.
enum class Arrival {
    unknown,  ///< no event seen: only its age tells whether it is still being written
    writing,  ///< created and not yet closed by its writer
    complete, ///< closed by its writer, or renamed or moved in, and not modified since
};

/// Watches folders (inotify) for entries with image names: one created, closed after writing,
/// moved or renamed in, or removed or moved away says changed(); a change to any other name
/// says nothing. Remembers which image files are being written and which were closed, so a
/// scan can take a file as complete the moment its writer closes it.
class FolderWatch : public QObject {
    Q_OBJECT

public:
    explicit FolderWatch(QObject* parent = nullptr);
    ~FolderWatch() override;

    /// Watches exactly `folders`; one that cannot be watched (missing, unreadable) is left out.
    void setFolders(const QStringList& folders);
    /// The folders being watched.
    [[nodiscard]] QStringList folders() const;

    /// What is known of the file at `path` whose modification time is `modified` now.
    [[nodiscard]] Arrival arrival(const QString& path, const QDateTime& modified) const;

    /// A copy of what arrival() knows, for a scan on another thread.
    struct Known {
        QSet<QString> writing;
        QHash<QString, QDateTime> closed; ///< path → modification time at the close
        [[nodiscard]] Arrival arrival(const QString& path, const QDateTime& modified) const;
    };
    [[nodiscard]] Known known() const { return m_known; }

Q_SIGNALS:
    /// An image name in a watched folder was created, completed or removed.
    void changed();

private:
    void read();

    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    QHash<int, QString> m_folders; ///< watch descriptor → folder
    Known m_known;
};
