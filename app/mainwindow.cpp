// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow.h"

#include "apropos.h"
#include "cadencesimulation.h"
#include "croquis.h"
#include "diagautostart.h"
#include "esp32backend.h"
#include "disposition.h"
#include "enregistreursignaux.h"
#include "espdiag.h"
#include "fenetrecartemicro.h"
#include "fenetreoscillos.h"
#include "fenetrepiste.h"
#include "fenetreterminal.h"
#include "imageparcours.h"
#include "moteurcnx.h"
#include "guide.h"
#include "parametres.h"
#include "parcourscourse.h"
#include "saisiedecimale.h"
#include "suivicourse.h"
#include "ui_mainwindow.h"
#include "version.h"
#include "zorvel.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QProgressDialog>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui::MainWindow)
{
    ui->setupUi(this);
    // Decimal numbers with "," or "." in every window.
    QCoreApplication::instance()->installEventFilter(new SaisieDecimale(this));
    setWindowTitle(tr("Simulateur de carte ESP32 v%1").arg(QLatin1String(versionVelorin)));
    m_cadence = std::make_unique<CadenceSimulation>(&m_modele);
    prepareSimulation();
    connect(ui->action_Organiser, &QAction::triggered, this, &MainWindow::organiser);

    fenetreCarte = new FenetreCarteMicro(&m_modele);
    sousFenetreCarte = ajouteSousFenetre(fenetreCarte, ":/images/icone_lcd.png", ui->action_Microcontroleur);
    connect(ui->action_Ouvrir_un_programme, &QAction::triggered, fenetreCarte,
            &FenetreCarteMicro::on_pushButtonOuvrir_clicked);
    connect(ui->action_Recharger_le_programme, &QAction::triggered, fenetreCarte,
            &FenetreCarteMicro::on_pushButtonRefresh_clicked);
    connect(fenetreCarte, &FenetreCarteMicro::refreshEnabled, ui->action_Recharger_le_programme,
            &QAction::setEnabled);
    fenetreCarte->rechargerFirmwareIni();

    fenetreOscillos = new FenetreOscillos(&m_modele);
    sousFenetreOscillos = ajouteSousFenetre(fenetreOscillos, ":/images/icone_oscillo.png", ui->action_Oscilloscopes);
    // Opened or closed by the user: no longer left to the room the arrangement has.
    connect(ui->action_Oscilloscopes, &QAction::triggered, this, [this] { oscillosSelonPlace = false; });
    connect(fenetreOscillos, &FenetreOscillos::estCache, this, [this] { oscillosSelonPlace = false; });

    fenetreZorvel = new Zorvel(&m_modele);
    sousFenetreZorvel = ajouteSousFenetre(fenetreZorvel, ":/images/icone_zorvel.png", ui->action_Zorvelle);
    fenetreZorvel->rechargerZorvelleIni();

    fenetrePiste = new FenetrePiste(&m_modele);
    sousFenetrePiste = ajouteSousFenetre(fenetrePiste, ":/images/icone_piste.png", ui->action_Piste);
    fenetrePiste->rechargeIni();

    fenetreTerminal = new FenetreTerminal(&m_modele);
    sousFenetreTerminal = ajouteSousFenetre(fenetreTerminal, ":/images/icone_terminal.png", ui->action_Terminal);

    prepareSuivi();

    apropos = new Apropos;
    connect(ui->action_propos, &QAction::triggered, this, &MainWindow::action_apropos);
    connect(ui->action_Guide, &QAction::triggered, this, [this] {
        if (!guide)
            guide = new Guide(this);
        guide->show();
        guide->raise();
    });

    {
        const QSignalBlocker bloqueur(ui->action_Dialogue_systeme);
        ui->action_Dialogue_systeme->setChecked(dialogueSysteme());
    }
    sousFenetreZorvel->hide();
    sousFenetrePiste->hide();
    prepareCroquis();
    for (QMdiSubWindow *s : sousFenetres())
        s->installEventFilter(this);
    connect(ui->action_Disposition_par_defaut, &QAction::triggered, this, &MainWindow::dispositionParDefaut);
    connect(ui->action_Nouveau_depart, &QAction::triggered, this, &MainWindow::nouveauDepart);
    connect(ui->action_Tirer_le_jack, &QAction::triggered, this, &MainWindow::tirerJack);
    connect(fenetrePiste, &FenetrePiste::nouveauDepart, this, &MainWindow::redemarreCourse);
    connect(fenetrePiste, &FenetrePiste::tirerJack, this, &MainWindow::tirerJack);
}

