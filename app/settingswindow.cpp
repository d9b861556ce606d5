#include "settingswindow.h"

#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

SettingsWindow::SettingsWindow(QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_tabs(new QTabWidget(this)) {
    setWindowTitle(u"Settings"_s);
    for (const QString& label : {u"Capture"_s, u"Folders"_s, u"Open apps"_s}) {
        auto* page = new QWidget(m_tabs);
        page->setFixedWidth(520);
        m_tabs->addTab(page, label);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabs);
}
