// SPDX-License-Identifier: GPL-3.0-or-later
#include "constructioncroquis.h"

#include "boitecompilation.h"
#include "console.h"
#include "croquis.h"
#include "interruption.h"
#include "servicecompilation.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace {

// The row of a sketch that did not compile: its first error, file and line relative to it.
Resultat ligneEchec(const QString &nom, const ResultatCompilation &c)
{
    Resultat l;
    l.firmware = nom;
    l.code = ErreurCompilation;
    l.resultat = QStringLiteral("error");
    const Diagnostic *premiere = premiereErreur(c.diagnostics);
    l.message = QStringLiteral("ne compile pas: %1").arg(premiere ? premiere->texte(c.croquis) : c.message);
    QJsonArray erreurs;
    for (const Diagnostic &d : c.diagnostics) {
        if (d.gravite == Diagnostic::Erreur)
            erreurs.append(d.texte(c.croquis));
    }
    l.rapport.insert(QStringLiteral("firmware"), nom);
    l.rapport.insert(QStringLiteral("result"), l.resultat);
    l.rapport.insert(QStringLiteral("reason"), QStringLiteral("compilation"));
    l.rapport.insert(QStringLiteral("message"), l.message);
    l.rapport.insert(QStringLiteral("exit_code"), l.code);
    l.rapport.insert(QStringLiteral("compiler_errors"), erreurs);
    return l;
}

} // namespace

QString ConstructionCroquis::refus(const OptionsExecution &o)
{
    if (o.sansIsolation || BoiteCompilation::disponible()
        || std::none_of(o.firmwares.cbegin(), o.firmwares.cend(), croquis::estCroquis))
        return QString();
    return QStringLiteral("impossible d'isoler la compilation des croquis : %1")
        .arg(BoiteCompilation::raisonIndisponible());
}

ConstructionCroquis::ConstructionCroquis(OptionsExecution &o)
    : m_firmwares(o.firmwares.size())
{
    // Each sketch folder once, in the order first named.
    QStringList dossiers;
    QList<qsizetype> dossierDe(o.firmwares.size(), -1);
    for (qsizetype i = 0; i < o.firmwares.size(); ++i) {
        const QString dossier = croquis::dossier(o.firmwares.at(i));
        if (dossier.isEmpty())
            continue;
        // "eleves/alice" and "eleves/alice/" are one row, named after the sketch's folder.
        if (QFileInfo(o.firmwares.at(i)).isDir() && !o.firmwares.at(i).endsWith(QLatin1Char('/')))
            o.firmwares[i] += QLatin1Char('/');
        dossierDe[i] = dossiers.indexOf(dossier);
        if (dossierDe[i] < 0) {
            dossierDe[i] = dossiers.size();
            dossiers << dossier;
        }
    }
    if (!o.firmwares.isEmpty())
        o.firmware = o.firmwares.first();
    m_croquis = int(dossiers.size());
    if (dossiers.isEmpty())
        return;

    QElapsedTimer mur;
    mur.start();
    OptionsCompilation compilation;
    compilation.noyau = o.noyau;
    compilation.forcer = o.recompiler;
    compilation.limiteMs = o.limiteCompilationNs / 1'000'000;
    compilation.sansIsolation = o.sansIsolation;
    const QList<ResultatCompilation> resultats = ServiceCompilation::compilerPlusieurs(
        dossiers, o.travaux, compilation, [] { return Interruption::signal() != 0; });
    if (Interruption::signal() != 0)
        return;
    int aJour = 0;
    int echecs = 0;
    for (const ResultatCompilation &r : resultats) {
        aJour += r.depuisCache && r.etat == ResultatCompilation::Reussi;
        echecs += r.etat != ResultatCompilation::Reussi;
    }
    for (qsizetype i = 0; i < o.firmwares.size(); ++i) {
        if (dossierDe[i] < 0)
            continue;
        const ResultatCompilation &r = resultats.at(dossierDe[i]);
        if (r.etat == ResultatCompilation::Reussi)
            m_firmwares[i] = r.firmware;
        else
            m_echecs.insert(i, ligneEchec(o.firmwares.at(i), r));
    }
    const int travaux = o.travaux > 0 ? o.travaux : qMax(1, QThread::idealThreadCount());
    Console::sortie(
        QStringLiteral("velorin-cli: compilation de %1 croquis en %2 s : %3 compilé(s), %4 déjà à "
                       "jour, %5 en échec (%6 en parallèle)\n")
            .arg(m_croquis)
            .arg(mur.nsecsElapsed() / 1e9, 0, 'f', 1)
            .arg(m_croquis - aJour - echecs)
            .arg(aJour)
            .arg(echecs)
            .arg(qMin(travaux, m_croquis))
            .toLocal8Bit());
    std::fflush(stdout);
}
