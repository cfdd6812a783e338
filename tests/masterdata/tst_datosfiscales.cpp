// The company's fiscal data form driven headless by its control names: the company row, the
// CSD paths and password, the logo, and the ISR grid.
#include "FormFixture.h"

#include "cfdi/StampingAccount.h"
#include "db/TaxYears.h"
#include "masterdata/DatosFiscales.h"
#include "payroll/Calculo.h"
#include "ui/ComboBox.h"
#include "ui/DatePicker.h"
#include "ui/MaskEdit.h"

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

namespace {
void click(QWidget* form, const char* button)
{
    QTest::mouseClick(child<QPushButton>(form, button), Qt::LeftButton);
}

// Types `keys` into a grid cell's editor and leaves it with Enter.
void editCell(ui::ArrayBrowse* grid, int row, int column, const QString& keys)
{
    QTableView* view = grid->view();
    grid->selectRow(row);
    view->setCurrentIndex(view->model()->index(row, column));
    view->setFocus();
    QTest::keyClick(view, Qt::Key_F2);
    QWidget* editor = QApplication::focusWidget();
    QVERIFY(qobject_cast<ui::MaskEdit*>(editor));
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, keys);
    QTest::keyClick(editor, Qt::Key_Return);
}

// Shows the tariff of `year` in the ISR page's year selector.
void showYear(QWidget* form, int year)
{
    auto* years = child<ui::ComboBox>(form, "oCmbbxAnioIsr");
    const int index = years->findText(QString::number(year));
    QVERIFY(index >= 0);
    years->setCurrentIndex(index);
    emit years->activated(index);
}

QString companyValue(FormFixture& f, const char* column)
{
    return f.query(QStringLiteral("Select %1 from Empresa").arg(QLatin1String(column)))[0][0].toString();
}

QString readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).section(u'\n', 0, 0).remove(u'\r')
                                          : QString();
}

const QString kDemoCsd = QStringLiteral(ZELQOR_DEMO_CSD_DIR);

// The build's demo CSD in the fixture's csd/ folder, where the company row points.
bool copyDemoCsd(const FormFixture& f)
{
    QDir(f.dir.path()).mkdir(QStringLiteral("csd"));
    for (const char* file : {"demo.cer", "demo.key"})
        if (!QFile::copy(kDemoCsd + u'/' + QLatin1String(file), f.dir.filePath(QStringLiteral("csd/") + QLatin1String(file))))
            return false;
    return true;
}
const QString kSatCsd = QStringLiteral(ZELQOR_SHARED_DIR "/csd");
}  // namespace

class DatosFiscalesTest : public QObject {
    Q_OBJECT

private slots:
    void opensOnTheLogoPageWithTheCompanyShown()
    {
        FormFixture f(QStringLiteral("demo-password"));
        FrmDatosFiscales form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Datos Fiscales"));
        auto* folder = child<QTabWidget>(&form, "oFolder");
        QCOMPARE(folder->count(), 6);
        QCOMPARE(folder->currentIndex(), 2);
        QCOMPARE(folder->tabText(2), QStringLiteral("Agregar Logo"));
        QCOMPARE(child<QTabWidget>(&form, "oFolderPrimas")->tabText(1), QStringLiteral("Tablas de ISR"));
        QCOMPARE(child<QTabWidget>(&form, "oFolderPrimas")->currentIndex(), 1);
        QCOMPARE(child<QLineEdit>(&form, "oRfc")->text(), QStringLiteral("EKU9003173C9"));
        QCOMPARE(child<ui::ComboBox>(&form, "oCmbboxRegimen")->position(), 1);
        QCOMPARE(child<ui::ComboBox>(&form, "oCmbboxRiesgoPatron")->text(), QStringLiteral("1 - Clase I "));
        QCOMPARE(child<QLabel>(&form, "oLblRutaCer")->text(), QStringLiteral("csd/demo.cer"));
        // The stored password is never put back into the box, not even masked.
        auto* password = child<QLineEdit>(&form, "oPassKey");
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QVERIFY(password->text().isEmpty());
        QVERIFY(!password->placeholderText().isEmpty());
        QCOMPARE(child<ui::ArrayBrowse>(&form, "oArrBrowIsr")->rowCount(), 11);
        QVERIFY(f.messages.shown().empty());
    }

