// What ties a PDF to its declaration file: the verification code, and a received PDF read back as
// the declaration it carries, or refused with a reason: any other PDF, a damaged one, one whose
// declaration does not match the SHA-256 it records, one whose declaration decodes to more than a
// declaration file may hold.
#include "pdf_data/PdfData.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QPainter>
#include <QPdfWriter>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A one-page PDF as Qt writes it.
QByteArray PlainPdf()
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        QPainter painter(&writer);
        painter.drawText(QPointF(100, 100), u"申报书"_s);
    }
    return buffer.data();
}

QByteArray Carrying(const QByteArray& xml)
{
    const Result<QByteArray> pdf =
        PdfData::AttachDeclaration(PlainPdf(), xml, {u"项目"_s, u"单位"_s, u"Quorvel 1.0"_s});
    if (!pdf)
        qFatal("attach: %s", qPrintable(pdf.problem().message));
    return *pdf;
}

const QByteArray Declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<declaration>申报</declaration>\n";

} // namespace

class TestPdfData : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void codes_data();
    void codes();
    void received_data();
    void received();
};

void TestPdfData::codes_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("belongs");
    const QString code = QString::fromLatin1(QCryptographicHash::hash(Declaration, QCryptographicHash::Sha256).toHex().left(16));
    QTest::newRow("as the footer shows it") << code << true;
    QTest::newRow("in capitals, in groups") << code.left(8).toUpper() + u" - "_s + code.mid(8) << true;
    QTest::newRow("one digit changed") << (code.at(0) == u'a' ? u"b"_s : u"a"_s) + code.mid(1) << false;
    QTest::newRow("cut short") << code.left(15) << false;
    QTest::newRow("the whole SHA-256") << QString::fromLatin1(PdfData::Sha256Hex(Declaration)) << false;
}

void TestPdfData::codes()
{
    QFETCH(QString, code);
    QFETCH(bool, belongs);
    QCOMPARE(PdfData::VerificationCode(Declaration).size(), 16);
    QCOMPARE(PdfData::CodeBelongsTo(code, Declaration), belongs);
}

void TestPdfData::received_data()
{
    QTest::addColumn<QByteArray>("pdf");
    QTest::addColumn<bool>("read");
    QTest::addColumn<bool>("carriesNone");
    QTest::addColumn<QString>("reason");
    const QByteArray carrying = Carrying(Declaration);
    QTest::newRow("a declaration's PDF") << carrying << true << false << QString();
    QTest::newRow("any other PDF") << PlainPdf() << false << true << u"没有附带申报数据"_s;
    QTest::newRow("not a PDF after its first line") << QByteArray("%PDF-1.4\n" + QByteArray(5000, 'x')) << false
                                                     << false << u"不是可读的 PDF 文件"_s;
    QByteArray changed = carrying;
    const qsizetype digit = changed.indexOf('(', changed.indexOf("/QuorvelDeclarationSHA256")) + 1;
    changed[digit] = changed.at(digit) == '0' ? '1' : '0';
    QTest::newRow("the recorded SHA-256 changed") << changed << false << false << u"与它的校验码不符"_s;
    // 33 MB of one letter compress to a few kilobytes; decoded, they are more than a declaration file.
    QTest::newRow("larger than a declaration once decoded") << Carrying(QByteArray(33 * 1024 * 1024, 'a')) << false
                                                            << false << u"超过了 32 MB"_s;
}

void TestPdfData::received()
{
    QFETCH(QByteArray, pdf);
    QFETCH(bool, read);
    QFETCH(bool, carriesNone);
    QFETCH(QString, reason);
    bool none = false;
    const Result<QByteArray> xml = PdfData::DeclarationFromPdf(pdf, &none);
    QCOMPARE(bool(xml), read);
    QCOMPARE(none, carriesNone);
    if (read)
        QCOMPARE(*xml, Declaration);
    else
        QVERIFY2(xml.problem().message.contains(reason), qPrintable(xml.problem().message));
}

QTEST_MAIN(TestPdfData)
#include "test_pdf_data.moc"
