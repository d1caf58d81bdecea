// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's sketch side: menu entries, the "Compilation" panel, drops.
#include "mainwindow.h"

#include "boitecompilation.h"
#include "croquis.h"
#include "esp32backend.h"
#include "editeur.h"
#include "fenetrecartemicro.h"
#include "panneaucompilation.h"
#include "parametres.h"
#include "ui_mainwindow.h"

#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QStatusBar>

namespace {

const QString kDernierCroquis = QStringLiteral("Croquis/dernier");
const QString kRecompilationAuto = QStringLiteral("Croquis/recompilationAuto");

} // namespace

void MainWindow::prepareCroquis()
{
    m_croquis = std::make_unique<SuiviCroquis>();
    // The student's own sketch on the student's own machine: where the box cannot be made, it is
    // built unconfined (said once).
    m_croquis->options.sansIsolation = true;
    setAcceptDrops(true);

    m_panneauCompilation = new PanneauCompilation;
    dockCompilation = new QDockWidget(tr("Compilation"), this);
    dockCompilation->setObjectName(QStringLiteral("dockCompilation"));
    dockCompilation->setWidget(m_panneauCompilation);
    dockCompilation->setAllowedAreas(Qt::BottomDockWidgetArea | Qt::TopDockWidgetArea);
    addDockWidget(Qt::BottomDockWidgetArea, dockCompilation);
    dockCompilation->hide();
    connect(
        m_panneauCompilation, &PanneauCompilation::ouvrirSource, this,
        [](const QString &fichier, int ligne, int colonne) { ouvreDansEditeur(fichier, ligne, colonne); });

    auto *ouvrir = new QAction(QIcon(QStringLiteral(":/images/standardbutton-open-16.png")),
                               tr("Ouvrir un &croquis..."), this);
    ouvrir->setObjectName(QStringLiteral("action_Ouvrir_un_croquis"));
    ouvrir->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    ouvrir->setStatusTip(
        tr("Compile un croquis Arduino (.ino ou projet PlatformIO) et l'exécute sur la carte"));
    auto *recompiler = new QAction(tr("Recompiler et &recharger"), this);
    recompiler->setObjectName(QStringLiteral("action_Recompiler"));
    recompiler->setShortcut(QKeySequence(Qt::Key_F5));
    recompiler->setEnabled(false);
    auto *automatique = new QAction(tr("Recompiler à l'&enregistrement"), this);
    automatique->setObjectName(QStringLiteral("action_Recompiler_enregistrement"));
    automatique->setCheckable(true);
    automatique->setChecked(lireValeur(kRecompilationAuto) != QLatin1String("false"));
    m_croquis->setRecompilationAuto(automatique->isChecked());
    auto *panneau = dockCompilation->toggleViewAction();
    panneau->setText(tr("Panneau « Compilation »"));
    ui->menu_Quitter->insertActions(ui->action_Dialogue_systeme,
                                    { ouvrir, recompiler, automatique, panneau });
    ui->menu_Quitter->insertSeparator(ui->action_Dialogue_systeme);

    choixCroquis = [this] {
        QString depart = lireValeur(kDernierCroquis);
        if (depart.isEmpty())
            depart = QDir::homePath();
        return QFileDialog::getOpenFileName(this, tr("Ouvrir un croquis"), depart,
                                            tr("Croquis Arduino (*.ino platformio.ini)"));
    };
    connect(ouvrir, &QAction::triggered, this, [this] {
        const QString chemin = choixCroquis();
        if (!chemin.isEmpty())
            ouvrirCroquis(chemin);
    });
    connect(recompiler, &QAction::triggered, m_croquis.get(), &SuiviCroquis::recompiler);
    connect(fenetreCarte, &FenetreCarteMicro::recompilerCroquis, m_croquis.get(), &SuiviCroquis::recompiler);
    connect(fenetreCarte, &FenetreCarteMicro::croquisChoisi, this, &MainWindow::ouvrirCroquis);
    connect(automatique, &QAction::toggled, this, [this](bool oui) {
        m_croquis->setRecompilationAuto(oui);
        sauverValeur(kRecompilationAuto, oui ? QStringLiteral("true") : QStringLiteral("false"));
    });
    connect(m_croquis.get(), &SuiviCroquis::progression, fenetreCarte, &FenetreCarteMicro::montreCompilation);
    connect(m_croquis.get(), &SuiviCroquis::compilationTerminee, this, &MainWindow::croquisCompile);
    connect(m_croquis.get(), &SuiviCroquis::firmwarePret, this, &MainWindow::croquisPret);
    connect(m_croquis.get(), &SuiviCroquis::compilationTerminee, recompiler,
            [this, recompiler] { recompiler->setEnabled(!m_croquis->dossier().isEmpty()); });

    // The last sketch comes back when it was the last thing loaded.
    const QString dernier = croquis::dossier(lireValeur(kDernierCroquis));
    if (!dernier.isEmpty()
        && QFileInfo(dernierFirmware())
            == QFileInfo(ServiceCompilation::dossierCache(dernier) + QStringLiteral("/firmware.bin"))) {
        allumerApresCompilation = false;
        m_croquis->ouvrir(dernier);
    }
}

