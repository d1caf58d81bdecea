// SPDX-License-Identifier: GPL-3.0-or-later
#include "servicecompilation.h"

#include "croquis.h"
#include "flashfiles.h"
#include "sketchsource.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <memory>

#ifdef Q_OS_UNIX
#include <csignal>
#include <unistd.h>
#endif

namespace {

const QString kTravail = QStringLiteral("/.velorin");

bool sous(const QString &chemin, const QString &dossier)
{
    return chemin.startsWith(dossier + QLatin1Char('/'));
}

// "2 Gio", "512 Mio".
QString taille(qint64 octets)
{
    if (octets % (1LL << 30) == 0)
        return QStringLiteral("%1 Gio").arg(octets >> 30);
    return QStringLiteral("%1 Mio").arg(octets >> 20);
}

bool manqueDeMemoire(const QString &journal)
{
    static const QRegularExpression motifs(
        QStringLiteral("out of memory allocating|virtual memory exhausted|std::bad_alloc|"
                       "Cannot allocate memory|internal compiler error: Killed"));
    return motifs.match(journal).hasMatch();
}

} // namespace

ServiceCompilation::ServiceCompilation(QObject *parent)
    : QObject(parent)
    , m_noyau(NoyauHote::trouve())
{
    qRegisterMetaType<ResultatCompilation>();
    m_limite.setSingleShot(true);
    connect(&m_limite, &QTimer::timeout, this,
            [this] { arrete(tr("compilation arrêtée : plus de %1 s").arg(m_options.limiteMs / 1000.0)); });
}

ServiceCompilation::~ServiceCompilation()
{
    arreteProcessus();
}

QString ServiceCompilation::dossierCache(const QString &dossierCroquis)
{
    const QString racine = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    const QByteArray cle
        = QCryptographicHash::hash(QDir::cleanPath(dossierCroquis).toUtf8(), QCryptographicHash::Sha1);
    return racine + QStringLiteral("/velorin/") + QFileInfo(dossierCroquis).fileName() + QLatin1Char('-')
        + QString::fromLatin1(cle.toHex().left(16));
}

bool ServiceCompilation::enCours() const
{
    return m_processus != nullptr;
}

void ServiceCompilation::livre(const ResultatCompilation &resultat)
{
    // Always from the event loop, so that a caller may connect after asking.
    QMetaObject::invokeMethod(
        this, [this, resultat] { emit termine(resultat); }, Qt::QueuedConnection);
}

void ServiceCompilation::arreteProcessus()
{
    m_limite.stop();
    m_etapes.clear();
    if (m_processus) {
        QProcess *p = m_processus;
        m_processus = nullptr;
        p->disconnect(this);
#ifdef Q_OS_UNIX
        if (p->processId() > 0)
            ::kill(-pid_t(p->processId()), SIGKILL);
#endif
        p->kill();
        p->waitForFinished(3000);
        p->deleteLater();
    }
    m_copie.reset();
    if (!m_travail.isEmpty())
        QDir(m_travail).removeRecursively();
}

void ServiceCompilation::annuler()
{
    if (!m_processus)
        return;
    arreteProcessus();
    ResultatCompilation r = m_courant;
    r.etat = ResultatCompilation::Annule;
    r.message = tr("Compilation annulée");
    r.dureeMs = m_chrono.elapsed();
    livre(r);
}

void ServiceCompilation::compiler(const QString &chemin, const OptionsCompilation &options)
{
    annuler();
    m_chrono.start();
    m_options = options;
    m_courant = ResultatCompilation();
    m_courant.croquis = croquis::dossier(chemin);
    m_travail.clear();
    if (m_courant.croquis.isEmpty()) {
        m_courant.message
            = tr("« %1 » n'est pas un croquis (dossier avec un .ino, fichier .ino ou platformio.ini)")
                  .arg(QDir::toNativeSeparators(chemin));
        livre(m_courant);
        return;
    }
    m_sortie
        = options.sortie.isEmpty() ? dossierCache(m_courant.croquis) : QDir(options.sortie).absolutePath();
    const croquis::Disposition d = croquis::disposition(m_courant.croquis);
    ParametresRecette p;
    p.noyau = options.noyau != 0 ? options.noyau : (d.noyau != 0 ? d.noyau : 3);
    p.debogage = options.debogage;
    p.definitions = d.definitions;
    m_courant.noyau = p.noyau;
    m_tampon = TamponCompilation();
    const QByteArray cle = recette::identite(p, m_noyau);
    if (!options.forcer && TamponCompilation::lis(m_sortie, m_courant.croquis, cle, m_tampon)) {
        livreLeCache();
        return;
    }
    m_tampon.cle = cle;
    emit progression(5, tr("Préparation du croquis"));
    const QString refus = prepare(d, p);
    if (!refus.isEmpty()) {
        m_courant.message = refus;
        m_courant.dureeMs = m_chrono.elapsed();
        arreteProcessus();
        livre(m_courant);
        return;
    }
    m_limite.start(int(std::clamp<qint64>(options.limiteMs, 1, std::numeric_limits<int>::max())));
    etapeSuivante();
}