void MainWindow::prepareSimulation()
{
    if (!m_cadence->active()) {
        ui->menuSimulation->menuAction()->setVisible(false);
        ui->statusBar->hide();
        return;
    }
    const std::pair<QAction *, double> choix[] = {
        {ui->action_Vitesse_x0_1, 0.1}, {ui->action_Vitesse_x0_25, 0.25}, {ui->action_Vitesse_x0_5, 0.5},
        {ui->action_Vitesse_x1, 1.0},   {ui->action_Vitesse_x2, 2.0},     {ui->action_Vitesse_x5, 5.0},
        {ui->action_Vitesse_x10, 10.0}, {ui->action_Vitesse_Maximum, CadenceSimulation::maximum},
    };
    vitesses = new QActionGroup(this);
    vitesses->setExclusive(true);
    const QString memorisee = lireValeur(QStringLiteral("Simulation/vitesse"));
    QAction *cochee = ui->action_Vitesse_x1;
    for (const auto &[action, facteur] : choix) {
        vitesses->addAction(action);
        action->setData(facteur);
        if (action->text() == memorisee)
            cochee = action;
    }
    cochee->setChecked(true);
    m_cadence->setVitesse(cochee->data().toDouble());
    connect(vitesses, &QActionGroup::triggered, this, [this](QAction *action) {
        m_cadence->setVitesse(action->data().toDouble());
        sauverValeur(QStringLiteral("Simulation/vitesse"), action->text());
    });
    connect(ui->action_Pause, &QAction::toggled, m_cadence.get(), &CadenceSimulation::setPause);
    connect(ui->action_Deboguer, &QAction::triggered, this, &MainWindow::deboguerFirmware);
    ui->action_Deboguer->setVisible(m_cadence->active());
    etatSimulation = new QLabel(this);
    etatSimulation->setObjectName(QStringLiteral("etatSimulation"));
    etatSimulation->setToolTip(tr("Temps simulé depuis la mise sous tension et vitesse atteinte"));
    ui->statusBar->addPermanentWidget(etatSimulation);
    connect(m_cadence.get(), &CadenceSimulation::etatChange, this, &MainWindow::majEtatSimulation);
    majEtatSimulation();
}

void MainWindow::majEtatSimulation()
{
    const CadenceSimulation &c = *m_cadence;
    if (c.vitesseAtteinte() > 0.0 || c.enPause()) {
        etatSimulation->setText(c.texteEtat());
        return;
    }
    // Nothing measured yet: the chosen speed.
    const QAction *choisie = vitesses->checkedAction();
    etatSimulation->setText(QStringLiteral("t = %1 s   %2")
                                .arg(double(c.maintenantNs()) / 1e9, 0, 'f', 3)
                                .arg(choisie ? choisie->text() : QString()));
}

qint64 MainWindow::instantNs() const
{
    if (const BoucleSimulation *boucle = m_cadence->boucleSimulation())
        return boucle->maintenantNs();
    return m_modele.chrono->isValid() ? m_modele.chrono->nsecsElapsed() : 0;
}

void MainWindow::prepareSuivi()
{
    m_suivi = std::make_unique<SuiviCourse>(&m_modele);
    if (BoucleSimulation *boucle = m_cadence->boucleSimulation())
        m_suivi->suis(boucle);
    else
        connect(m_modele.timerPwm, &QTimer::timeout, m_suivi.get(), [this] { m_suivi->echantillonne(instantNs()); });
    // A new run when the robot is placed or the jack inserted.
    connect(fenetrePiste, &FenetrePiste::zorvelPlace, this, [this] {
        m_suivi->reinitialise();
        parcours = {};
        majPanneauCourse();
    });
    connect(m_suivi.get(), &SuiviCourse::echantillonPris, this, [this, jackAvant = m_modele.jack.actionne]() mutable {
        if (m_modele.jack.actionne && !jackAvant) {
            m_suivi->reinitialise();
            parcours = {};
        }
        jackAvant = m_modele.jack.actionne;
        ajouteAuParcours();
    });
    // The panel follows at the display's pace, not at every step.
    auto *rafraichit = new QTimer(this);
    connect(rafraichit, &QTimer::timeout, this, &MainWindow::majPanneauCourse);
    rafraichit->start(100);
    majPanneauCourse();

    choixFichierVcd = [this](const QString &depart) {
        return QFileDialog::getSaveFileName(this, tr("Enregistrer les signaux"), depart,
                                            tr("Signaux VCD (*.vcd)"));
    };
    avertissement = [this](const QString &texte) {
        QMessageBox boite(QMessageBox::Warning, QStringLiteral("Velorin"), texte, QMessageBox::Ok, this);
        boite.setTextFormat(Qt::PlainText);
        boite.exec();
    };
    connect(ui->action_Enregistrer_signaux, &QAction::toggled, this, &MainWindow::enregistreSignaux);
    choixFichierParcours = [this](const QString &depart) {
        return QFileDialog::getSaveFileName(this, tr("Exporter le parcours"), depart, tr("Images PNG (*.png)"));
    };
    connect(ui->action_Exporter_parcours, &QAction::triggered, this, &MainWindow::exporteParcours);
}

