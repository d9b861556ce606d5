#include "testenv.h"

#include <QApplication>
#include <QTest>

class ShellTest : public QObject {
    Q_OBJECT
};

LARKSPINDLE_WIDGET_TEST_MAIN(ShellTest)
#include "tst_shell.moc"
