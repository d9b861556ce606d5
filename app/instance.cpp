#include "instance.h"

#include "files.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString interfaceName = u"org.freedesktop.Application"_s;

/// Where the token of a launch travels in the interface's platform data: Wayland's
/// xdg-activation token and X11's startup-notification ID.
const QString tokenKey = u"activation-token"_s;
const QString startupKey = u"desktop-startup-id"_s;

/// A later launch has up to this long to be answered, in ms; the first instance answers once
/// its event loop runs, after the start-up purge and the window's first build.
constexpr int answerMs = 10'000;

QString tokenIn(const QVariantMap& platformData) {
    return platformData.value(tokenKey).toString();
}

/// org.freedesktop.Application, as launchers and `gapplication` speak it.
class ApplicationAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    explicit ApplicationAdaptor(Instance* instance)
        : QDBusAbstractAdaptor(instance)
        , m_instance(instance) {}

public Q_SLOTS:
    void Activate(const QVariantMap& platformData) {
        Q_EMIT m_instance->requested({}, tokenIn(platformData));
    }

    void Open(const QStringList& uris, const QVariantMap& platformData) {
        QStringList paths;
        for (const QString& uri : uris) {
            const QString path = files::fromUrl(QUrl(uri));
            if (!path.isEmpty())
                paths.append(path);
        }
        Q_EMIT m_instance->requested(paths, tokenIn(platformData));
    }

    // The application has no actions; asked for one, it comes to the front.
    void ActivateAction(const QString&, const QVariantList&, const QVariantMap& platformData) {
        Activate(platformData);
    }

private:
    Instance* m_instance;
};

} // namespace

Instance::Instance(QObject* parent)
    : QObject(parent) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    new ApplicationAdaptor(this);
    if (!bus.registerObject(QString::fromLatin1(objectPath), this, QDBusConnection::ExportAdaptors))
        return;
    // Fails when the name has an owner: no queueing, so two launches never both wait for it.
    if (bus.registerService(QString::fromLatin1(busName))) {
        m_role = Role::first;
        return;
    }
    bus.unregisterObject(QString::fromLatin1(objectPath));
    m_role = bus.interface()->isServiceRegistered(QString::fromLatin1(busName)) ? Role::running
                                                                                : Role::alone;
}

Instance::Launch Instance::Launch::fromEnvironment() {
    return {qEnvironmentVariable("XDG_ACTIVATION_TOKEN"),
            qEnvironmentVariable("DESKTOP_STARTUP_ID")};
}

QString Instance::uriOf(const QString& path) {
    return u"file://"_s + QString::fromLatin1(files::toNative(path).toPercentEncoding("/"));
}

QString Instance::handOver(const QStringList& files, const Launch& launch) {
    QVariantMap platformData;
    if (!launch.activationToken.isEmpty())
        platformData.insert(tokenKey, launch.activationToken);
    if (!launch.startupId.isEmpty())
        platformData.insert(startupKey, launch.startupId);
    QDBusMessage call;
    const QString name = QString::fromLatin1(busName);
    const QString path = QString::fromLatin1(objectPath);
    if (files.isEmpty()) {
        call = QDBusMessage::createMethodCall(name, path, interfaceName, u"Activate"_s);
        call << platformData;
    } else {
        QStringList uris;
        for (const QString& file : files)
            uris.append(uriOf(file));
        call = QDBusMessage::createMethodCall(name, path, interfaceName, u"Open"_s);
        call << uris << platformData;
    }
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, answerMs);
    return reply.type() == QDBusMessage::ReplyMessage ? QString() : reply.errorMessage();
}

#include "instance.moc"
