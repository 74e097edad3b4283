#include "widgets/selectorarchivo.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QStandardPaths>
#include <QTranslator>

void SelectorArchivo::instalarTraduccionesQt()
{
    static bool instaladas = false;
    if (instaladas || !QCoreApplication::instance())
        return;
    instaladas = true;
    auto *traductor = new QTranslator(QCoreApplication::instance());
    if (traductor->load(QLocale(QLocale::Spanish, QLocale::Spain), QStringLiteral("qtbase"),
                        QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(traductor);
    } else {
        qDebug().noquote() << "[UI] Sin traducciones de Qt en"
                           << QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        delete traductor;
    }
}

QWidget *SelectorArchivo::ventanaReal(const QWidget *contexto)
{
    QWidget *ventana = contexto ? contexto->window() : nullptr;
    // Out of each scaled view to the window that holds it.
    while (ventana && ventana->graphicsProxyWidget()) {
        const QGraphicsScene *escena = ventana->graphicsProxyWidget()->scene();
        if (!escena || escena->views().isEmpty())
            break;
        ventana = escena->views().constFirst()->window();
    }
    return ventana;
}

QCoro::Task<std::optional<QString>> SelectorArchivo::elegirImagen(QWidget *contexto)
{
    instalarTraduccionesQt();
    // The Pictures folder, or the home folder where there is none (the dialog would take a
    // missing folder's name for the file's).
    QString carpeta = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!QDir(carpeta).exists())
        carpeta = QDir::homePath();
    QPointer<QFileDialog> dialogo =
        new QFileDialog(ventanaReal(contexto), QStringLiteral("Elegir imagen"), carpeta,
                        QStringLiteral("Imágenes (*.png *.jpg *.jpeg *.webp *.gif)"));
    dialogo->setObjectName(QStringLiteral("selectorImagen"));
    // Never one more item of a scaled scene, whatever its parent.
    dialogo->setWindowFlag(Qt::BypassGraphicsProxyWidget);
    dialogo->setFileMode(QFileDialog::ExistingFile);
    dialogo->setAcceptMode(QFileDialog::AcceptOpen);
    dialogo->setAttribute(Qt::WA_DeleteOnClose, false);
    // The dialog belongs to the real window, not to the screen that asked: it goes when that
    // screen goes (a session that ended, say), and the wait below ends with it.
    if (contexto)
        QObject::connect(contexto, &QObject::destroyed, dialogo, &QDialog::reject);
    dialogo->open();
    const int resultado = co_await qCoro(dialogo.data(), &QDialog::finished);
    if (!dialogo)
        co_return std::nullopt;
    std::optional<QString> elegido;
    if (resultado == QDialog::Accepted && !dialogo->selectedFiles().isEmpty())
        elegido = dialogo->selectedFiles().constFirst();
    dialogo->deleteLater();
    co_return elegido;
}
