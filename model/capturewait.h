#pragma once

#include "services.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>

#include <functional>

/// The wait for a screenshot from the desktop's Screenshot tool. From start() it looks every
/// half second for an image in the source folders added after the start, then for a new image
/// on the clipboard, for up to 60 seconds, and 15 more once the tool has quit. A wait ends
/// with one of arrived(), clipboardImage() or timedOut(), or with stop(); a new start()
/// replaces a running wait. Time and timers come from the services' clock.
class CaptureWait : public QObject {
    Q_OBJECT

public:
    /// The recent images of the source folders, newest added first.
    using Scan = std::function<QStringList()>;

    CaptureWait(const Services& services, Scan scan, QObject* parent = nullptr);

    /// Opens the Screenshot tool and starts waiting; false, and no wait, when there is no tool.
    bool start();
    /// Ends the wait, if one runs, without a result; nothing of it fires any more.
    void stop();
    [[nodiscard]] bool waiting() const { return m_waiting; }

Q_SIGNALS:
    /// The tool quit during the wait, which now ends 15 seconds from then at the latest.
    void toolQuit();
    /// `path`, the newest of the source folders' `recents`, arrived after the start.
    void arrived(const QString& path, const QStringList& recents);
    /// The clipboard took a new image after the start.
    void clipboardImage();
    /// Nothing arrived before the limit.
    void timedOut();

private:
    void schedule(quint64 wait);
    void tick();
    void quitSeen();

    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<Clipboard> m_clipboard;
    std::shared_ptr<ScreenshotTool> m_tool;
    Scan m_scan;
    quint64 m_wait = 0; ///< counts the waits; a look of an ended wait finds it changed
    bool m_waiting = false;
    QDateTime m_start;                      ///< UTC
    quint64 m_startCount = 0;               ///< the clipboard's change count at the start
    QDateTime m_deadline;                   ///< UTC; the wait gives up after it
    QMetaObject::Connection m_toolObserver; ///< to the tool's quit, while waiting
};