void MainWindow::ouvrirCroquis(const QString &chemin)
{
    allumerApresCompilation = true;
    m_panneauCompilation->debut(croquis::dossier(chemin));
    statusBar()->showMessage(tr("Compilation de « %1 »...").arg(QDir::toNativeSeparators(chemin)));
    m_croquis->ouvrir(chemin);
    sousFenetreCarte->show();
}

void MainWindow::croquisCompile(const ResultatCompilation &r, SuiviCroquis::Raison raison)
{
    fenetreCarte->montreCompilation(-1, QString());
    // The first build made without the box says so, once.
    static bool sansIsolationDit = false;
    ResultatCompilation montre = r;
    if (!r.isole && !r.depuisCache && r.etat != ResultatCompilation::Annule && !BoiteCompilation::disponible()
        && !sansIsolationDit) {
        sansIsolationDit = true;
        montre.message = tr("compilé sans isolation (%1) ; %2").arg(BoiteCompilation::raisonIndisponible(), r.message);
    }
    m_panneauCompilation->affiche(montre);
    if ((!r.diagnostics.isEmpty() || r.etat != ResultatCompilation::Reussi)
        && !dockCompilation->isVisible()) {
        // Shown for these messages: low enough to keep the windows above in sight.
        dockCompilation->show();
        resizeDocks({ dockCompilation }, { 170 }, Qt::Vertical);
    }
    const QString nom = r.croquis.isEmpty() ? QString() : QDir(r.croquis).dirName();
    if (r.etat == ResultatCompilation::Reussi) {
        if (!(r.depuisCache && raison == SuiviCroquis::Enregistrement))
            statusBar()->showMessage(tr("%1 : %2").arg(nom, r.message), 5000);
        return;
    }
    allumerApresCompilation = false;
    statusBar()->showMessage(
        tr("%1 : échec de la compilation (%2) ; la carte garde son firmware").arg(nom, r.message));
}

void MainWindow::croquisPret(const QString &firmware, SuiviCroquis::Raison raison)
{
    Q_UNUSED(raison);
    const QString dossier = m_croquis->dossier();
    if (!fenetreCarte->chargerCroquis(firmware, dossier))
        return;
    sauverValeur(kDernierCroquis, dossier);
    // Once: a student's sketch runs here behind the system call filter alone.
    if (!isolementSignale && m_modele.backend->boiteChargee() == Esp32Backend::Boite::Non) {
        isolementSignale = true;
        statusBar()->showMessage(tr("Cette machine refuse les espaces de noms utilisateur : le croquis tourne "
                                    "sans son bac à sable, derrière le seul filtre d'appels système"),
                                 15000);
    }
    if (allumerApresCompilation)
        fenetreCarte->sousTension(true);
    allumerApresCompilation = false;
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (!event->mimeData()->hasUrls())
        return;
    for (const QUrl &url : event->mimeData()->urls()) {
        if (!url.isLocalFile())
            return;
    }
    event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent *event)
{
    for (const QUrl &url : event->mimeData()->urls())
        ouvrirFichier(url.toLocalFile());
    event->acceptProposedAction();
}
