// SPDX-License-Identifier: GPL-3.0-or-later
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <yaml-cpp/yaml.h>

// The CI examples of doc/ci run as a shell runner runs them: each job's script lines, with
// the CI's variables, in bash, on a class of three sketch folders (one passes, one crashes, one
// does not compile). Jobs fail only when the command does (exit 2), and the joined table is the
// class's.
class TestCi : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void fichiers_data();
    void fichiers();

private:
    // A job's script: its lines, the variables of the file and of the job, as one bash run.
    struct Tache
    {
        QString script;
        QProcessEnvironment env;
    };
    static QList<Tache> tachesGitlab(const YAML::Node &ci, const QString &job, const QProcessEnvironment &base);
    static QList<Tache> tachesGithub(const YAML::Node &ci, const QString &job, const QProcessEnvironment &base);
    static int lance(const Tache &t, const QString &dossier, QByteArray &sortie);
    void prepareClasse(const QString &dossier) const;

    QTemporaryDir m_outils; // velorin-cli on the PATH, the sketches' cache
};

void TestCi::initTestCase()
{
    QVERIFY(m_outils.isValid());
    QVERIFY(QDir(m_outils.path()).mkdir(QStringLiteral("bin")));
    QVERIFY(QFile::link(QStringLiteral(VELORIN_CLI), m_outils.filePath(QStringLiteral("bin/velorin-cli"))));
    qputenv("XDG_CACHE_HOME", m_outils.filePath(QStringLiteral("cache")).toUtf8());
}

void TestCi::prepareClasse(const QString &dossier) const
{
    const std::pair<const char *, QString> eleves[] = {
        { "reussi", QStringLiteral(EXEMPLES "/clignote/clignote.ino") },
        { "plante", QStringLiteral(SKETCHES "/plantage/plantage.ino") },
        { "casse", QStringLiteral(SKETCHES "/casse/casse.ino") },
    };
    for (const auto &[nom, source] : eleves) {
        const QString d = QStringLiteral("%1/eleves/%2").arg(dossier, QLatin1String(nom));
        QVERIFY(QDir().mkpath(d));
        QVERIFY(QFile::copy(source, QStringLiteral("%1/%2.ino").arg(d, QLatin1String(nom))));
    }
    QVERIFY(QFile::copy(QStringLiteral(EXEMPLES "/clignote/clignote.yaml"), dossier + QStringLiteral("/exercice.yaml")));
}

namespace {

QString q(const YAML::Node &n)
{
    return QString::fromStdString(n.as<std::string>());
}

QProcessEnvironment variables(const YAML::Node &table, QProcessEnvironment env)
{
    for (auto it = table.begin(); it != table.end(); ++it)
        env.insert(q(it->first), q(it->second));
    return env;
}

} // namespace

// GitLab: the job's script lines (not the before_script that installs the package), the
// file's variables, and CI_NODE_INDEX / CI_NODE_TOTAL for each of a parallel job's copies.
QList<TestCi::Tache> TestCi::tachesGitlab(const YAML::Node &ci, const QString &job, const QProcessEnvironment &base)
{
    const YAML::Node j = ci[job.toStdString()];
    QStringList lignes;
    for (const YAML::Node &l : j["script"])
        lignes << q(l);
    const QProcessEnvironment env = variables(ci["variables"], base);
    const int copies = j["parallel"] ? j["parallel"].as<int>() : 0;
    QList<Tache> taches;
    for (int k = 1; k <= qMax(1, copies); ++k) {
        Tache t { lignes.join(QLatin1Char('\n')), env };
        if (copies > 0) {
            t.env.insert(QStringLiteral("CI_NODE_INDEX"), QString::number(k));
            t.env.insert(QStringLiteral("CI_NODE_TOTAL"), QString::number(copies));
        }
        taches << t;
    }
    return taches;
}

