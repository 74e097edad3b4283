#include "backoffice.h"
#include "serverconfig.h"
#include "storage/database.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    // A service without windows: Qt Gui is here for the fonts of the ticket PDFs, so it
    // never needs a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("duzorodo-server"));

    ServerConfig config;
    QString message;
    switch (ServerConfig::parse(QCoreApplication::arguments(), config, message)) {
    case ServerConfig::Outcome::Help:
        std::fputs(qPrintable(message), stdout);
        return 0;
    case ServerConfig::Outcome::Error:
        std::fprintf(stderr, "duzorodo-server: %s\n", qPrintable(message));
        return 2;
    case ServerConfig::Outcome::Run:
        break;
    }

    try {
        BackOffice office(config);
        QString error;
        if (!office.start(&error)) {
            std::fprintf(stderr, "duzorodo-server: no se puede escuchar: %s\n", qPrintable(error));
            return 1;
        }
        // Parents read this one line to learn the address; it must leave at once.
        std::printf("duzorodo-server listening on %s\n", qPrintable(office.baseUrl()));
        std::fflush(stdout);
        quitOnTerminationSignals();
        return QGuiApplication::exec();
    } catch (const DatabaseError &error) {
        std::fprintf(stderr, "duzorodo-server: base de datos: %s\n", error.what());
        return 1;
    }
}
