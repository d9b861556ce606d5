#include "testenv.h"

#include <QGuiApplication>
#include <QTest>

class OutputTest : public QObject {
    Q_OBJECT
};

LARKSPINDLE_TEST_MAIN(OutputTest)
#include "tst_output.moc"
