#include "traductionqt.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

// Qt's own dialogs follow the interface's language when the translation is installed.
class TestTraductionQt : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void installee_data();
    void installee();

private:
    QTemporaryDir dossier;
};

void TestTraductionQt::initTestCase()
{
    const QString source = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_fr.qm");
    if (!QFile::exists(source))
        QSKIP("qtbase_fr.qm absent (paquet qt6-translations-l10n)");
    QVERIFY(QFile::copy(source, dossier.filePath(QStringLiteral("qtbase_fr.qm"))));
    QVERIFY(QDir().mkpath(dossier.filePath(QStringLiteral("vide"))));
}

void TestTraductionQt::cleanup()
{
    for (QTranslator *t : QCoreApplication::instance()->findChildren<QTranslator *>()) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
}

void TestTraductionQt::installee_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("sousDossier");
    QTest::addColumn<bool>("installee");
    QTest::addColumn<QString>("annuler");
    QTest::newRow("francais") << QLocale(QLocale::French, QLocale::France) << "" << true << "Annuler";
    QTest::newRow("francais du Canada") << QLocale(QLocale::French, QLocale::Canada) << "" << true << "Annuler";
    QTest::newRow("locale C : francais") << QLocale::c() << "" << true << "Annuler";
    QTest::newRow("allemand sans fichier") << QLocale(QLocale::German, QLocale::Germany) << "" << false << "Cancel";
    QTest::newRow("dossier sans traduction") << QLocale(QLocale::French, QLocale::France) << "vide" << false
                                             << "Cancel";
}

void TestTraductionQt::installee()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, sousDossier);
    QFETCH(bool, installee);
    QFETCH(QString, annuler);
    const QString chemin = sousDossier.isEmpty() ? dossier.path() : dossier.filePath(sousDossier);
    QCOMPARE(installeTraductionQt(locale, chemin), installee);
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), annuler);
}

QTEST_GUILESS_MAIN(TestTraductionQt)
#include "tst_traductionqt.moc"
