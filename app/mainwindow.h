#pragma once

#include "modele.h"

#include <QMainWindow>

class Apropos;
class QMdiSubWindow;
class QWidget;

namespace Ui {
class MainWindow;
}

// The MDI main window: owns the model, carries the menus and the two-pass close
// sequence that stops the emulator before the application quits.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    Modele &modele() { return m_modele; }

public slots:
    void organiser();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private slots:
    void action_apropos();
    void on_action_Mode_simple_triggered();
    void on_action_Mode_complet_triggered();
    void on_action_Dialogue_systeme_toggled(bool checked);

private:
    Ui::MainWindow *ui;
    Modele m_modele;
    bool fermeture = false;  // the first close request has started the shutdown
    QMdiSubWindow *sousFenetreCarte = nullptr;
    QWidget *fenetreCarte = nullptr;
    QMdiSubWindow *sousFenetreOscillos = nullptr;
    QWidget *fenetreOscillos = nullptr;
    QMdiSubWindow *sousFenetreZorvel = nullptr;
    QWidget *fenetreZorvel = nullptr;
    QMdiSubWindow *sousFenetrePiste = nullptr;
    QWidget *fenetrePiste = nullptr;
    QMdiSubWindow *sousFenetreTerminal = nullptr;
    QWidget *fenetreTerminal = nullptr;
    Apropos *apropos = nullptr;
};
