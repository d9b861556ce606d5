/*
 * Chooses between an installed capture program and the desktop portal, and starts the choice.
 * chooseCapture() decides from its arguments alone, so one rule serves both callers.
 * currentCaptureSession() applies it to this process's environment to describe the session, while
 * SessionCaptureCommand applies it anew at each start and passes the destination and callback on
 * to one of its two commands.
 */
#include "capturechoice.h"

#include "error.h"

using namespace Qt::Literals::StringLiterals;

bool isWaylandSession(const QProcessEnvironment& environment) {
    return !environment.value(u"WAYLAND_DISPLAY"_s).isEmpty() ||
           environment.value(u"XDG_SESSION_TYPE"_s) == u"wayland"_s;
}

CaptureChoice chooseCapture(const QProcessEnvironment& environment, const QStringList& installed,
                            bool portalAvailable) {
    QString program;
    // The outer loop runs over programs(), so its preference decides, not the order of
    // `installed`: scrot and maim together give maim.
    for (const CaptureProgram& known : ProcessCaptureCommand::programs()) {
        if (installed.contains(known.name)) {
            program = known.name;
            break;
        }
    }
    const CaptureChoice byProgram{CaptureChoice::Kind::program, program};
    const CaptureChoice byPortal{CaptureChoice::Kind::portal, {}};
    // With maim and a portal present, Wayland takes the portal and X11 takes maim; X11 turns to
    // the portal only when `program` is empty.
    if (portalAvailable && (isWaylandSession(environment) || program.isEmpty()))
        return byPortal;
    // Without a portal on Wayland a program is still worth a try: spectacle works on KDE, and
    // the X11 ones see at least the windows that run through XWayland.
    return program.isEmpty() ? CaptureChoice{} : byProgram;
}

CaptureSession currentCaptureSession() {
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    return {ProcessScreenshotTool::installed(),
            chooseCapture(environment, ProcessCaptureCommand::installed(), portalAvailable()),
            isWaylandSession(environment)};
}

// m_searchPaths is declared before m_programs, so it copies the list before the move takes it.
SessionCaptureCommand::SessionCaptureCommand(const QProcessEnvironment& environment,
                                             QStringList searchPaths)
    : m_environment(environment)
    , m_searchPaths(searchPaths)
    , m_programs(std::move(searchPaths)) {}

void SessionCaptureCommand::start(const QString& destination, CaptureEnded ended) {
    const CaptureChoice choice = chooseCapture(
        m_environment, ProcessCaptureCommand::installed(m_searchPaths), portalAvailable());
    switch (choice.kind) {
    case CaptureChoice::Kind::program:
        m_programs.start(destination, std::move(ended));
        return;
    case CaptureChoice::Kind::portal:
        m_portal.start(destination, std::move(ended));
        return;
    case CaptureChoice::Kind::none:
        throw Error(noCaptureCommandMessage());
    }
}