void MainWindow::ajouteAuParcours()
{
    ::ajouteAuParcours(parcours, *m_suivi, m_modele);
}

void MainWindow::exporteParcours()
{
    if (parcours.points.size() < 2) {
        avertissement(tr("Aucune course à exporter : placez le robot sur la piste et lancez-le."));
        return;
    }
    QString depart = lireValeur(QStringLiteral("Parcours/dernier"));
    if (depart.isEmpty())
        depart = QDir::home().filePath(QStringLiteral("parcours.png"));
    const QString fichier = nomAvecExtension(choixFichierParcours(depart), QStringLiteral("png"));
    if (fichier.isEmpty())
        return;
    QString erreur;
    if (!ImageParcours::ecrisParcours(m_modele.piste, parcours, fichier, &erreur)) {
        avertissement(erreur);
        return;
    }
    sauverValeur(QStringLiteral("Parcours/dernier"), fichier);
    statusBar()->showMessage(tr("Parcours exporté dans « %1 »").arg(QDir::toNativeSeparators(fichier)), 8000);
}

void MainWindow::majPanneauCourse()
{
    if (m_suivi->echantillons() == echantillonsAffiches)
        return;
    echantillonsAffiches = m_suivi->echantillons();
    const RunScore score = m_suivi->score();
    ChiffresCourse c;
    c.tempsS = m_suivi->tempsCourseS();
    c.distanceMm = score.distanceMm;
    c.ecartMm = m_suivi->echantillons() > 0 ? m_suivi->ecartCourantMm() : -1.0;
    c.ecartMaxMm = score.samples > 0 ? score.maxDeviationMm : -1.0;
    c.reperes = score.markersCrossed;
    c.arriveeS = m_suivi->tempsArriveeS();
    fenetrePiste->afficheCourse(c);
}

void MainWindow::nouveauDepart()
{
    fenetrePiste->placeAuDepart();
    redemarreCourse();
}

void MainWindow::redemarreCourse()
{
    if (!m_modele.jack.actionne)
        fenetreZorvel->jackToggle();
    if (m_modele.alimente)
        m_modele.resetEsp32();
    else if (ui->action_Recharger_le_programme->isEnabled()) // a firmware is loaded
        fenetreCarte->sousTension(true);
    m_suivi->reinitialise();
    echantillonsAffiches = -1;
    majPanneauCourse();
    sousFenetrePiste->show();
}

void MainWindow::tirerJack()
{
    if (m_modele.jack.actionne)
        fenetreZorvel->jackToggle();
}

