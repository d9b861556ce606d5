#include "testenv.h"

#include <QGuiApplication>
#include <QTest>

class SelftestTest : public QObject {
    Q_OBJECT
};

LARKSPINDLE_TEST_MAIN(SelftestTest)
#include "tst_selftest.moc"
