// SPDX-License-Identifier: GPL-3.0-or-later
#include "servicecompilation.h"

#include "croquis.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <memory>

#ifdef Q_OS_UNIX
#include <csignal>
#include <unistd.h>
#endif

namespace {

// This stamp file sits in the output folder. It holds the digest of the build that produced the
// firmware.bin beside it.
const QString kEmpreinte = QStringLiteral(".velorin-empreinte");

QString lisEnvironnement(const char *nom)
{
    return qEnvironmentVariable(nom);
}

// Hashes a file's path, size and modification time, not its contents. A missing file gives -1 and
// 0.
void ajouteIdentite(QCryptographicHash &h, const QString &chemin)
{
    const QFileInfo info(chemin);
    h.addData(chemin.toUtf8());
    h.addData(QByteArray::number(info.exists() ? info.size() : -1));
    h.addData(QByteArray::number(info.exists() ? info.lastModified().toMSecsSinceEpoch() : 0));
}

// Ends a build and whatever it started (its process group): asked first, so that the builder
// removes its temporary folder, then killed; returns once no process of the group is left.
void arreteGroupe(QProcess *p)
{
#ifdef Q_OS_UNIX
    // setpgid made the child the leader of its own group, so its pid is the group id. Before the
    // process has started, processId is 0 and the group signals are skipped.
    const pid_t groupe = pid_t(p->processId());
    if (groupe > 0)
        ::kill(-groupe, SIGTERM);
    p->terminate(); // the group may not exist yet: the builder alone, before its setpgid
    if (!p->waitForFinished(3000)) {
        if (groupe > 0)
            ::kill(-groupe, SIGKILL);
        p->kill();
        p->waitForFinished(3000);
    }
    // The compiler the builder ran may outlive it for a moment.
    QElapsedTimer attente;
    attente.start();
    // Signal 0 only probes: it succeeds while any process of the group remains. The loop waits up
    // to three seconds, polling every 2 ms, and sends SIGKILL on each pass after the first second.
    while (groupe > 0 && ::kill(-groupe, 0) == 0 && attente.elapsed() < 3000) {
        if (attente.elapsed() > 1000)
            ::kill(-groupe, SIGKILL);
        QThread::msleep(2);
    }
#else
    p->kill();
    p->waitForFinished(3000);
#endif
}

} // namespace

OutilFirmware OutilFirmware::trouve()
{
    // VELORIN_FIRMWARE forces the tool. Its build folder is then just VELORIN_BUILD_DIR, which may
    // be empty.
    const QString force = lisEnvironnement("VELORIN_FIRMWARE");
    if (!force.isEmpty())
        return { force, lisEnvironnement("VELORIN_BUILD_DIR") };
    const QDir ici(QCoreApplication::applicationDirPath());
    const QString installe = ici.absoluteFilePath(QStringLiteral("../../bin/velorin-firmware"));
    // The installed wrapper is used only when it is executable and velorin-pack sits in this
    // program's folder. That folder then becomes the build folder.
    if (QFileInfo(installe).isExecutable() && ici.exists(QStringLiteral("velorin-pack")))
        return { QFileInfo(installe).canonicalFilePath(), ici.absolutePath() };
    // Otherwise the source tree's script is used, with this program's folder as the build folder.
    return { QStringLiteral(VELORIN_SOURCE_DIR "/hostboard/velorin-firmware"), ici.absolutePath() };
}

ServiceCompilation::ServiceCompilation(QObject *parent)
    : QObject(parent)
    , m_outil(OutilFirmware::trouve())
{
    // Registering the type lets ResultatCompilation travel through queued signals and
    // invokeMethod.
    qRegisterMetaType<ResultatCompilation>();
}

ServiceCompilation::~ServiceCompilation()
{
    // m_processus is cleared and the process disconnected before it is stopped. Its finished
    // signal therefore cannot reach fin, and no termine is sent.
    if (m_processus) {
        QProcess *p = m_processus;
        m_processus = nullptr;
        p->disconnect(this);
        arreteGroupe(p);
        delete p;
        // The temporary folder is dropped only after arreteGroupe has returned, once the group is
        // gone or the wait has run out.
        m_temporaire.reset();
    }
}