void MainWindow::enregistreSignaux(bool oui)
{
    const auto decoche = [this] {
        const QSignalBlocker bloque(ui->action_Enregistrer_signaux);
        ui->action_Enregistrer_signaux->setChecked(false);
    };
    if (!oui) {
        if (!enregistreur)
            return;
        QString erreur;
        const QString fichier = enregistreur->fichier();
        const bool ok = enregistreur->ferme(&erreur);
        enregistreur.reset();
        if (ok)
            statusBar()->showMessage(tr("Signaux enregistrés dans « %1 »").arg(QDir::toNativeSeparators(fichier)), 8000);
        else
            avertissement(erreur);
        return;
    }
    QString depart = lireValeur(QStringLiteral("Signaux/dernier"));
    if (depart.isEmpty())
        depart = QDir::home().filePath(QStringLiteral("signaux.vcd"));
    const QString fichier = nomAvecExtension(choixFichierVcd(depart), QStringLiteral("vcd"));
    if (fichier.isEmpty()) {
        decoche();
        return;
    }
    enregistreur = std::make_unique<EnregistreurSignaux>(&m_modele, [this] { return instantNs(); });
    QString erreur;
    if (!enregistreur->ouvre(fichier, &erreur)) {
        enregistreur.reset();
        decoche();
        avertissement(erreur);
        return;
    }
    sauverValeur(QStringLiteral("Signaux/dernier"), fichier);
    if (BoucleSimulation *boucle = m_cadence->boucleSimulation())
        enregistreur->suis(boucle);
    else
        connect(m_modele.timerPwm, &QTimer::timeout, enregistreur.get(),
                [this] { enregistreur->echantillonne(instantNs()); });
    connect(fenetreTerminal, &FenetreTerminal::octetsEnvoyes, enregistreur.get(), &EnregistreurSignaux::octetsRecus);
    statusBar()->showMessage(tr("Enregistrement des signaux dans « %1 »").arg(QDir::toNativeSeparators(fichier)));
}

void MainWindow::ouvrirFichier(const QString &chemin, bool allume)
{
    const QString suffixe = QFileInfo(chemin).suffix().toLower();
    QMdiSubWindow *sousFenetre = sousFenetreCarte;
    if (suffixe == QLatin1String("pis")) {
        fenetrePiste->ouvrir(chemin);
        sousFenetre = sousFenetrePiste;
    } else if (suffixe == QLatin1String("zvl")) {
        fenetreZorvel->ouvrir(chemin);
        sousFenetre = sousFenetreZorvel;
    } else if (croquis::estCroquis(chemin)) {
        ouvrirCroquis(chemin);
    } else {
        fenetreCarte->chargerFirmware(chemin);
        if (allume && m_modele.firmware == chemin)
            fenetreCarte->sousTension(true);
    }
    sousFenetre->show();
    sousFenetre->setFocus();
}

MainWindow::~MainWindow()
{
    delete ui;
    delete apropos;
}

QMdiSubWindow *MainWindow::ajouteSousFenetre(QWidget *fenetre, const char *icone, QAction *action)
{
    auto *sousFenetre = new QMdiSubWindow;
    // Opaque: a change inside repaints the window alone, not the sub-window's frame and title
    // under it (whose title is laid out again at every paint).
    fenetre->setAutoFillBackground(true);
    sousFenetre->setWidget(fenetre);
    sousFenetre->setWindowIcon(QIcon(QString::fromLatin1(icone)));
    ui->mdiArea->addSubWindow(sousFenetre, Qt::SubWindow);
    connect(action, &QAction::triggered, sousFenetre, [sousFenetre] {
        sousFenetre->show();
        sousFenetre->setFocus();
    });
    return sousFenetre;
}

void MainWindow::organiser()
{
    sousFenetreCarte->showNormal();
    sousFenetreCarte->move(0, 0);
    const int wb = sousFenetreCarte->frameGeometry().width();
    const int hb = sousFenetreCarte->frameGeometry().height();
    const QScrollBar *horizontale = ui->mdiArea->horizontalScrollBar();
    const QScrollBar *verticale = ui->mdiArea->verticalScrollBar();
    const int hs = horizontale && horizontale->isVisible() ? horizontale->height() : 0;
    const int ws = verticale && verticale->isVisible() ? verticale->width() : 0;
    const int hm = ui->menuBar->frameGeometry().height()
        + (ui->statusBar->isHidden() ? 0 : ui->statusBar->sizeHint().height());
    int w;
    int h = hb;
    if (sousFenetreOscillos->isVisible()) {
        sousFenetreOscillos->showNormal();
        // Never below what its charts and dials need, or the dials are drawn over the charts.
        const QSize oscillos = QSize(wb, hb).expandedTo(sousFenetreOscillos->minimumSizeHint());
        sousFenetreOscillos->resize(oscillos);
        sousFenetreOscillos->move(wb - 1, 0);
        w = wb + oscillos.width() + 1 + ws;
        h = oscillos.height();
    } else {
        w = wb + 2 + ws;
    }
    resize(w, h + hm + hs + 8);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!premierAffichage)
        return;
    premierAffichage = false;
    if (!restaureDisposition())
        dispositionParDefaut();
}

