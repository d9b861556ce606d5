/*
 * Shows a file in the desktop's file manager through a session bus call, and opens the containing
 * folder instead when the bus is unreachable or the call fails. reveal() returns before the reply,
 * so the second fallback runs later from the event loop.
 */
#include "reveal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace {

void openFolder(const QString& path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

} // namespace

void reveal(const QString& path) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolder(path);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        u"org.freedesktop.FileManager1"_s, u"/org/freedesktop/FileManager1"_s,
        u"org.freedesktop.FileManager1"_s, u"ShowItems"_s);
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    // Asynchronous: activating a file manager can take seconds, and the window must not wait.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    // The path is captured by value because the reply arrives after reveal() has returned. The
    // watcher has no parent, so it must delete itself.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [path](QDBusPendingCallWatcher* self) {
                         if (self->isError())
                             openFolder(path);
                         self->deleteLater();
                     });
}
