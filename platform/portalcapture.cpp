#include "portalcapture.h"

#include "error.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QFile>
#include <QUrl>
#include <QVariantMap>

#include <atomic>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString portalService = u"org.freedesktop.portal.Desktop"_s;
const QString portalPath = u"/org/freedesktop/portal/desktop"_s;
const QString screenshotInterface = u"org.freedesktop.portal.Screenshot"_s;
const QString requestInterface = u"org.freedesktop.portal.Request"_s;

QString sentence(QString text) {
    text = text.trimmed();
    return text.endsWith(u'.') ? text : text + u'.';
}

QString busError(const QDBusError& error) {
    return sentence(error.message().isEmpty() ? error.name() : error.message());
}

/// One Screenshot call waiting for its Response signal.
class PortalRequest : public QObject {
    Q_OBJECT
public:
    PortalRequest(QObject* parent, QString destination, CaptureEnded ended)
        : QObject(parent)
        , m_destination(std::move(destination))
        , m_ended(std::move(ended)) {
        // A portal that dies mid-selection never answers; without this the window would stay
        // hidden for good.
        auto* watcher = new QDBusServiceWatcher(portalService, QDBusConnection::sessionBus(),
                                                QDBusServiceWatcher::WatchForUnregistration, this);
        connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this,
                [this] { finish(u"The screenshot portal quit before answering."_s); });
    }

    /// Takes the answer on `path` too; the sender is checked by the bus connection, so only
    /// the portal itself can answer.
    void listen(const QString& path) {
        if (m_done || m_paths.contains(path))
            return;
        m_paths << path;
        QDBusConnection::sessionBus().connect(portalService, path, requestInterface, u"Response"_s,
                                              this, SLOT(respond(uint, QVariantMap)));
    }

    void finish(const std::optional<QString>& error) {
        if (m_done)
            return;
        m_done = true;
        deleteLater();
        m_ended(error);
    }

    /// Asks the portal to drop the request and its dialog, without waiting for it.
    void close() {
        if (m_done)
            return;
        m_done = true;
        for (const QString& path : std::as_const(m_paths))
            QDBusConnection::sessionBus().send(
                QDBusMessage::createMethodCall(portalService, path, requestInterface, u"Close"_s));
    }

public Q_SLOTS:
    void respond(uint response, const QVariantMap& results) {
        switch (response) {
        case 0:
            try {
                copyPortalFile(results.value(u"uri"_s).toString(), m_destination);
                finish(std::nullopt);
            } catch (const Error& e) {
                finish(e.message());
            }
            return;
        case 1: // the user cancelled: no file is the answer
            finish(std::nullopt);
            return;
        default: // the portal gives no reason
            finish(u"The screenshot portal could not take the screenshot."_s);
        }
    }

private:
    QString m_destination;
    CaptureEnded m_ended;
    QStringList m_paths;
    bool m_done = false;
};

} // namespace

QString portalRequestPath(const QString& sender, const QString& token) {
    QString name = sender.startsWith(u':') ? sender.mid(1) : sender;
    name.replace(u'.', u'_');
    return u"/org/freedesktop/portal/desktop/request/"_s + name + u'/' + token;
}

bool portalAvailable() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusConnectionInterface* daemon = bus.interface();
    if (daemon->isServiceRegistered(portalService).value())
        return true;
    const QDBusReply<QStringList> activatable = daemon->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(portalService);
}

void copyPortalFile(const QString& uri, const QString& destination) {
    // Only a file on this machine: any other answer would have us fetch whatever it names.
    const QUrl url(uri);
    if (!url.isValid() || url.scheme() != u"file"_s || !url.host().isEmpty() ||
        !QDir::isAbsolutePath(url.path()))
        throw Error(u"The screenshot portal answered with something other than a local file: "_s +
                    (uri.isEmpty() ? u"nothing"_s : uri) + u'.');
    const QString source = url.toLocalFile();
    QFile::remove(destination);
    QFile file(source);
    // Opened first for the system's own reason; QFile::copy would only say it could not.
    if (!file.open(QIODevice::ReadOnly))
        throw Error(
            u"Could not read the screenshot %1: %2"_s.arg(source, sentence(file.errorString())));
    file.close();
    if (!file.copy(destination))
        throw Error(u"Could not copy the screenshot to %1: %2"_s.arg(destination,
                                                                     sentence(file.errorString())));
}

PortalCaptureCommand::PortalCaptureCommand() = default;

PortalCaptureCommand::~PortalCaptureCommand() {
    // The bus is gone once the application is.
    if (!QCoreApplication::instance())
        return;
    for (PortalRequest* request : m_requests.findChildren<PortalRequest*>())
        request->close();
}

void PortalCaptureCommand::start(const QString& destination, CaptureEnded ended) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        throw Error(u"The session bus cannot be reached: "_s + busError(bus.lastError()));

    // Unique for this connection, which is all the portal asks.
    static std::atomic<quint64> count = 0;
    const QString token = u"larkspindle_%1"_s.arg(++count);
    auto* request = new PortalRequest(&m_requests, destination, std::move(ended));
    // Listening before asking: the answer may come before the reply that names its path.
    request->listen(portalRequestPath(bus.baseService(), token));

    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath,
                                                       screenshotInterface, u"Screenshot"_s);
    call << QString() // no parent window: a Wayland handle would need an exported surface
         << QVariantMap{{u"handle_token"_s, token}, {u"interactive"_s, true}};
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), request);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, request,
                     [request](QDBusPendingCallWatcher* reply) {
                         reply->deleteLater();
                         const QDBusPendingReply<QDBusObjectPath> handle = *reply;
                         if (handle.isError())
                             request->finish(busError(handle.error()));
                         else // portals before 0.9 answer on a path of their own
                             request->listen(handle.value().path());
                     });
}

#include "portalcapture.moc"
