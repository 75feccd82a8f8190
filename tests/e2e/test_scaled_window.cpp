// The declaration window on a real X display (Xvfb, 1280 x 1024) at the scale factor the test is
// started with (QT_SCALE_FACTOR=1.5: 853 x 683 pixels of the window's own): it opens inside the
// screen's available area, and what no longer shows is reached by the form body's scroll bars,
// also the field that a refused check sends the user to.
#include "testing/WindowFixture.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

using namespace Qt::StringLiterals;

class ScaledWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != u"xcb")
            QSKIP("needs a real X display (run under xvfb-run with QT_QPA_PLATFORM=xcb)");
    }

    void windowLiesWithinTheScreen()
    {
        WindowFixture f;
        const QRect available = f->screen()->availableGeometry();
        QVERIFY2(available.contains(f->frameGeometry()),
                 qPrintable(u"window %1,%2 %3x%4 on %5x%6"_s.arg(f->frameGeometry().x())
                                .arg(f->frameGeometry().y())
                                .arg(f->frameGeometry().width())
                                .arg(f->frameGeometry().height())
                                .arg(available.width())
                                .arg(available.height())));
        QVERIFY(f->dxDNScrollBox1->verticalScrollBar()->maximum() > 0);
        // The body follows the narrower width: the right-hand column of the common section moves
        // with it and none of its inputs is cut at the edge.
        for (const QLineEdit* input : f->panTop->findChildren<QLineEdit*>()) {
            if (input->isVisibleTo(f->panTop) && input->parentWidget() == f->panTop &&
                input->x() > f->panTop->width() / 2)
                QVERIFY2(input->geometry().right() < f->panTop->width(), qPrintable(input->objectName()));
        }

        // The last field of the form is reached and shown after a refused check.
        f.dialogs.answerMessage(Platform::MsgResult::Ok);
        f->edtItemName->setText(u"太湖治理"_s);
        f->edtArtMan->setText(u"张三"_s);
        f->edtPrincipalTel->setText(u"1"_s);
        f->cbIndustry->setCurrentIndex(-1);
        QVERIFY(f.scrollAwayFrom(f->cbIndustry));
        QVERIFY(!f->ValidateInput());
        QTRY_VERIFY(f->cbIndustry->hasFocus());
        QVERIFY(f.inView(f->cbIndustry));
    }
};

QTEST_MAIN(ScaledWindowTest)
#include "test_scaled_window.moc"