void ServiceCompilation::livreLeCache()
{
    m_courant.depuisCache = true;
    m_courant.journal = m_tampon.journal;
    m_courant.lus = m_tampon.lus;
    m_courant.diagnostics = analyseDiagnostics(m_courant.journal);
    m_courant.etat = m_tampon.reussi ? ResultatCompilation::Reussi : ResultatCompilation::Echoue;
    m_courant.firmware = m_tampon.reussi ? m_sortie + QStringLiteral("/firmware.bin") : QString();
    m_courant.message = m_tampon.reussi ? tr("Firmware à jour") : messageEchec(m_courant);
    m_courant.dureeMs = m_chrono.elapsed();
    livre(m_courant);
}

QString ServiceCompilation::prepare(const croquis::Disposition &d, const ParametresRecette &p)
{
    if (const QString m = croquis::verifieFichiers(m_courant.croquis); !m.isEmpty())
        return m;
    if (const QString m = m_noyau.manque(); !m.isEmpty())
        return m;
    if (!BoiteCompilation::disponible() && !m_options.sansIsolation)
        return tr("compilation refusée sans isolation : %1").arg(BoiteCompilation::raisonIndisponible());
    if (d.inos.isEmpty() && d.sources.isEmpty())
        return tr("aucun fichier .ino, .cpp ni .c dans %1").arg(d.dossierIno);
    m_travail = m_sortie + kTravail;
    QDir(m_travail).removeRecursively();
    if (!QDir().mkpath(m_travail))
        return tr("dossier de sortie impossible à créer : %1").arg(m_sortie);
    m_boite = BoiteCompilation();
    m_boite.isolee = BoiteCompilation::disponible();
    m_boite.limiteMemoire = m_options.limiteMemoire;
    m_boite.ecriture = m_sortie;
    m_courant.isole = m_boite.isolee;
    if (m_boite.isolee) {
        m_boite.lectures = m_noyau.dossiersEntetes() + m_noyau.archives();
        if (const QString m = copieCroquis(); !m.isEmpty())
            return m;
    }
    QStringList unites = d.sources;
    if (!d.inos.isEmpty()) {
        std::vector<hb::pack::SketchFile> inos;
        for (const QString &f : d.inos) {
            QFile fichier(f);
            if (!fichier.open(QIODevice::ReadOnly))
                return tr("lecture du croquis impossible : %1").arg(f);
            inos.push_back({ f.toStdString(), fichier.readAll().toStdString() });
        }
        QFile joint(m_travail + QStringLiteral("/croquis.ino.cpp"));
        if (!joint.open(QIODevice::WriteOnly))
            return tr("écriture impossible : %1").arg(joint.fileName());
        joint.write(QByteArray::fromStdString(hb::pack::sketchSource(inos)));
        unites.prepend(joint.fileName());
    }
    planifie(d, p, unites);
    return QString();
}

QString ServiceCompilation::copieCroquis()
{
    // The sketch seen in the box: a copy of its files at its own path, so that the compiler's
    // messages name the student's files.
    m_copie = std::make_unique<QTemporaryDir>();
    if (!m_copie->isValid())
        return tr("dossier temporaire impossible à créer");
    const QDir racine(m_courant.croquis);
    for (const QString &f : croquis::fichiers(m_courant.croquis)) {
        const QString copie = m_copie->filePath(racine.relativeFilePath(f));
        QDir().mkpath(QFileInfo(copie).absolutePath());
        if (!QFile::copy(f, copie))
            return tr("copie impossible : %1").arg(racine.relativeFilePath(f));
    }
    // A build folder inside the sketch needs its mount point in the copy.
    if (sous(m_sortie, racine.absolutePath()))
        QDir().mkpath(m_copie->filePath(racine.relativeFilePath(m_sortie)));
    m_boite.copies = { { m_copie->path(), racine.absolutePath() } };
    return QString();
}

