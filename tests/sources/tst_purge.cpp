#include "testenv.h"

#include <QGuiApplication>
#include <QTest>

class PurgeTest : public QObject {
    Q_OBJECT
};

LARKSPINDLE_TEST_MAIN(PurgeTest)
#include "tst_purge.moc"