    void acceptStoresEveryColumn_data()
    {
        QTest::addColumn<int>("regimePosition");
        QTest::addColumn<int>("regimeCode");
        QTest::newRow("first") << 1 << 601;
        QTest::newRow("position 18 is 607") << 18 << 607;
        QTest::newRow("position 21 is 615") << 21 << 615;
    }
    void acceptStoresEveryColumn()
    {
        QFETCH(int, regimePosition);
        QFETCH(int, regimeCode);
        FormFixture f;
        FrmDatosFiscales form;
        QVERIFY(showActive(&form));
        const QList<std::pair<const char*, QString>> texts = {
            {"oRfc", "AAA010101AAA"}, {"oRazonSocial", "PATRON DE PRUEBA SA DE CV"},
            {"oRegPatronal", "Y1234567890"}, {"oCalle", "REFORMA"}, {"oNumExt", "10"}, {"oNumInt", "B"},
            {"oColonia", "CENTRO"}, {"oCodPos", "06000"}, {"oCiudad", "CDMX"}, {"oMunicipio", "CUAUHTEMOC"},
            {"oEstado", "CIUDAD DE MEXICO"}, {"oPais", "MEXICO"}, {"oTelefono", "5512345678"},
            {"oLugarExped", "06000"}, {"oSerieComprobante", "NOM"}, {"oTipoComprobante", "N"},
            {"oCveUnidad", "ACT"}, {"oDescripcion", "Pago de nómina"}};
        for (const auto& [name, value] : texts)
            child<QLineEdit>(&form, name)->setText(value);
        child<ui::ComboBox>(&form, "oCbxTipoCFDI")->setPosition(2);
        child<ui::ComboBox>(&form, "oCmbboxRegimen")->setPosition(regimePosition);
        child<ui::ComboBox>(&form, "oCmbboxMetodoPago")->setPosition(2);
        child<ui::ComboBox>(&form, "oCmbboxTipoNomina")->setPosition(2);
        child<ui::ComboBox>(&form, "oCmbboxRiesgoPatron")->setPosition(7);
        child<ui::MaskEdit>(&form, "oFolioInterno")->setValue(250);
        child<ui::MaskEdit>(&form, "oSalMinimo")->setValue(248.93);
        child<ui::MaskEdit>(&form, "oValorUma")->setValue(108.57);

        click(&form, "oBtnBmp1");
        QCOMPARE(f.shownTexts(ui::MessageKind::Information),
                 QStringList{"Informacion Actualizada en Base de Datos"});
        QVERIFY(form.isVisible());

        const db::Rows rows = f.query(
            "Select Rfc,Nombre,TipoCfdi,RegPatron,Calle,NoExt,NoInt,Colonia,cp,ciudad,Municipio,Estado,"
            "Pais,RegimenId,Regimen,Regimentxt,Telefono,LugarExped,Tipocompro,MetPago,MetPagoTxt,"
            "cveprodNum,cveprodtxt,cveunidad,descrip,tiponom,tiponomtxt,riesgopatn,riesgopatx,Serie,"
            "Folioint,SalarioMinimo,ValorUma,Ruta_cer,Ruta_key,Ruta_Logo from Empresa");
        QCOMPARE(rows.size(), 1);
        const QString regimeText = child<ui::ComboBox>(&form, "oCmbboxRegimen")->itemText(regimePosition - 1);
        const QVariantList expected{
            "AAA010101AAA", "PATRON DE PRUEBA SA DE CV", 2, "Y1234567890", "REFORMA", "10", "B", "CENTRO",
            "06000", "CDMX", "CUAUHTEMOC", "CIUDAD DE MEXICO", "MEXICO", regimePosition, regimeCode,
            regimeText, "5512345678", "06000", "N", 2, "PPD - Pago en parcialidades o diferico", 1,
            "84111505  Servicios de Contabilidad de sueldos y salarios", "ACT", "Pago de nómina", 2,
            "E - Nomina extraordinaria", 7, "99 - No Aplica", "NOM", 250, 248.93, 108.57,
            // The paths belong to their own buttons.
            "csd/demo.cer", "csd/demo.key", " "};
        for (int i = 0; i < expected.size(); ++i)
            QVERIFY2(rows[0][i] == expected[i],
                     qPrintable(QStringLiteral("column %1: %2").arg(i).arg(rows[0][i].toString())));
    }

    void keyAndCertificatePathsAreStoredAtOnce()
    {
        FormFixture f;
        FrmDatosFiscales form;
        QVERIFY(showActive(&form));
        QList<ui::OpenFileRequest> asked;
        QString answer = f.dir.filePath("nuevo.key");
        ui::SetOpenFileHook([&](const ui::OpenFileRequest& r) {
            asked << r;
            return answer;
        });
        child<QLineEdit>(&form, "oRfc")->setText(QStringLiteral("TYPED NOT SAVED"));
        click(&form, "oBtnBuscaKey");
        QCOMPARE(companyValue(f, "Ruta_key"), answer);
        QCOMPARE(child<QLabel>(&form, "oLblRutaKey")->text(), answer);
        QCOMPARE(asked[0].filter, QStringLiteral("Certificados de Timbrado|*.Key;*.Cer"));
        QCOMPARE(QDir(asked[0].folder), QDir(f.dir.path()));

        // A certificate chosen with the key button is stored as the key path.
        answer = f.dir.filePath("nuevo.cer");
        click(&form, "oBtnBuscaKey");
        QCOMPARE(companyValue(f, "Ruta_key"), answer);
        click(&form, "oBtnBuscaCer");
        QCOMPARE(companyValue(f, "Ruta_cer"), answer);

        // A cancelled dialog changes nothing, on screen or stored.
        answer.clear();
        click(&form, "oBtnBuscaCer");
        click(&form, "oBtnBuscaKey");
        QCOMPARE(companyValue(f, "Ruta_key"), f.dir.filePath("nuevo.cer"));
        QCOMPARE(companyValue(f, "Ruta_cer"), f.dir.filePath("nuevo.cer"));
        QCOMPARE(child<QLabel>(&form, "oLblRutaKey")->text(), f.dir.filePath("nuevo.cer"));
        // Only "Aceptar" stores the other boxes.
        QCOMPARE(companyValue(f, "Rfc"), QStringLiteral("EKU9003173C9"));
    }

