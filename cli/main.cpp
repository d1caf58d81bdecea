#include "commandecli.h"

#include <QGuiApplication>
#include <QLoggingCategory>

namespace {

QtMessageHandler gestionnaireQt = nullptr;

// The platform's note about a missing runtime folder says nothing about the run.
void filtreMessages(QtMsgType type, const QMessageLogContext &contexte, const QString &message)
{
    if (message.startsWith(QLatin1String("QStandardPaths:")))
        return;
    gestionnaireQt(type, contexte, message);
}

} // namespace

int main(int argc, char *argv[])
{
    gestionnaireQt = qInstallMessageHandler(filtreMessages);
    // Headless: track pictures still need a GUI application, never a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    QGuiApplication app(argc, argv);
    return CommandeCli().execute(QCoreApplication::arguments());
}