// GitHub Actions: the job's run steps but the package's installation, once per value of its
// matrix, the expressions ${{ matrix.partie }} replaced as the runner does.
QList<TestCi::Tache> TestCi::tachesGithub(const YAML::Node &ci, const QString &job, const QProcessEnvironment &base)
{
    const YAML::Node j = ci["jobs"][job.toStdString()];
    QStringList scripts;
    for (const YAML::Node &etape : j["steps"]) {
        if (etape["run"] && !q(etape["run"]).contains(QLatin1String("apt-get")))
            scripts << q(etape["run"]);
    }
    QStringList valeurs { QString() };
    if (j["strategy"]) {
        valeurs.clear();
        for (const YAML::Node &v : j["strategy"]["matrix"]["partie"])
            valeurs << q(v);
    }
    const QProcessEnvironment env = variables(ci["env"], base);
    QList<Tache> taches;
    for (const QString &v : valeurs) {
        QString script = scripts.join(QLatin1Char('\n'));
        script.replace(QStringLiteral("${{ matrix.partie }}"), v);
        taches << Tache { script, env };
    }
    return taches;
}

int TestCi::lance(const Tache &t, const QString &dossier, QByteArray &sortie)
{
    QProcess p;
    p.setWorkingDirectory(dossier);
    p.setProcessEnvironment(t.env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    // As both runners run a step: bash, stopping at the first command that fails.
    p.start(QStringLiteral("bash"), { "--noprofile", "--norc", "-eo", "pipefail", "-c", t.script });
    if (!p.waitForFinished(240000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    sortie += p.readAll();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

void TestCi::fichiers_data()
{
    QTest::addColumn<QString>("fichier");
    QTest::addColumn<QString>("scenario"); // empty: the file's own
    QTest::newRow("gitlab") << "gitlab-ci.yml" << "";
    QTest::newRow("github") << "github-actions.yml" << "";
    // The command's own failure (a scenario missing: exit 2) fails the job.
    QTest::newRow("gitlab, scenario absent") << "gitlab-ci.yml" << "absent.yaml";
    QTest::newRow("github, scenario absent") << "github-actions.yml" << "absent.yaml";
}

void TestCi::fichiers()
{
    QFETCH(QString, fichier);
    QFETCH(QString, scenario);
    QTemporaryDir classe;
    prepareClasse(classe.path());
    const YAML::Node ci = YAML::LoadFile(QStringLiteral(CI_DIR "/%1").arg(fichier).toStdString());
    QProcessEnvironment base = QProcessEnvironment::systemEnvironment();
    base.insert(QStringLiteral("PATH"), m_outils.filePath(QStringLiteral("bin")) + QLatin1Char(':') + base.value("PATH"));
    const bool gitlab = fichier.startsWith(QLatin1String("gitlab"));
    const auto taches = [&](const QString &job) {
        QList<Tache> t = gitlab ? tachesGitlab(ci, job, base) : tachesGithub(ci, job, base);
        for (Tache &x : t) {
            if (!scenario.isEmpty())
                x.env.insert(QStringLiteral("SCENARIO"), scenario);
        }
        return t;
    };
    const QList<Tache> noter = taches(QStringLiteral("noter"));
    QCOMPARE(noter.size(), 4);
    QByteArray sortie;
    if (!scenario.isEmpty()) {
        QVERIFY2(lance(noter.first(), classe.path(), sortie) != 0, sortie.constData());
        QVERIFY2(sortie.contains("absent.yaml"), sortie.constData());
        return;
    }
    for (const Tache &t : noter)
        QVERIFY2(lance(t, classe.path(), sortie) == 0, sortie.right(3000).constData());
    for (const Tache &t : taches(QStringLiteral("rassembler")))
        QVERIFY2(lance(t, classe.path(), sortie) == 0, sortie.right(3000).constData());

    // The joined table: one row per student, with the code of what happened to each.
    QFile csv(classe.filePath(QStringLiteral("notes.csv")));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> lignes = csv.readAll().trimmed().split('\n');
    QCOMPARE(lignes.size(), 4);
    QMap<QString, QString> codes;
    for (const QByteArray &l : lignes.mid(1)) {
        const QList<QByteArray> champs = l.split(',');
        codes.insert(QString::fromUtf8(champs.at(0)), QString::fromUtf8(champs.at(1) + ',' + champs.at(2)));
    }
    const QMap<QString, QString> attendus { { "eleves/casse/", "error,4" },
                                            { "eleves/plante/", "error,3" },
                                            { "eleves/reussi/", "passed,0" } };
    QCOMPARE(codes, attendus);
    for (const char *f : { "classe.csv", "notes.xml", "notes-html/index.html", "notes-html/plante/retour.txt" })
        QVERIFY2(QFile::exists(classe.filePath(QLatin1String(f))), f);
}

QTEST_GUILESS_MAIN(TestCi)
#include "tst_ci.moc"