    void logoIsStoredAsBmpAndRemoved()
    {
        FormFixture f;
        FrmDatosFiscales form;
        QVERIFY(showActive(&form));
        const QString png = f.dir.filePath("logo.png");
        QImage picture(361, 167, QImage::Format_RGB32);
        picture.fill(QColor(200, 30, 30));
        QVERIFY(picture.save(png));
        QString answer = png;
        ui::SetOpenFileHook([&](const ui::OpenFileRequest& r) {
            Q_UNUSED(r);
            return answer;
        });
        auto* rfc = child<QLineEdit>(&form, "oRfc");
        rfc->setText(QStringLiteral("TYPED NOT SAVED"));

        click(&form, "oBtnBmp5");
        QCOMPARE(companyValue(f, "Ruta_Logo"), png);
        const QByteArray stored = db::Paso::readField(f.dir.path(), QString::fromLatin1(db::Paso::kLogoField));
        QVERIFY(stored.startsWith("BM"));
        QImage back;
        QVERIFY(back.loadFromData(stored, "BMP"));
        QCOMPARE(back.pixelColor(10, 10), QColor(200, 30, 30));
        QVERIFY(!child<QLabel>(&form, "oImgLogo")->pixmap().isNull());
        // The reload after a logo change discards what was typed and not accepted.
        QCOMPARE(rfc->text(), QStringLiteral("EKU9003173C9"));

        answer.clear();  // cancelled: the logo stays
        click(&form, "oBtnBmp5");
        QCOMPARE(companyValue(f, "Ruta_Logo"), png);
        QCOMPARE(db::Paso::readField(f.dir.path(), QString::fromLatin1(db::Paso::kLogoField)), stored);

        click(&form, "oBtnBmp6");
        QCOMPARE(companyValue(f, "Ruta_Logo"), QStringLiteral(" "));
        QCOMPARE(db::Paso::readField(f.dir.path(), QString::fromLatin1(db::Paso::kLogoField)), QByteArray(" "));
        QVERIFY(child<QLabel>(&form, "oImgLogo")->pixmap().isNull());
        FrmDatosFiscales again;
        QVERIFY(child<QLabel>(&again, "oImgLogo")->pixmap().isNull());
    }

