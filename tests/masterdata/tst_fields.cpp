// The plain rules behind the master-data forms, checked without widgets or database.
#include "masterdata/Fields.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTest>

class FieldsTest : public QObject {
    Q_OBJECT

private slots:
    void codeValue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("value");
        QTest::newRow("plain") << "7" << qint64(7);
        QTest::newRow("leading zeros") << "007" << qint64(7);
        QTest::newRow("leading blanks") << "  12" << qint64(12);
        QTest::newRow("digits then a letter") << "12A" << qint64(12);
        QTest::newRow("empty") << "" << qint64(0);
        QTest::newRow("letter first") << "A1" << qint64(0);
        QTest::newRow("too long does not wrap") << "99999999999999999999999" << qint64(999999999999999999LL);
    }
    void codeValue()
    {
        QFETCH(QString, text);
        QFETCH(qint64, value);
        QCOMPARE(masterdata::CodeValue(text), value);
    }

    void isrCellText_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("text");
        QTest::newRow("thousands") << 1234.5 << "  1234.50";
        QTest::newRow("percent") << 10.88 << "    10.88";
        QTest::newRow("zero") << 0.0 << "     0.00";
        QTest::newRow("rounds half away") << 0.125 << "     0.13";
        QTest::newRow("top bracket kept whole") << 99999999.99 << "99999999.99";
    }
    void isrCellText()
    {
        QFETCH(double, amount);
        QFETCH(QString, text);
        QCOMPARE(masterdata::IsrCellText(amount), text);
    }

    void composeFormula_data()
    {
        QTest::addColumn<QString>("operand1");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("operand2");
        QTest::addColumn<QString>("formula");
        QTest::newRow("constant times value") << "ABC .-Constante" << "* Multiplicar" << "30" << "ABC*30";
        QTest::newRow("second constant whole") << "SDI .-Salario diario" << "+ Mas" << "SMG .-Salario mínimo"
                                               << "SDI+SMG .-Salario mínimo";
        QTest::newRow("empty operator") << "UMA .-Unidad" << "" << "2" << "UMA2";
        QTest::newRow("or keeps its letter") << "DPE .-Días" << "o Or" << "1" << "DPEo1";
        QTest::newRow("nothing chosen") << "" << "" << "" << "";
    }
    void composeFormula()
    {
        QFETCH(QString, operand1);
        QFETCH(QString, op);
        QFETCH(QString, operand2);
        QFETCH(QString, formula);
        QCOMPARE(masterdata::ComposeFormula(operand1, op, operand2), formula);
    }

    void regimeCodeComesFromTheItemText()
    {
        const QStringList& regimes = masterdata::TaxRegimes();
        QCOMPARE(regimes.size(), 21);
        QCOMPARE(masterdata::RegimeCode(regimes.at(0)), 601);
        QCOMPARE(masterdata::RegimeCode(regimes.at(17)), 607);  // position 18: not in code order
        QCOMPARE(masterdata::RegimeCode(regimes.at(20)), 615);
        QCOMPARE(masterdata::RegimeCode(QStringLiteral("typed over")), 0);
    }

    void satPatterns_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("fits");
        QTest::newRow("rfc person") << "rfc" << "PELJ850315AB1" << true;
        QTest::newRow("rfc company") << "rfc" << "EKU9003173C9" << true;
        QTest::newRow("rfc with enye") << "rfc" << "MUÑO781130K27" << true;
        QTest::newRow("rfc too short") << "rfc" << "PELJ8503" << false;
        QTest::newRow("rfc impossible month") << "rfc" << "PELJ851315AB1" << false;
        QTest::newRow("rfc empty is not judged") << "rfc" << "" << true;
        QTest::newRow("curp") << "curp" << "PELJ850315HJCRPN09" << true;
        QTest::newRow("curp 17 characters") << "curp" << "PELJ850315HJCRPN0" << false;
        QTest::newRow("curp bad state") << "curp" << "PELJ850315HXXRPN09" << false;
        QTest::newRow("nss") << "nss" << "04018512345" << true;
        QTest::newRow("nss ten digits") << "nss" << "0401851234" << false;
        QTest::newRow("nss with letters") << "nss" << "0401851234A" << false;
        QTest::newRow("nss new employee zero") << "nss" << "0" << true;
    }
    void satPatterns()
    {
        QFETCH(QString, kind);
        QFETCH(QString, value);
        QFETCH(bool, fits);
        const QString problem = kind == "rfc"    ? masterdata::RfcProblem(value)
                                : kind == "curp" ? masterdata::CurpProblem(value)
                                                 : masterdata::NssProblem(value);
        QCOMPARE(problem.isEmpty(), fits);
    }

    void pictureBecomesBmp()
    {
        QTemporaryDir dir;
        const QString png = dir.filePath("logo.png");
        QImage image(40, 20, QImage::Format_ARGB32);
        image.fill(QColor(10, 120, 200, 128));
        QVERIFY(image.save(png));
        const QByteArray bmp = masterdata::PictureAsBmp(png);
        QVERIFY(bmp.startsWith("BM"));
        QImage back;
        QVERIFY(back.loadFromData(bmp, "BMP"));
        QCOMPARE(back.size(), QSize(40, 20));

        QFile notPicture(dir.filePath("notes.bmp"));
        QVERIFY(notPicture.open(QIODevice::WriteOnly));
        notPicture.write("not a picture");
        notPicture.close();
        QString error;
        QVERIFY(masterdata::PictureAsBmp(notPicture.fileName(), &error).isEmpty());
        QVERIFY(error.contains("notes.bmp"));
    }
};

QTEST_MAIN(FieldsTest)
#include "tst_fields.moc"
