#include "diagautostart.h"
#include "lignedecommande.h"
#include "mainwindow.h"
#include "traductionqt.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>

int main(int argc, char *argv[])
{
    // Help, version and mistakes are answered before any window system is needed.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const LigneDeCommande ligne = analyseArguments(arguments);
    if (ligne.action != LigneDeCommande::Lancer) {
        const bool erreur = ligne.action == LigneDeCommande::Erreur;
        std::fputs(ligne.message.toLocal8Bit().constData(), erreur ? stderr : stdout);
        return erreur ? 2 : 0;
    }

    QApplication app(argc, argv);
    installeTraductionQt();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/pavonix.png")));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.velorin.Velorin"));
    MainWindow w;
    w.show();
    for (const QString &fichier : ligne.fichiers)
        w.ouvrirFichier(fichier);
    DiagAutostart::analyseLigneDeCommande(
        QCoreApplication::arguments(),
        [&w](const QString &firmware, const QString &zorvelle) { w.diagAutostart(firmware, zorvelle); });
    return app.exec();
}