QString ServiceCompilation::dossierCache(const QString &dossierCroquis)
{
    const QString racine = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    // For a sketch at "/x/Blink", the cache is "<cache>/velorin/Blink-" plus the first 16 hex
    // characters of the SHA-1 of the cleaned path. Two sketches named Blink in different folders
    // therefore keep separate caches.
    const QByteArray cle
        = QCryptographicHash::hash(QDir::cleanPath(dossierCroquis).toUtf8(), QCryptographicHash::Sha1);
    return racine + QStringLiteral("/velorin/") + QFileInfo(dossierCroquis).fileName() + QLatin1Char('-')
        + QString::fromLatin1(cle.toHex().left(16));
}

QByteArray ServiceCompilation::empreinte(const QString &dossierCroquis, const OptionsCompilation &options,
                                         const OutilFirmware &outil)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    // The version line means a change to the digest's layout invalidates every stamp.
    h.addData("velorin-croquis 1\n");
    const QDir racine(dossierCroquis);
    for (const QString &f : croquis::fichiers(dossierCroquis)) {
        QFile fichier(f);
        if (!fichier.open(QIODevice::ReadOnly))
            continue;
        const QByteArray contenu = fichier.readAll();
        // Each file adds its relative path, NUL, its size and NUL, then its contents. The size
        // keeps one file's end from being read as the next file's name. Files that cannot be
        // opened are skipped.
        h.addData(racine.relativeFilePath(f).toUtf8() + '\0' + QByteArray::number(contenu.size()) + '\0');
        h.addData(contenu);
    }
    // The requested generation is hashed as given, so noyau 0 and an explicit 3 give different
    // digests.
    h.addData("noyau " + QByteArray::number(options.noyau) + '\n');
    ajouteIdentite(h, outil.programme);
    const QDir build(outil.dossierBuild);
    for (const char *f : { "velorin-pack", "velorin-sketch", "hostboard/libvelorin_hostboard_guest.a",
                           "hostboard/arduino/libvelorin_arduino.a" })
        ajouteIdentite(h, build.absoluteFilePath(QString::fromLatin1(f)));
    // Of the environment, only CXX and CXXFLAGS are hashed here.
    h.addData(
        ("CXX=" + lisEnvironnement("CXX") + QStringLiteral("\nCXXFLAGS=") + lisEnvironnement("CXXFLAGS"))
            .toUtf8());
    return h.result().toHex();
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

void ServiceCompilation::annuler()
{
    if (!m_processus)
        return;
    // This follows the destructor's order: forget, disconnect, stop. The process object is then
    // deleted from the event loop rather than at once.
    QProcess *p = m_processus;
    m_processus = nullptr;
    p->disconnect(this);
    arreteGroupe(p);
    p->deleteLater();
    m_temporaire.reset();
    // The cancelled result keeps the sketch folder and the journal collected so far.
    ResultatCompilation r = m_courant;
    r.etat = ResultatCompilation::Annule;
    r.message = tr("Compilation annulée");
    r.dureeMs = m_chrono.elapsed();
    livre(r);
}