void MainWindow::dispositionParDefaut()
{
    if (modeSimple)
        on_action_Mode_complet_triggered();
    for (QMdiSubWindow *s : sousFenetres())
        s->show();
    dispositionAuto = true;
    oscillosSelonPlace = true;
    if (isMaximized())
        tuile(ui->mdiArea->viewport()->size());
    else
        showMaximized(); // the window manager fits the frame to the free area; resizeEvent tiles
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    if (dispositionAuto && !modeSimple && !premierAffichage)
        organiserComplet(event->size());
}

bool MainWindow::eventFilter(QObject *objet, QEvent *event)
{
    // A sub-window moved or resized by the user ends the automatic arrangement.
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && !enPlacement && isVisible()) {
        const auto *s = static_cast<QMdiSubWindow *>(objet);
        if (s->isVisible() && !s->isMaximized() && !s->isMinimized() && dispositionAuto) {
            dispositionAuto = false;
            barresDefilement(true);
        }
    }
    return QMainWindow::eventFilter(objet, event);
}

QList<QMdiSubWindow *> MainWindow::sousFenetres() const
{
    return { sousFenetreCarte, sousFenetreOscillos, sousFenetreTerminal, sousFenetreZorvel,
             sousFenetrePiste };
}

void MainWindow::organiserComplet(const QSize &taille)
{
    const bool autoAvant = dispositionAuto;
    if (size() != taille)
        resize(taille);
    dispositionAuto = autoAvant;
    barresDefilement(false);
    // The MDI area's size once laid out for this size.
    if (layout())
        layout()->activate();
    tuile(ui->mdiArea->viewport()->size());
}

void MainWindow::barresDefilement(bool oui)
{
    const Qt::ScrollBarPolicy politique = oui ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    ui->mdiArea->setHorizontalScrollBarPolicy(politique);
    ui->mdiArea->setVerticalScrollBarPolicy(politique);
}

void MainWindow::tuile(const QSize &zone)
{
    const QScopedValueRollback<bool> place(enPlacement, true);
    // Tiled, nothing lies outside the area: no scroll bar takes room from the windows (a window
    // below the minimum its content asks for would otherwise bring them).
    barresDefilement(false);
    for (QMdiSubWindow *s : sousFenetres()) {
        if (s->isMaximized() || s->isMinimized())
            s->showNormal();
    }
    Disposition::Besoins b;
    b.carte = sousFenetreCarte->sizeHint().expandedTo(sousFenetreCarte->minimumSizeHint());
    b.oscillos = sousFenetreOscillos->minimumSizeHint();
    b.terminal = sousFenetreTerminal->minimumSizeHint();
    b.zorvel = sousFenetreZorvel->minimumSizeHint();
    b.piste = sousFenetrePiste->sizeHint().expandedTo(sousFenetrePiste->minimumSizeHint());
    const Disposition::Places p = Disposition::tuile(zone, b);
    sousFenetreCarte->setGeometry(p.carte);
    sousFenetreOscillos->setGeometry(p.oscillos);
    if (oscillosSelonPlace)
        sousFenetreOscillos->setVisible(p.oscillosTuiles);
    sousFenetreTerminal->setGeometry(p.terminal);
    sousFenetreZorvel->setGeometry(p.zorvel);
    sousFenetrePiste->setGeometry(p.piste);
}

void MainWindow::sauveDisposition()
{
    sauverValeur(QStringLiteral("Fenetres/principale"), QString::fromLatin1(saveGeometry().toBase64()));
    sauverValeur(QStringLiteral("Fenetres/mode"),
                 modeSimple ? QStringLiteral("simple") : QStringLiteral("complet"));
    sauverValeur(QStringLiteral("Fenetres/auto"),
                 dispositionAuto ? QStringLiteral("1") : QStringLiteral("0"));
    for (QMdiSubWindow *s : sousFenetres()) {
        const QString cle = QStringLiteral("Fenetres/") + s->widget()->objectName();
        sauverValeur(cle, Disposition::texte(s->geometry()));
        sauverValeur(cle + QStringLiteral("Visible"),
                     s->isVisible() ? QStringLiteral("1") : QStringLiteral("0"));
    }
}

