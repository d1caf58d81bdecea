#include "mainwindow.h"

#include "apropos.h"
#include "fenetrecartemicro.h"
#include "espdiag.h"
#include "parametres.h"
#include "ui_mainwindow.h"

#include <QCloseEvent>
#include <QMdiSubWindow>
#include <QDebug>
#include <QProgressDialog>
#include <QSignalBlocker>
#include <QTimer>

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui::MainWindow)
{
    ui->setupUi(this);
    setWindowTitle(tr("Simulateur de carte ESP32 v%1").arg(QStringLiteral("2.20")));

    auto *carte = new FenetreCarteMicro(&m_modele);
    fenetreCarte = carte;
    sousFenetreCarte = ui->mdiArea->addSubWindow(carte);
    sousFenetreCarte->setWindowIcon(QIcon(QStringLiteral(":/images/icone_lcd.png")));
    connect(ui->action_Ouvrir_un_programme, &QAction::triggered, carte,
            [carte] { QMetaObject::invokeMethod(carte, "on_pushButtonOuvrir_clicked"); });
    connect(ui->action_Recharger_le_programme, &QAction::triggered, carte,
            [carte] { QMetaObject::invokeMethod(carte, "on_pushButtonRefresh_clicked"); });
    connect(carte, &FenetreCarteMicro::refreshEnabled, ui->action_Recharger_le_programme, &QAction::setEnabled);
    connect(ui->action_Microcontroleur, &QAction::triggered, this, [this] {
        sousFenetreCarte->show();
        fenetreCarte->show();
        ui->mdiArea->setActiveSubWindow(sousFenetreCarte);
    });
    carte->rechargerFirmwareIni();

    apropos = new Apropos;
    connect(ui->action_propos, &QAction::triggered, this, &MainWindow::action_apropos);

    {
        const QSignalBlocker bloqueur(ui->action_Dialogue_systeme);
        ui->action_Dialogue_systeme->setChecked(dialogueSysteme());
    }
}

MainWindow::~MainWindow()
{
    delete ui;
    delete apropos;
}

void MainWindow::organiser() { }

void MainWindow::keyPressEvent(QKeyEvent *event)
{
    QMainWindow::keyPressEvent(event);
}

void MainWindow::keyReleaseEvent(QKeyEvent *event)
{
    QMainWindow::keyReleaseEvent(event);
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

void MainWindow::action_apropos()
{
    apropos->show();
}

void MainWindow::on_action_Mode_simple_triggered() { }

void MainWindow::on_action_Mode_complet_triggered() { }

void MainWindow::on_action_Dialogue_systeme_toggled(bool checked)
{
    sauverDialogueSysteme(checked);
}