void ServiceCompilation::compiler(const QString &chemin, const OptionsCompilation &options)
{
    // Any running build is cancelled first. Its Annule result is queued, so listeners get it
    // before this build's result.
    annuler();
    m_chrono.start();
    m_courant = ResultatCompilation();
    m_courant.croquis = croquis::dossier(chemin);
    // When the path is not a sketch, the default Echoue state is delivered with the reason.
    if (m_courant.croquis.isEmpty()) {
        m_courant.message
            = tr("« %1 » n'est pas un croquis (dossier avec un .ino, fichier .ino ou platformio.ini)")
                  .arg(QDir::toNativeSeparators(chemin));
        livre(m_courant);
        return;
    }
    m_sortie
        = options.sortie.isEmpty() ? dossierCache(m_courant.croquis) : QDir(options.sortie).absolutePath();
    m_empreinte = empreinte(m_courant.croquis, options, m_outil);
    const QString firmware = m_sortie + QStringLiteral("/firmware.bin");
    QFile tampon(m_sortie + QLatin1Char('/') + kEmpreinte);
    // A cache hit needs three things: no forcing, an existing firmware.bin, and a stamp whose
    // trimmed content equals the new digest. trimmed removes the newline written after the digest.
    if (!options.forcer && QFileInfo::exists(firmware) && tampon.open(QIODevice::ReadOnly)
        && tampon.readAll().trimmed() == m_empreinte) {
        m_courant.etat = ResultatCompilation::Reussi;
        m_courant.depuisCache = true;
        m_courant.firmware = firmware;
        m_courant.message = tr("Firmware à jour");
        m_courant.dureeMs = m_chrono.elapsed();
        livre(m_courant);
        return;
    }
    QDir().mkpath(m_sortie);
    // The stamp is removed before building. A failed or cancelled build then leaves no stamp
    // vouching for the old firmware.
    QFile::remove(tampon.fileName());

    QStringList arguments;
    // noyau 0 passes no --core, leaving the choice to velorin-firmware.
    if (options.noyau != 0)
        arguments << QStringLiteral("--core") << QString::number(options.noyau);
    arguments << m_courant.croquis << QStringLiteral("-o") << m_sortie;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!m_outil.dossierBuild.isEmpty())
        env.insert(QStringLiteral("VELORIN_BUILD_DIR"), m_outil.dossierBuild);
    env.insert(QStringLiteral("VELORIN_PROGRESSION"), QStringLiteral("1"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8")); // the parser reads GCC's English words
    // Removing LANGUAGE stops it from choosing the message language over LC_ALL. Removing
    // GCC_COLORS keeps colour codes out of the journal.
    env.remove(QStringLiteral("LANGUAGE"));
    env.remove(QStringLiteral("GCC_COLORS"));
    // A folder of its own for the builder's and the compiler's temporary files: nothing of a
    // build stopped at any point stays behind.
    m_temporaire = std::make_unique<QTemporaryDir>();
    // If the temporary folder could not be created, the inherited TMPDIR is kept.
    if (m_temporaire->isValid())
        env.insert(QStringLiteral("TMPDIR"), m_temporaire->path());

    m_processus = new QProcess(this);
    m_processus->setProcessEnvironment(env);
    // With merged channels, the journal holds the tools' errors and the builder's output in a
    // single stream.
    m_processus->setProcessChannelMode(QProcess::MergedChannels);
#ifdef Q_OS_UNIX
    // Its own process group, so that cancelling stops the compiler too.
    m_processus->setChildProcessModifier([] { ::setpgid(0, 0); });
#endif
    m_tampon.clear();
    QProcess *p = m_processus;
    connect(p, &QProcess::readyRead, this, &ServiceCompilation::lisSortie);
    // Each handler captures its own process, so fin ignores a late signal from a build that has
    // been replaced.
    connect(p, &QProcess::finished, this, [this, p](int code, QProcess::ExitStatus statut) {
        fin(p, code, statut == QProcess::CrashExit);
    });
    connect(p, &QProcess::errorOccurred, this, [this, p](QProcess::ProcessError e) {
        // Only FailedToStart ends the build here, because QProcess emits no finished signal in
        // that case. Other errors are followed by finished.
        if (e == QProcess::FailedToStart)
            fin(p, -1, true);
    });
    emit progression(5, tr("Préparation du croquis"));
    p->start(m_outil.programme, arguments);
}

void ServiceCompilation::lisSortie()
{
    if (!m_processus)
        return;
    // Only complete lines are handled. A partial last line stays in m_tampon until the next read
    // or until fin.
    m_tampon += m_processus->readAll();
    int nl;
    while ((nl = m_tampon.indexOf('\n')) >= 0) {
        const QString ligne = QString::fromUtf8(m_tampon.left(nl));
        m_tampon.remove(0, nl + 1);
        // "@progression PERCENT STAGE" lines come from velorin-firmware when VELORIN_PROGRESSION is set.
        if (ligne.startsWith(QLatin1String("@progression "))) {
            // 13 is the length of "@progression ". "@progression 40 Édition" gives 40 and
            // "Édition", while a line with no further space gives its number and an empty stage.
            const QString reste = ligne.mid(13);
            const int espace = reste.indexOf(QLatin1Char(' '));
            emit progression(reste.left(espace).toInt(), espace < 0 ? QString() : reste.mid(espace + 1));
            continue;
        }
        m_courant.journal += ligne + QLatin1Char('\n');
    }
}

void ServiceCompilation::fin(QProcess *processus, int code, bool plante)
{
    // A process that is no longer the current one, because it was cancelled or replaced, is
    // ignored.
    if (processus != m_processus)
        return;
    lisSortie();
    // A last line without a newline is added to the journal as it is.
    if (!m_tampon.isEmpty())
        m_courant.journal += QString::fromUtf8(m_tampon);
    m_tampon.clear();
    // This is read before the process is scheduled for deletion. A process that never started gets
    // only the not-found message.
    const bool lance = processus->error() != QProcess::FailedToStart;
    m_processus = nullptr;
    processus->deleteLater();
    m_temporaire.reset();

    ResultatCompilation r = m_courant;
    r.diagnostics = analyseDiagnostics(r.journal);
    r.dureeMs = m_chrono.elapsed();
    const QString firmware = m_sortie + QStringLiteral("/firmware.bin");
    if (!lance) {
        r.message = tr("velorin-firmware introuvable : %1").arg(m_outil.programme);
    } else if (!plante && code == 0 && QFileInfo::exists(firmware)) {
        QSaveFile tampon(m_sortie + QLatin1Char('/') + kEmpreinte);
        if (tampon.open(QIODevice::WriteOnly)) {
            tampon.write(m_empreinte + '\n');
            tampon.commit();
        }
        r.etat = ResultatCompilation::Reussi;
        r.firmware = firmware;
        r.message = resumeDiagnostics(r.diagnostics);
    } else if (premiereErreur(r.diagnostics)) {
        r.message = resumeDiagnostics(r.diagnostics);
    } else {
        // No compiler message: the builder's own last words say why.
        const QStringList lignes = r.journal.trimmed().split(QLatin1Char('\n'));
        r.message
            = lignes.isEmpty() || lignes.last().isEmpty() ? tr("La compilation a échoué") : lignes.last();
    }
    emit progression(100, r.etat == ResultatCompilation::Reussi ? tr("Terminé") : tr("Échec"));
    // termine is emitted directly here because fin already runs from the process's signals inside
    // the event loop.
    emit termine(r);
}

ResultatCompilation ServiceCompilation::compilerEtAttendre(const QString &chemin,
                                                           const OptionsCompilation &options)
{
    ServiceCompilation service;
    ResultatCompilation resultat;
    QEventLoop boucle;
    // The handler is connected before compiler, and termine always comes from the event loop. quit
    // therefore cannot be called before exec begins.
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
    // Every slot starts as Annule with its sketch folder. Sketches never started, or stopped
    // through arret, keep that state.
    QList<ResultatCompilation> resultats(chemins.size());
    for (qsizetype i = 0; i < chemins.size(); ++i) {
        resultats[i].etat = ResultatCompilation::Annule;
        resultats[i].croquis = croquis::dossier(chemins.at(i));
    }
    if (chemins.isEmpty())
        return resultats;
    // For example, 10 sketches with travaux 0 on a machine with 4 ideal threads give 4 services. 2
    // sketches with travaux 8 give 2.
    const int n
        = int(qMin<qsizetype>(travaux > 0 ? travaux : qMax(1, QThread::idealThreadCount()), chemins.size()));
    QEventLoop boucle;
    QTimer veille;
    // arret is polled every 50 ms. When it returns true, the loop quits, possibly with builds
    // still running.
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
        // This is the index of the sketch this service is building, shared between its starter and
        // its termine handler.
        auto indice = std::make_shared<qsizetype>(-1);
        const auto suivant = [&, service, indice] {
            if (prochain >= chemins.size())
                return;
            *indice = prochain++;
            service->compiler(chemins.at(*indice), options);
        };
        connect(service, &ServiceCompilation::termine, &boucle,
                [&, indice, suivant](const ResultatCompilation &r) {
                    // Each result is stored at its own index. The last one to finish quits the
                    // loop, and the others start the next sketch.
                    resultats[*indice] = r;
                    if (++finis == chemins.size())
                        boucle.quit();
                    else
                        suivant();
                });
        suivant();
    }
    boucle.exec();
    // Returning destroys the services before the loop, which stops any that are still building.
    return resultats;
}
