// A stand-in for the desktop portal's Screenshot interface on a private session bus. Run as
// `fakeportal MODE [URI]`; it answers every Screenshot call, a moment later, with
//   success URI  response 0 carrying the URI
//   early URI    the same, sent before the call's reply, as a fast portal may
//   moved URI    the same, on a request path of its own, as portals before 0.9 did
//   cancel       response 1
//   fail         response 2
//   refuse       a D-Bus error instead of a request
//   vanish       no answer: it quits
// For every call it prints "<sender> <parent window>|<option>=<value>|…", options sorted.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QTimer>
#include <QVariantMap>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int answerAfterMs = 300;

class FakeScreenshot : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")
public:
    FakeScreenshot(QString mode, QString uri)
        : m_mode(std::move(mode))
        , m_uri(std::move(uri)) {}

public Q_SLOTS:
    QDBusObjectPath Screenshot(const QString& parentWindow, const QVariantMap& options) {
        const QString sender = message().service();
        QString line = sender + u' ' + parentWindow;
        for (auto it = options.cbegin(); it != options.cend(); ++it)
            line += u'|' + it.key() + u'=' + it.value().toString();
        std::printf("%s\n", qPrintable(line));
        std::fflush(stdout);

        if (m_mode == u"refuse"_s) {
            sendErrorReply(u"org.freedesktop.portal.Error.NotAllowed"_s,
                           u"Screenshots are not allowed here"_s);
            return {};
        }
        const QString token = options.value(u"handle_token"_s).toString();
        const QString path =
            m_mode == u"moved"_s
                ? u"/org/freedesktop/portal/desktop/request/elsewhere/%1"_s.arg(++m_moved)
                : u"/org/freedesktop/portal/desktop/request/"_s +
                      sender.mid(1).replace(u'.', u'_') + u'/' + token;

        uint response = 0;
        QVariantMap results;
        if (m_mode == u"cancel"_s)
            response = 1;
        else if (m_mode == u"fail"_s)
            response = 2;
        else
            results.insert(u"uri"_s, m_uri);
        const auto answer = [sender, path, response, results] {
            QDBusMessage signal = QDBusMessage::createTargetedSignal(
                sender, path, u"org.freedesktop.portal.Request"_s, u"Response"_s);
            signal << response << results;
            QDBusConnection::sessionBus().send(signal);
        };
        if (m_mode == u"vanish"_s)
            QTimer::singleShot(answerAfterMs, qApp, [] { QCoreApplication::exit(0); });
        else if (m_mode == u"early"_s)
            answer();
        else
            QTimer::singleShot(answerAfterMs, this, answer);
        return QDBusObjectPath(path);
    }

private:
    QString m_mode;
    QString m_uri;
    int m_moved = 0;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: fakeportal MODE [URI]\n");
        return 2;
    }
    FakeScreenshot screenshot(args.at(1), args.value(2));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(u"/org/freedesktop/portal/desktop"_s, &screenshot,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService(u"org.freedesktop.portal.Desktop"_s)) {
        std::fprintf(stderr, "fakeportal: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    return app.exec();
}

#include "fakeportal.moc"