    void aFileThatIsNoPictureIsRefused()
    {
        FormFixture f;
        FrmDatosFiscales form;
        QFile text(f.dir.filePath("logo.bmp"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("hello");
        text.close();
        ui::SetOpenFileHook([&](const ui::OpenFileRequest&) { return text.fileName(); });
        click(&form, "oBtnBmp5");
        QCOMPARE(f.shownTexts(ui::MessageKind::Stop).size(), 1);
        QCOMPARE(companyValue(f, "Ruta_Logo"), QStringLiteral(" "));
    }

    void passwordIsStoredOnlyProtected()
    {
        FormFixture f;
        QVERIFY(f.exec("Update Empresa set Clave = ?", {QStringLiteral("clave-anterior")}));

        {  // A clear value from an older database is read and protected on the next save.
            FrmDatosFiscales form;
            QVERIFY(showActive(&form));
            click(&form, "oBtnBmp1");
            const QString stored = companyValue(f, "Clave");
            QVERIFY(db::secret::IsProtected(stored));
            QCOMPARE(db::secret::Unprotect(stored).clear, QStringLiteral("clave-anterior"));
        }
        {  // A typed password replaces it, protected; the box does not keep it.
            FrmDatosFiscales form;
            QVERIFY(showActive(&form));
            auto* box = child<QLineEdit>(&form, "oPassKey");
            box->setFocus();
            QTest::keyClicks(box, QStringLiteral("clave nueva 2026"));
            f.messages.queueAnswer(true);  // no key here to open: stored when the operator says so
            click(&form, "oBtnBmp1");
            QCOMPARE(f.shownTexts(ui::MessageKind::Question).size(), 1);
            QVERIFY(box->text().isEmpty());
        }
        const QString stored = companyValue(f, "Clave");
        QVERIFY(!stored.contains(QStringLiteral("nueva")));
        QCOMPARE(db::secret::Unprotect(stored).clear, QStringLiteral("clave nueva 2026"));

        {  // Reopened and accepted without typing, it stays as stored.
            FrmDatosFiscales form;
            QVERIFY(child<QLineEdit>(&form, "oPassKey")->text().isEmpty());
            click(&form, "oBtnBmp1");
        }
        QCOMPARE(companyValue(f, "Clave"), stored);
        QVERIFY(f.alerts.isEmpty());
    }

    void stampingAccountIsKeptForTheUserWithItsPasswordProtected()
    {
        FormFixture f;
        {
            FrmDatosFiscales form;
            QCOMPARE(child<ui::ComboBox>(&form, "oCmbboxServicioTimbrado")->text(), QStringLiteral("sandbox"));
            child<ui::ComboBox>(&form, "oCmbboxServicioTimbrado")->setText(QStringLiteral("proveedor"));
            child<QLineEdit>(&form, "oUsuarioTimbrado")->setText(QStringLiteral("timbrador@empresa.mx"));
            child<QLineEdit>(&form, "oPassTimbrado")->setText(QStringLiteral("cuenta-secreta"));
            click(&form, "oBtnBmp1");
            QVERIFY(child<QLineEdit>(&form, "oPassTimbrado")->text().isEmpty());
        }
        QFile conf(QDir(f.keys.path()).filePath(QStringLiteral("Zelqor/Zelqor.conf")));
        QVERIFY(conf.open(QIODevice::ReadOnly));
        const QByteArray stored = conf.readAll();
        QVERIFY(stored.contains("timbrador@empresa.mx"));
        QVERIFY(!stored.contains("cuenta-secreta"));

        cfdi::StampingAccount account;
        QString reason;
        QVERIFY2(cfdi::OpenStampingAccount(&account, &reason), qPrintable(reason));
        QCOMPARE(account.service, QStringLiteral("proveedor"));
        QCOMPARE(account.password, QStringLiteral("cuenta-secreta"));

        FrmDatosFiscales again;  // shown again: the password stays out of its box
        QVERIFY(child<QLineEdit>(&again, "oPassTimbrado")->text().isEmpty());
        QVERIFY(!child<QLineEdit>(&again, "oPassTimbrado")->placeholderText().isEmpty());
        QCOMPARE(child<QLineEdit>(&again, "oUsuarioTimbrado")->text(), QStringLiteral("timbrador@empresa.mx"));
    }

    void aCompanyRowNotStoredLeavesTheAccountAsItWas()
    {
        FormFixture f;
        QVERIFY(f.exec("CREATE TRIGGER refuse_company BEFORE UPDATE ON Empresa BEGIN SELECT RAISE(FAIL, 'refused'); "
                       "END"));
        FrmDatosFiscales form;
        child<ui::ComboBox>(&form, "oCmbboxServicioTimbrado")->setText(QStringLiteral("proveedor"));
        child<QLineEdit>(&form, "oUsuarioTimbrado")->setText(QStringLiteral("timbrador@empresa.mx"));
        child<QLineEdit>(&form, "oPassTimbrado")->setText(QStringLiteral("cuenta-secreta"));
        click(&form, "oBtnBmp1");
        QCOMPARE(f.alerts.size(), 1);
        QCOMPARE(f.shownTexts(ui::MessageKind::Information), QStringList());
        const cfdi::StampingSettings kept = cfdi::LoadStampingSettings();
        QVERIFY2(kept.service.isEmpty() || kept.service == QStringLiteral("sandbox"), qPrintable(kept.service));
        QVERIFY(kept.user.isEmpty());
        // What was typed stays on screen for another try.
        QCOMPARE(child<QLineEdit>(&form, "oPassTimbrado")->text(), QStringLiteral("cuenta-secreta"));
    }

    // A folio already given to a receipt of the serie is never given again, whatever blanks the
    // serie carries on screen or in the record; and no folio comes before 1.
    void aFolioThatCannotBeNextIsRefused_data()
    {
        QTest::addColumn<QString>("issuedSerie");  // empty: no receipt issued
        QTest::addColumn<QString>("typedSerie");
        QTest::addColumn<int>("folio");
        QTest::addColumn<QString>("said");
        QTest::addColumn<QString>("notSaid");
        QTest::addColumn<int>("nextFolio");
        QTest::newRow("already issued") << "A" << "A" << 40 << "41 o mayor" << "empiezan" << 41;
        QTest::newRow("typed with blanks") << "A" << " A  " << 40 << "41 o mayor" << "empiezan" << 41;
        QTest::newRow("issued with blanks") << " A " << "A" << 39 << "41 o mayor" << "empiezan" << 41;
        QTest::newRow("folio 0") << "" << "A" << 0 << "empiezan en 1" << "ya se usó" << 1;
    }
    void aFolioThatCannotBeNextIsRefused()
    {
        QFETCH(QString, issuedSerie);
        QFETCH(QString, typedSerie);
        QFETCH(int, folio);
        QFETCH(QString, said);
        QFETCH(QString, notSaid);
        QFETCH(int, nextFolio);
        FormFixture f;
        if (!issuedSerie.isEmpty())
            QVERIFY(f.exec("Insert into Recibos_emitidos (serie, folio, codigo, estado) values (?, 40, 1, 'timbrado')",
                           {issuedSerie}));
        FrmDatosFiscales form;
        child<QLineEdit>(&form, "oSerieComprobante")->setText(typedSerie);
        child<ui::MaskEdit>(&form, "oFolioInterno")->setValue(folio);
        child<QLineEdit>(&form, "oTelefono")->setText(QStringLiteral("5511112222"));
        click(&form, "oBtnBmp1");
        const QStringList stops = f.shownTexts(ui::MessageKind::Stop);
        QCOMPARE(stops.size(), 1);
        QVERIFY2(stops[0].contains(said) && !stops[0].contains(notSaid), qPrintable(stops[0]));
        QVERIFY(companyValue(f, "Telefono") != QStringLiteral("5511112222"));  // nothing saved

        child<ui::MaskEdit>(&form, "oFolioInterno")->setValue(nextFolio);
        click(&form, "oBtnBmp1");
        QCOMPARE(f.shownTexts(ui::MessageKind::Stop).size(), 1);
        QCOMPARE(companyValue(f, "Folioint"), QString::number(nextFolio));
        // Stored as the receipts will carry it: without blanks around.
        QCOMPARE(companyValue(f, "Serie"), typedSerie.trimmed());
    }

    void leavingTheAccountOfAPendingReceiptIsAsked_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::newRow("kept") << false;
        QTest::newRow("left anyway") << true;
    }

    void leavingTheAccountOfAPendingReceiptIsAsked()
    {
        QFETCH(bool, answer);
        FormFixture f;
        QVERIFY(cfdi::SaveStampingSettings(QStringLiteral("finkok"), QStringLiteral("timbrador"), QStringLiteral("x")));
        QVERIFY(f.exec("Insert into Recibos_emitidos (serie, folio, codigo, estado, servicio, usuario) "
                       "values ('A', 7, 1, 'pendiente', 'finkok', 'timbrador')"));
        QVERIFY(f.exec("Update Empresa set Folioint = 8"));
        FrmDatosFiscales form;
        click(&form, "oBtnBmp1");  // the same account: nothing to ask
        QCOMPARE(f.shownTexts(ui::MessageKind::Question).size(), 0);

        child<ui::ComboBox>(&form, "oCmbboxServicioTimbrado")->setText(QStringLiteral("sw"));
        f.messages.queueAnswer(answer);
        click(&form, "oBtnBmp1");
        const QStringList asked = f.shownTexts(ui::MessageKind::Question);
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked[0].contains(QStringLiteral("A7")), qPrintable(asked[0]));
        QCOMPARE(cfdi::LoadStampingSettings().service, answer ? QStringLiteral("sw") : QStringLiteral("finkok"));
    }