void ServiceCompilation::planifie(const croquis::Disposition &d, const ParametresRecette &p,
                                  const QStringList &unites)
{
    QStringList inclusions = { QStringLiteral("-I") + d.dossierIno };
    for (const QString &i : d.inclusions)
        inclusions << QStringLiteral("-I") + i;
    m_etapes.clear();
    m_fichiersD.clear();
    QStringList objets;
    for (qsizetype i = 0; i < unites.size(); ++i) {
        // .c and .S compiled as C, as the Arduino IDE does.
        const bool c = !unites.at(i).endsWith(QLatin1String(".cpp"))
            && !unites.at(i).endsWith(QLatin1String(".cc")) && !unites.at(i).endsWith(QLatin1String(".cxx"));
        const QString base = m_travail + QLatin1Char('/') + QString::number(i);
        QStringList ligne = { c ? recette::compilateurC() : recette::compilateurCxx() };
        ligne << (c ? recette::optionsC(p, m_noyau) : recette::optionsCxx(p, m_noyau)) << inclusions
              << QStringLiteral("-MD") << QStringLiteral("-MF") << base + QStringLiteral(".d")
              << QStringLiteral("-c") << unites.at(i) << QStringLiteral("-o") << base + QStringLiteral(".o");
        m_etapes << Etape { ligne, int(20 + 60 * i / unites.size()), tr("Compilation") };
        m_fichiersD << base + QStringLiteral(".d");
        objets << base + QStringLiteral(".o");
    }
    m_elf = m_travail + QStringLiteral("/firmware.elf");
    QStringList edition = QStringList { recette::compilateurCxx() } + objets + recette::optionsEdition(p, m_noyau)
        + QStringList { QStringLiteral("-o"), m_elf };
    m_image = m_elf;
    if (!p.debogage) {
        // The stripped image in the same box as the link: one box less per build.
        m_image = m_travail + QStringLiteral("/firmware.image");
        const QStringList strip = recette::depouille(m_elf, m_image); // STRIP -o IMAGE ELF
        edition = QStringList { QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                                QStringLiteral("s=$1 i=$2 e=$3; shift 3; \"$@\" && exec \"$s\" -o \"$i\" \"$e\""),
                                QStringLiteral("sh"), strip.at(0), strip.at(2), strip.at(3) }
            + edition;
    }
    m_etapes << Etape { edition, 85, tr("Édition des liens") };
}

void ServiceCompilation::etapeSuivante()
{
    if (m_etapes.isEmpty()) {
        conclus(true);
        return;
    }
    const Etape e = m_etapes.takeFirst();
    emit progression(e.pourcent, e.nom);
    m_processus = new QProcess(this);
    QProcess *p = m_processus;
    connect(p, &QProcess::finished, this, [this, p](int code, QProcess::ExitStatus statut) {
        finEtape(p, code, statut == QProcess::CrashExit);
    });
    connect(p, &QProcess::errorOccurred, this, [this, p](QProcess::ProcessError erreur) {
        if (erreur == QProcess::FailedToStart)
            finEtape(p, -1, true);
    });
    m_boite.demarre(*p, e.commande);
}

void ServiceCompilation::finEtape(QProcess *p, int code, bool plante)
{
    if (p != m_processus)
        return;
    m_courant.journal += QString::fromUtf8(p->readAll());
    const bool lance = p->error() != QProcess::FailedToStart;
    m_processus = nullptr;
    p->deleteLater();
    if (!lance) {
        arrete(tr("compilateur introuvable : %1").arg(p->program()));
        return;
    }
    if (plante || code != 0) {
        m_etapes.clear();
        conclus(false);
        return;
    }
    etapeSuivante();
}

QString ServiceCompilation::messageEchec(const ResultatCompilation &r)
{
    if (premiereErreur(r.diagnostics))
        return resumeDiagnostics(r.diagnostics);
    // No compiler message: the tools' own last words say why.
    const QStringList lignes = r.journal.trimmed().split(QLatin1Char('\n'));
    return lignes.isEmpty() || lignes.last().isEmpty() ? tr("La compilation a échoué") : lignes.last();
}

