#include "testenv.h"

#include <QGuiApplication>
#include <QTest>

class MarkEditingTest : public QObject {
    Q_OBJECT
};

LARKSPINDLE_TEST_MAIN(MarkEditingTest)
#include "tst_markediting.moc"