bool MainWindow::restaureDisposition()
{
    const QByteArray geometrie
        = QByteArray::fromBase64(lireValeur(QStringLiteral("Fenetres/principale")).toLatin1());
    if (geometrie.isEmpty() || !restoreGeometry(geometrie))
        return false;
    // restoreGeometry brings a frame back onto the screen, not a frame larger than the screen.
    if (!isMaximized() && !isFullScreen() && screen()) {
        const QRect cadre = frameGeometry();
        const QRect r = Disposition::ramene(cadre, screen()->availableGeometry());
        if (r != cadre) {
            resize(r.size() - (cadre.size() - size()));
            move(r.topLeft());
        }
    }
    if (lireValeur(QStringLiteral("Fenetres/mode")) == QLatin1String("simple")) {
        dispositionAuto = false;
        on_action_Mode_simple_triggered();
        return true;
    }
    dispositionAuto = lireValeur(QStringLiteral("Fenetres/auto")) != QLatin1String("0");
    if (dispositionAuto) {
        for (QMdiSubWindow *s : sousFenetres())
            s->show();
        organiserComplet(size());
        return true;
    }
    const QScopedValueRollback<bool> place(enPlacement, true);
    barresDefilement(true);
    // The MDI area at the restored size, without the scroll bars the windows still outside bring.
    if (layout())
        layout()->activate();
    const QRect zone(QPoint(0, 0), ui->mdiArea->contentsRect().size());
    for (QMdiSubWindow *s : sousFenetres()) {
        const QString cle = QStringLiteral("Fenetres/") + s->widget()->objectName();
        const QRect r = Disposition::rectangle(lireValeur(cle));
        if (r.isValid())
            s->setGeometry(Disposition::ramene(r, zone));
        s->setVisible(lireValeur(cle + QStringLiteral("Visible")) != QLatin1String("0"));
    }
    return true;
}

void MainWindow::on_action_Mode_simple_triggered()
{
    modeSimple = true;
    ui->action_Mode_simple->setVisible(false);
    ui->action_Mode_complet->setVisible(true);
    for (QMdiSubWindow *s : {sousFenetreZorvel, sousFenetrePiste, sousFenetreOscillos, sousFenetreTerminal})
        s->hide();
    for (QAction *a : {ui->action_Terminal, ui->action_Zorvelle, ui->action_Piste}) {
        a->setEnabled(false);
        a->setVisible(false);
    }
    ui->action_Organiser->setVisible(true);
    ui->action_Organiser->setEnabled(true);
    ui->action_Cascader->setVisible(false);
    show();
    resize(sousFenetreCarte->frameGeometry().width(),
           sousFenetreCarte->frameGeometry().height() + ui->menuBar->frameGeometry().height()
               + (ui->statusBar->isHidden() ? 0 : ui->statusBar->sizeHint().height()));
    organiser();
    sousFenetreCarte->showMaximized();
    connexionsModeSimple = {
        connect(ui->action_Microcontroleur, &QAction::triggered, this, &MainWindow::organiser),
        connect(ui->action_Oscilloscopes, &QAction::triggered, this, &MainWindow::organiser),
        connect(fenetreCarte, &FenetreCarteMicro::estCache, this, &MainWindow::organiser),
        connect(fenetreOscillos, &FenetreOscillos::estCache, this, &MainWindow::organiser),
    };
}

void MainWindow::on_action_Mode_complet_triggered()
{
    modeSimple = false;
    ui->action_Mode_simple->setVisible(true);
    ui->action_Mode_complet->setVisible(false);
    for (QMdiSubWindow *s :
         {sousFenetreCarte, sousFenetreZorvel, sousFenetrePiste, sousFenetreOscillos, sousFenetreTerminal})
        s->show();
    for (QAction *a : {ui->action_Terminal, ui->action_Zorvelle, ui->action_Piste}) {
        a->setEnabled(true);
        a->setVisible(true);
    }
    ui->action_Organiser->setVisible(false);
    ui->action_Organiser->setEnabled(false);
    ui->action_Cascader->setVisible(true);
    show();
    dispositionParDefaut();
    for (const QMetaObject::Connection &c : std::as_const(connexionsModeSimple))
        disconnect(c);
    connexionsModeSimple.clear();
}