void ServiceCompilation::conclus(bool compile)
{
    m_limite.stop();
    ResultatCompilation r = m_courant;
    if (!compile && manqueDeMemoire(r.journal)) {
        arrete(tr("compilation arrêtée : plus de %1 de mémoire").arg(taille(m_options.limiteMemoire)));
        return;
    }
    r.diagnostics = analyseDiagnostics(r.journal);
    if (compile) {
        std::string erreur;
        if (!hb::pack::packFirmware(m_image.toStdString(), m_sortie.toStdString(), erreur)) {
            arrete(tr("mise en forme du firmware impossible : %1").arg(QString::fromStdString(erreur)));
            return;
        }
        // The debugging ELF (symbols, and -g for the debugger) beside the stripped image.
        QFile::remove(m_sortie + QStringLiteral("/firmware.elf"));
        QFile::rename(m_elf, m_sortie + QStringLiteral("/firmware.elf"));
        r.etat = ResultatCompilation::Reussi;
        r.firmware = m_sortie + QStringLiteral("/firmware.bin");
        r.message = resumeDiagnostics(r.diagnostics);
    } else {
        r.message = messageEchec(r);
    }
    for (const QString &f : TamponCompilation::dependances(m_fichiersD)) {
        if (!sous(f, m_courant.croquis) && !sous(f, m_sortie))
            r.lus << f;
    }
    m_tampon.reussi = compile;
    m_tampon.journal = r.journal;
    m_tampon.lus = r.lus;
    m_tampon.ecris(m_sortie, m_courant.croquis);
    arreteProcessus();
    r.dureeMs = m_chrono.elapsed();
    emit progression(100, compile ? tr("Terminé") : tr("Échec"));
    emit termine(r);
}

void ServiceCompilation::arrete(const QString &message)
{
    // The row's own error: neither stamped nor parsed (the machine's load, not the sketch, may be
    // the cause), what the compiler said left in the journal.
    arreteProcessus();
    ResultatCompilation r = m_courant;
    r.etat = ResultatCompilation::Echoue;
    r.message = message;
    r.dureeMs = m_chrono.elapsed();
    emit progression(100, tr("Échec"));
    emit termine(r);
}
ResultatCompilation ServiceCompilation::compilerEtAttendre(const QString &chemin,
                                                           const OptionsCompilation &options)
{
    ServiceCompilation service;
    ResultatCompilation resultat;
    QEventLoop boucle;
    connect(&service, &ServiceCompilation::termine, &boucle, [&](const ResultatCompilation &r) {
        resultat = r;
        boucle.quit();
    });
    service.compiler(chemin, options);
    boucle.exec();
    return resultat;
}

QList<ResultatCompilation> ServiceCompilation::compilerPlusieurs(const QStringList &chemins, int travaux,
                                                                 const OptionsCompilation &options,
                                                                 const std::function<bool()> &arret)
{
    QList<ResultatCompilation> resultats(chemins.size());
    for (qsizetype i = 0; i < chemins.size(); ++i) {
        resultats[i].etat = ResultatCompilation::Annule;
        resultats[i].croquis = croquis::dossier(chemins.at(i));
    }
    if (chemins.isEmpty())
        return resultats;
    const int n
        = int(qMin<qsizetype>(travaux > 0 ? travaux : qMax(1, QThread::idealThreadCount()), chemins.size()));
    QEventLoop boucle;
    QTimer veille;
    if (arret) {
        connect(&veille, &QTimer::timeout, &boucle, [&] {
            if (arret())
                boucle.quit();
        });
        veille.start(50);
    }
    qsizetype prochain = 0;
    qsizetype finis = 0;
    // Destroyed before the loop: a build still running is stopped with its process group.
    std::vector<std::unique_ptr<ServiceCompilation>> services;
    for (int k = 0; k < n; ++k) {
        services.push_back(std::make_unique<ServiceCompilation>());
        ServiceCompilation *service = services.back().get();
        auto indice = std::make_shared<qsizetype>(-1);
        const auto suivant = [&, service, indice] {
            if (prochain >= chemins.size())
                return;
            *indice = prochain++;
            service->compiler(chemins.at(*indice), options);
        };
        connect(service, &ServiceCompilation::termine, &boucle,
                [&, indice, suivant](const ResultatCompilation &r) {
                    resultats[*indice] = r;
                    if (++finis == chemins.size())
                        boucle.quit();
                    else
                        suivant();
                });
        suivant();
    }
    boucle.exec();
    return resultats;
}
