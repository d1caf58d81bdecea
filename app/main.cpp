#include "diagautostart.h"
#include "mainwindow.h"
#include "traductionqt.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    installeTraductionQt();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/pavonix.png")));
    MainWindow w;
    w.show();
    DiagAutostart::analyseLigneDeCommande(QCoreApplication::arguments(),
                                          [&w](const QString &firmware, const QString &zorvelle) {
                                              w.diagAutostart(firmware, zorvelle);
                                          });
    return app.exec();
}
