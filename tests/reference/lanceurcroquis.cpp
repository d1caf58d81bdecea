// SPDX-License-Identifier: GPL-3.0-or-later
#include "lanceurcroquis.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace {

constexpr int kLimiteCompilationMs = 600'000;
constexpr int kLimiteCourseMs = 60'000;
const QByteArray kMarqueFirmware = "[sortie du firmware] ";

QProcessEnvironment environnement(const QString &cache)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
    return env;
}

// The firmware's own lines among velorin-cli's standard error, without their mark.
QByteArray lignesFirmware(const QByteArray &erreurs)
{
    QByteArray sortie;
    for (const QByteArray &ligne : erreurs.split('\n')) {
        if (ligne.startsWith(kMarqueFirmware))
            sortie += ligne.mid(kMarqueFirmware.size()) + '\n';
    }
    return sortie;
}

} // namespace

LanceurCroquis::LanceurCroquis(const QString &cache)
    : dossierCache(cache)
{
    QDir().mkpath(cache);
}

QByteArray LanceurCroquis::compile(const QStringList &croquis, int jobs) const
{
    // A run of 1 ms each: the batch is here for its parallel build.
    QProcess p;
    p.setProcessEnvironment(environnement(dossierCache));
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(VELORIN_CLI),
            QStringList { QStringLiteral("--jobs"), QString::number(jobs), QStringLiteral("--timeout"),
                          QStringLiteral("1ms") }
                + croquis);
    if (!p.waitForFinished(kLimiteCompilationMs)) {
        p.kill();
        p.waitForFinished();
    }
    return p.readAll();
}

QHash<QString, Issue> LanceurCroquis::execute(const QList<Course> &courses, int jobs) const
{
    QHash<QString, Issue> issues;
    QTemporaryDir journaux;
    QEventLoop boucle;
    int suivante = 0;
    int enCours = 0;
    std::function<void()> demarre = [&]() {
        while (enCours < jobs && suivante < courses.size()) {
            const Course &c = courses.at(suivante++);
            const QString journal = journaux.filePath(QStringLiteral("serie-%1.log").arg(suivante));
            auto *p = new QProcess(&boucle);
            p->setProcessEnvironment(environnement(dossierCache));
            auto chrono = std::make_shared<QElapsedTimer>();
            QObject::connect(p, &QProcess::finished, &boucle, [&, p, c, journal, chrono]() {
                Issue &r = issues[c.cle];
                r.code = p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
                r.messages = p->readAllStandardOutput();
                r.console = lignesFirmware(p->readAllStandardError());
                r.murS = chrono->elapsed() / 1000.0;
                QFile f(journal);
                if (f.open(QIODevice::ReadOnly))
                    r.serie = f.readAll();
                p->deleteLater();
                --enCours;
                demarre();
                if (enCours == 0 && suivante >= courses.size())
                    boucle.quit();
            });
            QTimer::singleShot(kLimiteCourseMs, p, [p]() { p->kill(); });
            ++enCours;
            chrono->start();
            p->start(QStringLiteral(VELORIN_CLI),
                     QStringList { c.croquis, QStringLiteral("--timeout"), c.duree, QStringLiteral("--serial-log"),
                                   journal }
                         + c.options);
        }
    };
    demarre();
    if (enCours > 0)
        boucle.exec();
    return issues;
}

bool LanceurCroquis::lignesDansLOrdre(const QByteArray &texte, const QStringList &motifs, QString *manque)
{
    const QList<QByteArray> lignes = texte.split('\n');
    qsizetype i = 0;
    for (const QString &motif : motifs) {
        const QRegularExpression re(motif);
        bool trouve = false;
        while (!trouve && i < lignes.size()) {
            QByteArray ligne = lignes.at(i++);
            if (ligne.endsWith('\r'))
                ligne.chop(1);
            trouve = re.match(QString::fromUtf8(ligne)).hasMatch();
        }
        if (!trouve) {
            if (manque)
                *manque = motif;
            return false;
        }
    }
    return true;
}

QByteArray LanceurCroquis::fin(const QByteArray &texte, int octets)
{
    return texte.size() <= octets ? texte : "..." + texte.right(octets);
}