void MainWindow::touches(QKeyEvent *event, bool appui)
{
    const QString texte = event->text();
    const int n = qMin<int>(texte.size(), event->count());
    for (int i = 0; i < n; ++i) {
        switch (texte.at(i).unicode()) {
        case '0':
        case '1':
        case '2': {
            const int bp = texte.at(i).unicode() - '0';
            if (appui)
                fenetreCarte->enfonceBP(bp);
            else
                fenetreCarte->libereBP(bp);
            break;
        }
        case 'r':
        case 'R':
            if (appui)
                fenetreCarte->enfonceReset();
            else
                fenetreCarte->libereReset();
            break;
        case '+':
            if (appui)
                fenetreCarte->potPlus();
            break;
        case '-':
            if (appui)
                fenetreCarte->potMoins();
            break;
        case 'j':
        case 'J':
            if (appui)
                fenetreZorvel->jackToggle();
            break;
        case 'f':
        case 'F':
            if (appui)
                fenetreZorvel->appuiFdc();
            else
                fenetreZorvel->relacheFdc();
            break;
        default:
            break;
        }
    }
}

void MainWindow::keyPressEvent(QKeyEvent *event)
{
    touches(event, true);
}

void MainWindow::keyReleaseEvent(QKeyEvent *event)
{
    touches(event, false);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (fermeture) {
        EspDiag::mark(QStringLiteral("close pass2 : accept + quit"));
        event->accept();
        QCoreApplication::quit();
        return;
    }
    event->ignore();
    fermeture = true;
    sauveDisposition();
    qDebug() << "Fermeture : arret de l'ESP32...";
    EspDiag::mark(QStringLiteral("close pass1 : ignore + popup"));

    auto *attente = new QProgressDialog(tr("Fermeture en cours..."), QString(), 0, 0, this);
    attente->setWindowTitle(QStringLiteral("Velorin"));
    attente->setCancelButton(nullptr);
    attente->setWindowModality(Qt::ApplicationModal);
    attente->setMinimumDuration(0);
    attente->setAttribute(Qt::WA_DeleteOnClose);
    attente->show();

    QTimer::singleShot(200, this, [this] {
        EspDiag::mark(QStringLiteral("close timer : appelle shutdownEsp32"));
        m_modele.shutdownEsp32();
        EspDiag::mark(QStringLiteral("close timer : shutdownEsp32 rendu, close()"));
        close();
    });
}

void MainWindow::diagAutostart(const QString &firmware, const QString &zorvelle)
{
    DiagAutostart::Operations op = DiagAutostart::operations(m_modele, this);
    // Through the board panel, so that it shows what runs.
    op.chargeFirmware = [this](const QString &chemin) {
        if (!m_modele.setFirmware(chemin))
            return false;
        fenetreCarte->montreFirmware(chemin);
        return true;
    };
    op.allume = [this] { fenetreCarte->sousTension(true); };
    op.eteint = [this] { fenetreCarte->sousTension(false); };
    if (BoucleSimulation *boucle = m_cadence->boucleSimulation()) {
        // Simulated milliseconds, as the model's own delays.
        op.planifie = [boucle](int delaiMs, std::function<void()> action) {
            boucle->planifie(boucle->maintenantNs() + qint64(delaiMs) * BoucleSimulation::nsParMs, std::move(action));
        };
    }
    DiagAutostart::lancer(this, op, firmware, zorvelle);
}

// The emulator starts once per process: the debugger is chosen before the first power-on.
void MainWindow::deboguerFirmware()
{
    const QString titre = tr("Déboguer le firmware");
    if (!m_modele.backend)
        return;
    if (m_modele.demarre) {
        QMessageBox::information(this, titre,
                                 tr("La carte a déjà été mise sous tension. Le débogueur se branche avant la "
                                    "première mise sous tension : relancez Velorin, puis choisissez ce menu "
                                    "avant d'allumer la carte."));
        return;
    }
    bool ok = false;
    const int port = QInputDialog::getInt(this, titre, tr("Port du débogueur (sur cette machine seulement) :"), 3333,
                                          1024, 65535, 1, &ok);
    if (!ok)
        return;
    m_modele.backend->setDebugPort(port);
    QMessageBox::information(
        this, titre,
        tr("À la mise sous tension, le firmware attendra le débogueur, arrêté, sur localhost:%1. Le temps de la "
           "carte s'arrête avec lui.\n\nCompilez le sketch avec velorin-firmware --debug, puis :\n"
           "gdb build/firmware.elf -ex \"target remote localhost:%1\"")
            .arg(port));
}

void MainWindow::action_apropos()
{
    apropos->show();
}

void MainWindow::on_action_Dialogue_systeme_toggled(bool checked)
{
    sauverDialogueSysteme(checked);
}
