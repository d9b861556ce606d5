#include "testenv.h"

#include <QApplication>
#include <QTest>

class RowThumbTest : public QObject {
    Q_OBJECT
};

LARKSPINDLE_WIDGET_TEST_MAIN(RowThumbTest)
#include "tst_rowthumb.moc"
