/*
 * Runs the desktop's screenshot programs as child processes, either to capture an area into a
 * given file or to open an interactive tool. Both ways look a program up in a preference list at
 * the moment of use, so one installed later is found. ProcessCaptureCommand waits for its program
 * to start, throws if it cannot, and reports the end through the callback. ProcessScreenshotTool
 * returns without waiting and reports both the end and a failed start as quit().
 */
#include "capturecommand.h"

#include "error.h"

#include <QHash>
#include <QProcess>
#include <QStandardPaths>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

struct Found {
    QString path;
    QStringList args;
};

std::optional<Found> firstInstalled(const QList<CaptureProgram>& programs,
                                    const QStringList& searchPaths) {
    for (const CaptureProgram& program : programs) {
        // With an empty `searchPaths`, findExecutable() searches PATH.
        const QString path = QStandardPaths::findExecutable(program.name, searchPaths);
        if (!path.isEmpty())
            return Found{path, program.args};
    }
    return std::nullopt;
}

} // namespace

QString noCaptureCommandMessage() {
    return u"No screen capture command is installed. On Wayland, install xdg-desktop-portal "
           "with your desktop's backend (xdg-desktop-portal-gnome, -kde or -wlr); on X11, one "
           "of the packages gnome-screenshot, kde-spectacle, maim or scrot."_s;
}

QString programTitle(const QString& name) {
    static const QHash<QString, QString> titles{
        {u"gnome-screenshot"_s, u"GNOME Screenshot"_s},
        {u"spectacle"_s, u"Spectacle"_s},
        {u"flameshot"_s, u"Flameshot"_s},
    };
    return titles.value(name, name);
}

QString ScreenshotTool::title() const {
    return u"the Screenshot tool"_s;
}

// start() appends the destination to these arguments, so an option that takes the file name must
// stay last: spectacle is run with `-b -r -n -o /tmp/a.png`.
QList<CaptureProgram> ProcessCaptureCommand::programs() {
    return {
        {u"gnome-screenshot"_s, {u"-a"_s, u"-f"_s}},
        {u"spectacle"_s, {u"-b"_s, u"-r"_s, u"-n"_s, u"-o"_s}},
        {u"maim"_s, {u"-s"_s}},
        {u"scrot"_s, {u"-s"_s}},
    };
}

QStringList ProcessCaptureCommand::installed(const QStringList& searchPaths) {
    QStringList names;
    for (const CaptureProgram& program : programs())
        if (!QStandardPaths::findExecutable(program.name, searchPaths).isEmpty())
            names << program.name;
    return names;
}

ProcessCaptureCommand::ProcessCaptureCommand(QStringList searchPaths)
    : m_searchPaths(std::move(searchPaths)) {}

ProcessCaptureCommand::~ProcessCaptureCommand() {
    // A capture still selecting when the application quits has no one left to load it.
    for (QProcess* process : m_processes.findChildren<QProcess*>()) {
        // Disconnecting comes first: waitForFinished() can emit finished(), which would otherwise
        // call `ended` during destruction.
        process->disconnect();
        process->kill();
        process->waitForFinished(1000);
    }
}

void ProcessCaptureCommand::start(const QString& destination, CaptureEnded ended) {
    const std::optional<Found> found = firstInstalled(programs(), m_searchPaths);
    if (!found)
        throw Error(noCaptureCommandMessage());

    auto* process = new QProcess(&m_processes);
    process->setProgram(found->path);
    process->setArguments(found->args + QStringList{destination});
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start();
    // Blocks until the process runs or fails, so that a failure can be thrown from here;
    // finished() is connected only afterwards, which keeps `ended` from being called as well.
    if (!process->waitForStarted()) {
        const QString reason = process->errorString();
        delete process;
        throw Error(reason.endsWith(u'.') ? reason : reason + u'.');
    }
    // Crashed or normal, the exit status does not matter: only the file does.
    QObject::connect(process, &QProcess::finished, process, [process, ended = std::move(ended)] {
        // The process is the sender of the signal being handled, so its deletion is left to the
        // event loop.
        process->deleteLater();
        ended(std::nullopt);
    });
}

QList<CaptureProgram> ProcessScreenshotTool::programs() {
    return {
        {u"gnome-screenshot"_s, {u"--interactive"_s}},
        {u"spectacle"_s, {}},
        {u"flameshot"_s, {u"gui"_s}},
    };
}

ProcessScreenshotTool::ProcessScreenshotTool(QStringList searchPaths, QObject* parent)
    : ScreenshotTool(parent)
    , m_searchPaths(std::move(searchPaths)) {}

QString ProcessScreenshotTool::installed(const QStringList& searchPaths) {
    for (const CaptureProgram& program : programs())
        if (!QStandardPaths::findExecutable(program.name, searchPaths).isEmpty())
            return program.name;
    return {};
}

QString ProcessScreenshotTool::title() const {
    const QString name = installed(m_searchPaths);
    return name.isEmpty() ? ScreenshotTool::title() : programTitle(name);
}

bool ProcessScreenshotTool::open() {
    const std::optional<Found> found = firstInstalled(programs(), m_searchPaths);
    if (!found)
        return false;
    auto* process = new QProcess(this);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        // A program that fails to start never emits finished(), so quit() is emitted here. Other
        // errors are passed over: a crash also emits finished(), and quit() would come twice.
        if (error != QProcess::FailedToStart)
            return;
        process->deleteLater();
        Q_EMIT quit();
    });
    connect(process, &QProcess::finished, this, [this, process] {
        process->deleteLater();
        Q_EMIT quit();
    });
    // Started after both connections, so that an error reported during start() already finds its
    // handler.
    process->start(found->path, found->args);
    return true;
}
