/*
 * Builds and drives the band that warns about units not yet sent to the kitchen. The constructor
 * lays out an icon, a wrapping bold label and a send button, then hides the band. mostrar() counts
 * the unsent units, rewrites the label and shows the band only when that count is positive.
 * setEnviando() holds the button in its busy state during a send, and paintEvent() draws the
 * tinted rounded frame behind the band.
 */
#include "widgets/avisosinmarchar.h"

#include "theme/apptheme.h"
#include "widgets/boton.h"
#include "widgets/etiqueta.h"
#include "widgets/iconoscaja.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

AvisoSinMarchar::AvisoSinMarchar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("sinMarchar"));
    auto *fila = new QHBoxLayout(this);
    fila->setContentsMargins(AppSpacing::listRowPaddingH, AppSpacing::listRowPaddingV,
                             AppSpacing::listRowPaddingH, AppSpacing::listRowPaddingV);
    fila->setSpacing(AppSpacing::sections);
    auto *icono = new QLabel(this);
    icono->setPixmap(
        IconosCaja::pixmap(QStringLiteral("impresora"), QColor(AppColors::warning), 22, devicePixelRatioF()));
    fila->addWidget(icono, 0, Qt::AlignVCenter);
    _texto = etiqueta(QString(), AppFonts::font(AppType::bodyLarge, 700), QColor(AppColors::warning), this,
                      Ajuste::partir);
    _texto->setObjectName(QStringLiteral("textoSinMarchar"));
    fila->addWidget(_texto, 1);
    _enviar = new Boton(QStringLiteral("Enviar a cocina"), Boton::Variante::accion, this);
    _enviar->setObjectName(QStringLiteral("enviarSinMarchar"));
    _enviar->setIcon(IconosCaja::icono(QStringLiteral("enviar"), AppColors::onColor));
    _enviar->setTextoOcupado(QStringLiteral("Enviando..."));
    fila->addWidget(_enviar, 0, Qt::AlignVCenter);
    connect(_enviar, &QPushButton::clicked, this, &AvisoSinMarchar::enviar);
    // The band stays hidden until mostrar() finds unsent units, so a new band never shows its
    // empty label.
    hide();
}

qint64 AvisoSinMarchar::unidadesSinMarchar(const TpvOpenOrder &pedido)
{
    qint64 unidades = 0;
    for (const TpvOpenOrderLine &linea : pedido.lines) {
        // Only lines still flagged as unsent count: a line of 2 already sent and a line of 3
        // unsent give 3.
        if (!linea.sentToKitchen)
            unidades += linea.quantity;
    }
    return unidades;
}

QString AvisoSinMarchar::texto(qint64 unidades)
{
    return unidades == 1 ? QStringLiteral("1 unidad sin marchar: no ha llegado a cocina")
                         : QStringLiteral("%1 unidades sin marchar: no han llegado a cocina").arg(unidades);
}

void AvisoSinMarchar::mostrar(const std::optional<TpvOpenOrder> &pedido)
{
    // With no order the count is 0, which hides the band; the label is still rewritten, so it
    // never keeps a stale number.
    const qint64 unidades = pedido ? unidadesSinMarchar(*pedido) : 0;
    _texto->setText(texto(unidades));
    setVisible(unidades > 0);
}

void AvisoSinMarchar::setEnviando(bool enviando)
{
    _enviar->setOcupado(enviando);
    // Disabling the button while it is busy keeps a second press from emitting enviar() during the
    // same send.
    _enviar->setEnabled(!enviando);
}

void AvisoSinMarchar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(AppColors::warning), 1));
    painter.setBrush(withAlpha(QColor(AppColors::warning), 0.10));
    // The half-pixel inset keeps the 1-pixel border inside the widget, so none of its edges is
    // clipped.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), AppRadius::notice,
                            AppRadius::notice);
}