    void connectionTestSaysWhatTheServiceAnswered_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("said");
        QTest::newRow("the offline sandbox") << "sandbox" << "" << "sin conexión";
        QTest::newRow("a provider without an account") << "finkok" << "" << "falta el usuario";
    }

    void connectionTestSaysWhatTheServiceAnswered()
    {
        QFETCH(QString, service);
        QFETCH(QString, user);
        QFETCH(QString, said);
        FormFixture f;
        FrmDatosFiscales form;
        child<ui::ComboBox>(&form, "oCmbboxServicioTimbrado")->setText(service);
        child<QLineEdit>(&form, "oUsuarioTimbrado")->setText(user);
        click(&form, "oBtnProbarConexion");
        const QString answer = child<QLabel>(&form, "oLblProbarConexion")->text();
        QVERIFY2(answer.contains(said), qPrintable(answer));
        QVERIFY(f.messages.shown().empty());
        // Nothing was stored by trying.
        QVERIFY(cfdi::LoadStampingSettings().user.isEmpty());
    }

    void passwordThatNoLongerOpensIsAskedForAgain()
    {
        FormFixture f;
        QTemporaryDir otherUser;
        db::secret::SetKeyFolder(otherUser.path());
        const QString foreign = db::secret::Protect(QStringLiteral("de otro usuario"));
        db::secret::SetKeyFolder(f.keys.path());
        QVERIFY(f.exec("Update Empresa set Clave = ?", {foreign}));

        FrmDatosFiscales form;
        const QStringList alerts = f.shownTexts(ui::MessageKind::Alert);
        QCOMPARE(alerts.size(), 1);
        QVERIFY(alerts[0].contains(QStringLiteral("Escríbala de nuevo")));
        QVERIFY(child<QLineEdit>(&form, "oPassKey")->text().isEmpty());
        click(&form, "oBtnValidaPass");
        QVERIFY(child<QLabel>(&form, "oLblValidaPass")->text().contains(QStringLiteral("no se puede leer")));
        click(&form, "oBtnBmp1");  // the rest is saved; the unreadable value waits for a new one
        QCOMPARE(companyValue(f, "Clave"), foreign);
    }

    // "Aceptar" tries a typed password on the key as "Validar Contraseña" does: one that does not
    // open it would spend a folio on the next receipt, so storing it is asked, No by default.
    void acceptChecksATypedPasswordAgainstTheKey()
    {
        const QString demoPassword = readFile(kDemoCsd + QStringLiteral("/demo.password.txt"));
        if (demoPassword.isEmpty())
            QSKIP("the demo CSD of this build tree is missing");
        FormFixture f(demoPassword);
        QVERIFY(copyDemoCsd(f));
        const QString stored = companyValue(f, "Clave");

        FrmDatosFiscales form;
        QVERIFY(showActive(&form));
        auto* box = child<QLineEdit>(&form, "oPassKey");
        box->setText(QStringLiteral("no-es-esta"));
        click(&form, "oBtnBmp1");  // answered No
        const QStringList asked = f.shownTexts(ui::MessageKind::Question);
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked.first().contains(QStringLiteral("Contraseña incorrecta")), qPrintable(asked.first()));
        QVERIFY(f.messages.shown().back().defaultNo);
        QCOMPARE(companyValue(f, "Clave"), stored);
        QCOMPARE(box->text(), QStringLiteral("no-es-esta"));  // still there to be corrected
        QVERIFY(f.shownTexts(ui::MessageKind::Information).isEmpty());

        f.messages.clear();
        box->setText(demoPassword);
        click(&form, "oBtnBmp1");
        QVERIFY(f.shownTexts(ui::MessageKind::Question).isEmpty());
        QCOMPARE(db::secret::Unprotect(companyValue(f, "Clave")).clear, demoPassword);
    }

    void validatePasswordNamesWhatIsWrong()
    {
        const QString demoPassword = readFile(kDemoCsd + QStringLiteral("/demo.password.txt"));
        if (demoPassword.isEmpty())
            QSKIP("the demo CSD of this build tree is missing");
        FormFixture f(demoPassword);
        QVERIFY(copyDemoCsd(f));

        FrmDatosFiscales form;
        QVERIFY(showActive(&form));
        auto* verdict = child<QLabel>(&form, "oLblValidaPass");
        auto* box = child<QLineEdit>(&form, "oPassKey");

        click(&form, "oBtnValidaPass");  // the stored password
        QVERIFY2(verdict->text().startsWith(QStringLiteral("Correcta")), qPrintable(verdict->text()));

        box->setText(QStringLiteral("no-es-esta"));
        click(&form, "oBtnValidaPass");
        QVERIFY2(verdict->text().startsWith(QStringLiteral("Contraseña incorrecta")), qPrintable(verdict->text()));
        QVERIFY(!verdict->text().contains(QStringLiteral("no-es-esta")));

        box->setText(demoPassword);
        QVERIFY(f.exec("Update Empresa set Ruta_key = ?", {f.dir.filePath("falta.key")}));
        click(&form, "oBtnValidaPass");
        QVERIFY2(verdict->text().contains(QStringLiteral("falta.key")), qPrintable(verdict->text()));

        const QString satPassword = readFile(kSatCsd + QStringLiteral("/EKU9003173C9.password.txt"));
        if (satPassword.isEmpty())
            QSKIP("SAT's test CSD (../shared/csd) is not here");
        QVERIFY(f.exec("Update Empresa set Ruta_key = ?", {kSatCsd + QStringLiteral("/EKU9003173C9.key")}));
        box->setText(satPassword);
        click(&form, "oBtnValidaPass");
        QVERIFY2(verdict->text().startsWith(QStringLiteral("La llave privada es de otro certificado")),
                 qPrintable(verdict->text()));
    }

    void editedIsrCellIsStoredInItsRow()
    {
        FormFixture f;
        FrmDatosFiscales form;
        QVERIFY(showActive(&form));
        child<QTabWidget>(&form, "oFolder")->setCurrentIndex(5);
        auto* rfc = child<QLineEdit>(&form, "oRfc");
        rfc->setText(QStringLiteral("TYPED NOT SAVED"));
        showYear(&form, 2021);
        auto* grid = child<ui::ArrayBrowse>(&form, "oArrBrowIsr");
        QTableView* view = grid->view();

        const struct {
            int row, column;
            const char* keys;
            const char* sqlColumn;
            double stored;
        } edits[] = {
            {4, 1, "11000.5", "Liminfe", 11000.5},
            {2, 4, "30", "Excedente", 30.0},
            {0, 7, "0", "Subsidio", 0.0},
        };
        for (const auto& e : edits) {
            grid->selectRow(e.row);
            view->setCurrentIndex(view->model()->index(e.row, e.column));
            view->setFocus();
            QTest::keyClick(view, Qt::Key_F2);
            QWidget* editor = QApplication::focusWidget();
            QVERIFY(qobject_cast<ui::MaskEdit*>(editor));
            QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(editor, QLatin1String(e.keys));
            QTest::keyClick(editor, Qt::Key_Return);
            const QString sql =
                QStringLiteral("Select %1, typeof(%1) from Isr where Renglon = ? and Anio = 2021")
                    .arg(QLatin1String(e.sqlColumn));
            // The cell is saved once the editor has closed, then the whole form reloads.
            QTRY_COMPARE(f.query(sql, {e.row + 1})[0][0].toDouble(), e.stored);
            QCOMPARE(f.query(sql, {e.row + 1})[0][1].toString(), QStringLiteral("real"));
            QCOMPARE(grid->currentRow(), 0);
        }
        QCOMPARE(grid->cell(4, 1).toDouble(), 11000.5);
        QCOMPARE(rfc->text(), QStringLiteral("EKU9003173C9"));

        // The top bracket's limit is wider than the picture; leaving it unchanged keeps it.
        grid->selectRow(10);
        view->setCurrentIndex(view->model()->index(10, 2));
        QCOMPARE(grid->cellText(10, 2), QStringLiteral("99999999.99"));
        view->setFocus();
        QTest::keyClick(view, Qt::Key_F2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(grid->currentRow(), 0);
        QCOMPARE(f.query("Select limsupe from Isr where Renglon = 11 and Anio = 2021")[0][0].toDouble(), 99999999.99);
        // The year shown stays through the reloads, and the other year's rows are untouched.
        QCOMPARE(child<ui::ComboBox>(&form, "oCmbbxAnioIsr")->text(), QStringLiteral("2021"));
        QCOMPARE(f.query("Select Liminfe from Isr where Renglon = 5 and Anio = 2026")[0][0].toDouble(), 14644.65);
    }

    void tariffOfEachYearAndANewYear()
    {
        FormFixture f;
        FrmDatosFiscales form;
        QVERIFY(showActive(&form));
        child<QTabWidget>(&form, "oFolder")->setCurrentIndex(5);
        auto* years = child<ui::ComboBox>(&form, "oCmbbxAnioIsr");
        auto* grid = child<ui::ArrayBrowse>(&form, "oArrBrowIsr");
        QCOMPARE(years->count(), 2);
        QCOMPARE(years->text(), QStringLiteral("2026"));  // the latest first
        QCOMPARE(grid->cell(1, 1).toDouble(), 844.60);
        showYear(&form, 2021);
        QCOMPARE(grid->cell(1, 1).toDouble(), 644.59);

        // Answered No: nothing added.
        f.messages.queueAnswer(false);
        click(&form, "oBtnNuevoAnio");
        QCOMPARE(f.query("Select count(*) from Isr where Anio = 2027")[0][0].toInt(), 0);
        f.messages.queueAnswer(true);
        click(&form, "oBtnNuevoAnio");
        QCOMPARE(f.shownTexts(ui::MessageKind::Question).last(),
                 QStringLiteral("¿Agregar la tarifa de ISR de 2027 como copia de la de 2026?\nDespués capture en la "
                                "tabla las cifras que cambien."));
        QCOMPARE(years->text(), QStringLiteral("2027"));
        QCOMPARE(f.query("Select Renglon, Liminfe, limsupe, cuotaFija, Excedente from Isr where Anio = 2027 order by Renglon"),
                 f.query("Select Renglon, Liminfe, limsupe, cuotaFija, Excedente from Isr where Anio = 2026 order by Renglon"));
        QCOMPARE(grid->rowCount(), 11);

        // The new year's cells are its own.
        editCell(grid, 0, 3, QStringLiteral("1.5"));
        QTRY_COMPARE(f.query("Select cuotaFija from Isr where Renglon = 1 and Anio = 2027")[0][0].toDouble(), 1.5);
        QCOMPARE(f.query("Select cuotaFija from Isr where Renglon = 1 and Anio = 2026")[0][0].toDouble(), 0.0);
        QCOMPARE(years->text(), QStringLiteral("2027"));
        QVERIFY(f.alerts.isEmpty());
    }

    void figuresByDateAreEditedAddedAndRemoved()
    {
        FormFixture f;
        FrmDatosFiscales form;
        QVERIFY(showActive(&form));
        child<QTabWidget>(&form, "oFolder")->setCurrentIndex(4);
        auto* grid = child<ui::ArrayBrowse>(&form, "oArrBrowCifras");
        QCOMPARE(grid->rowCount(), 3);
        QCOMPARE(grid->record(2), (QVariantList{QDate(2026, 2, 1), 117.31, 315.04, 440.87, 535.65, 11492.66}));
        QCOMPARE(grid->record(0).value(4).toDouble(), 0.0);  // 2021: no subsidy

        // Next year's figures start as a copy of those in force before their date.
        child<ui::DatePicker>(&form, "oFchVigencia")->setValue(QDate(2027, 1, 1));
        click(&form, "oBtnNuevaVigencia");
        QCOMPARE(grid->rowCount(), 4);
        QCOMPARE(grid->record(3), (QVariantList{QDate(2027, 1, 1), 117.31, 315.04, 440.87, 535.65, 11492.66}));
        editCell(grid, 3, 2, QStringLiteral("350.5"));
        QTRY_COMPARE(f.query("Select salario_minimo from Cifras_anuales where vigencia = ?", {QDate(2027, 1, 1)})[0][0]
                         .toDouble(),
                     350.5);
        QCOMPARE(f.query("Select salario_minimo from Cifras_anuales where vigencia = ?", {QDate(2026, 2, 1)})[0][0]
                     .toDouble(),
                 315.04);

        // A date that has its row already is refused.
        click(&form, "oBtnNuevaVigencia");
        QCOMPARE(f.shownTexts(ui::MessageKind::Stop).size(), 1);
        QCOMPARE(grid->rowCount(), 4);

        // Delete removes the row once the operator says so.
        grid->selectRow(3);
        grid->view()->setFocus();
        f.messages.queueAnswer(true);
        QTest::keyClick(grid->view(), Qt::Key_Delete);
        QCOMPARE(grid->rowCount(), 3);
        QCOMPARE(f.query("Select count(*) from Cifras_anuales")[0][0].toInt(), 3);
        QVERIFY(f.alerts.isEmpty());
    }

    // Choosing a .CER or a .KEY tries the pair with the password at once, as "Validar Contraseña"
    // does: a file that does not open, or does not go with the other or with the password, is
    // said plainly before any stamp spends a folio on it.
    void aChosenCsdFileIsTriedWithThePassword_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("file");  // "demo:" the build's demo CSD, "sat:" SAT's test CSD, else made here
        QTest::addColumn<QString>("said");  // empty: it opens, nothing to warn of
        QTest::newRow("the certificate's own key") << "oBtnBuscaKey" << "demo:demo.key" << "";
        QTest::newRow("a new key kept with the old password") << "oBtnBuscaKey" << "sat:EKU9003173C9.key"
                                                               << "Contraseña incorrecta";
        QTest::newRow("a certificate of another key") << "oBtnBuscaCer" << "sat:EKU9003173C9.cer"
                                                       << "otro certificado";
        QTest::newRow("a key file that is no key") << "oBtnBuscaKey" << "roto.key" << "no sirve";
        QTest::newRow("a certificate file that is no certificate") << "oBtnBuscaCer" << "roto.cer" << "no sirve";
    }
    void aChosenCsdFileIsTriedWithThePassword()
    {
        QFETCH(QString, button);
        QFETCH(QString, file);
        QFETCH(QString, said);
        const QString demoPassword = readFile(kDemoCsd + QStringLiteral("/demo.password.txt"));
        if (demoPassword.isEmpty())
            QSKIP("the demo CSD of this build tree is missing");
        FormFixture f(demoPassword);
        QVERIFY(copyDemoCsd(f));
        QString path;
        if (file.startsWith(QStringLiteral("demo:"))) {
            path = f.dir.filePath(QStringLiteral("csd/") + file.mid(5));
        } else if (file.startsWith(QStringLiteral("sat:"))) {
            path = kSatCsd + u'/' + file.mid(4);
            if (!QFile::exists(path))
                QSKIP("SAT's test CSD (../shared/csd) is not here");
        } else {
            path = f.dir.filePath(file);
            QFile junk(path);
            QVERIFY(junk.open(QIODevice::WriteOnly));
            junk.write("esto no es un certificado ni una llave\n");
        }
        FrmDatosFiscales form;
        QVERIFY(showActive(&form));
        ui::SetOpenFileHook([&](const ui::OpenFileRequest&) { return path; });
        click(&form, button.toLatin1().constData());

        QCOMPARE(companyValue(f, button == QStringLiteral("oBtnBuscaKey") ? "Ruta_key" : "Ruta_cer"), path);
        const QString verdict = child<QLabel>(&form, "oLblValidaPass")->text();
        const QStringList alerts = f.shownTexts(ui::MessageKind::Alert);
        if (said.isEmpty()) {
            QVERIFY2(verdict.startsWith(QStringLiteral("Correcta")), qPrintable(verdict));
            QVERIFY(f.messages.shown().empty());
        } else {
            QVERIFY2(verdict.contains(said), qPrintable(verdict));
            QCOMPARE(alerts.size(), 1);
            QVERIFY2(alerts[0].contains(said) && alerts[0].contains(QStringLiteral("no sirven juntos")),
                     qPrintable(alerts[0]));
            QVERIFY(!alerts[0].contains(demoPassword));
        }
    }

    // Once dated figures are in force the calculation takes them, not the two old boxes: these
    // show today's, and take no typing. Without any they are the figures, and are typed here.
    void oldFigureBoxesShowThoseInForceToday_data()
    {
        QTest::addColumn<bool>("dated");
        QTest::newRow("dated figures in force") << true;
        QTest::newRow("no dated figures") << false;
    }
    void oldFigureBoxesShowThoseInForceToday()
    {
        QFETCH(bool, dated);
        FormFixture f;
        if (!dated)
            QVERIFY(f.exec("Delete from Cifras_anuales"));
        payroll::Figures expected;
        expected.minimumWage = 141.70;  // the company row's
        expected.uma = f.query("Select ValorUma from Empresa")[0][0].toDouble();
        {
            db::DataSource source;
            QList<payroll::Figures> rows;
            for (const db::FiguresRow& r : db::FiguresRows(source))
                rows.append(payroll::Figures{r.vigencia, r.uma, r.salarioMinimo, r.salarioMinimoFrontera,
                                             r.subsidioMensual, r.topeSubsidio});
            expected = payroll::FiguresInForce(rows, QDate::currentDate(), expected);
        }
        QCOMPARE(expected.validFrom.isValid(), dated);
        if (dated)
            QVERIFY(expected.minimumWage != 141.70);  // what the old box held would mislead

        FrmDatosFiscales form;
        QVERIFY(showActive(&form));
        auto* wage = child<ui::MaskEdit>(&form, "oSalMinimo");
        auto* uma = child<ui::MaskEdit>(&form, "oValorUma");
        QCOMPARE(wage->value(), expected.minimumWage);
        QCOMPARE(uma->value(), expected.uma);
        QCOMPARE(wage->isReadOnly(), dated);
        QCOMPARE(uma->isReadOnly(), dated);
        const QString note = child<QLabel>(&form, "oLblCifrasHoy")->text();
        QVERIFY2(dated ? note.contains(expected.validFrom.toString(QStringLiteral("dd/MM/yyyy")))
                       : note.contains(QStringLiteral("toma este")),
                 qPrintable(note));
        wage->setFocus();
        QTest::keyClick(wage, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(wage, QStringLiteral("999"));
        QCOMPARE(wage->value() == 999.0, !dated);
    }

    // For CFDI 4.0 the company name is in capitals as SAT registers it: a stored one is shown so,
    // and a typed one converted as typed.
    void companyNameIsInCapitalsForCfdi40_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("loaded");
        QTest::addColumn<QString>("typed");
        QTest::newRow("4.0") << "4.0" << "EMPRESA ANTERIOR" << "PATRON DEL NORTE";
        QTest::newRow("3.3") << "3.3" << "empresa anterior" << "Patron del Norte";
    }
    void companyNameIsInCapitalsForCfdi40()
    {
        QFETCH(QString, version);
        QFETCH(QString, loaded);
        QFETCH(QString, typed);
        FormFixture f;
        QVERIFY(f.exec("Update Empresa set Nombre = 'empresa anterior', version_cfdi = ?", {version}));
        FrmDatosFiscales form;
        QVERIFY(showActive(&form));
        auto* name = child<QLineEdit>(&form, "oRazonSocial");
        QCOMPARE(name->text(), loaded);
        name->clear();
        name->setFocus();
        QTest::keyClicks(name, QStringLiteral("Patron del Norte"));
        QCOMPARE(name->text(), typed);
        click(&form, "oBtnBmp1");
        QCOMPARE(companyValue(f, "Nombre"), typed);

        // Choosing 4.0 puts the name shown in capitals at once.
        child<ui::ComboBox>(&form, "oCmbboxVersionCfdi")->setText(QStringLiteral("4.0"));
        QCOMPARE(name->text(), QStringLiteral("PATRON DEL NORTE"));
    }

    // "Clave de Producto" shows SAT's eight-digit key whole, however narrow the form is made.
    void productKeyShowsWhole_data()
    {
        QTest::addColumn<bool>("narrowest");
        QTest::newRow("as it opens") << false;
        QTest::newRow("at its narrowest") << true;
    }
    void productKeyShowsWhole()
    {
        QFETCH(bool, narrowest);
        FormFixture f;
        FrmDatosFiscales form;
        child<QTabWidget>(&form, "oFolder")->setCurrentIndex(4);
        QVERIFY(showActive(&form));
        if (narrowest) {
            form.resize(1, form.height());
            QCOMPARE(form.width(), form.minimumWidth());
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);  // laid out as it is shown
        QLineEdit* edit = child<ui::ComboBox>(&form, "oCmbboxCveProducto")->lineEdit();
        QCOMPARE(edit->text(), QStringLiteral("84111505  Servicios de Contabilidad de sueldos y salarios"));
        // Both ends in sight at once: with the cursor (so the view) at the end, the left edge still
        // holds the first character.
        edit->end(false);
        edit->repaint();  // the box works out its scrolling as it paints
        QCOMPARE(edit->cursorPositionAt(QPoint(0, edit->height() / 2)), 0);
        QCOMPARE(edit->cursorPositionAt(QPoint(edit->width() - 1, edit->height() / 2)), int(edit->text().size()));
    }

    void withoutACompanyRowNothingPretendsToSave()
    {
        FormFixture f;
        QVERIFY(f.exec("Delete from Empresa"));
        FrmDatosFiscales form;
        QCOMPARE(f.shownTexts(ui::MessageKind::Stop).size(), 1);
        QVERIFY(!child<QPushButton>(&form, "oBtnBmp1")->isEnabled());
        QVERIFY(!child<QPushButton>(&form, "oBtnBmp5")->isEnabled());
        QCOMPARE(child<ui::ArrayBrowse>(&form, "oArrBrowIsr")->rowCount(), 11);
    }
};

QTEST_MAIN(DatosFiscalesTest)
#include "tst_datosfiscales.moc"
