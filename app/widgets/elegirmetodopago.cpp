/*
 * Builds the payment-method sheet. It loads the method names from MetodoPagoService, reordered by
 * efectivoPrimero, and lays out one TileMetodo per name in a two-column grid under a title and the
 * amount. A click on a tile closes the sheet through Superposicion::cerrarCon with that method's
 * name. The task completes with that value, read back from mostrarHoja as a QString. Each tile
 * gets its icon from iconoMetodoPago, which maps a method name to an IconosCaja icon name by the
 * words the name contains.
 */
#include "widgets/elegirmetodopago.h"

#include "services/metodopagoservice.h"
#include "theme/apptheme.h"
#include "widgets/etiqueta.h"
#include "widgets/iconoscaja.h"
#include "widgets/superposicion.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace {
// Width over height of each tile. heightForWidth divides by it, so a 240 px wide tile is
// qRound(100) = 100 px high.
constexpr double kProporcion = 2.4;
// Icon edge in logical pixels, used both to render the pixmap and to centre it in paintEvent.
constexpr int kIcono = 28;

// One method: its icon and name on green at 10 %, 2.4 times as wide as high.
class TileMetodo : public QAbstractButton
{
public:
    TileMetodo(const QString &metodo, QWidget *parent) : QAbstractButton(parent)
    {
        setText(metodo);
        setObjectName(QStringLiteral("metodo_") + metodo);
        setCursor(Qt::PointingHandCursor);
        setFont(AppFonts::font(AppType::titleSmall, 700));
        // Height-for-width lets the grid give each tile the height that keeps kProporcion as the
        // column widths change.
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        // Rendered once, at the device pixel ratio the widget has when it is constructed, tinted
        // positiveInk.
        _icono =
            IconosCaja::pixmap(iconoMetodoPago(metodo), AppColors::positiveInk, kIcono, devicePixelRatioF());
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int ancho) const override { return qRound(ancho / kProporcion); }
    QSize sizeHint() const override { return {240, qRound(240 / kProporcion)}; }
    QSize minimumSizeHint() const override { return {120, qRound(120 / kProporcion)}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A pressed tile gets a stronger fill, 18 % alpha instead of 10 %, as its press feedback.
        const QColor fondo = withAlpha(AppColors::positive, isDown() ? 0.18 : 0.10);
        QPainterPath forma;
        // Inset by half a pixel so the antialiased edge of the rounded rectangle is not clipped at
        // the widget border.
        forma.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), AppRadius::card, AppRadius::card);
        p.fillPath(forma, fondo);
        // Height of the icon-plus-name block, which arriba centres vertically. With a 20 px line
        // and a spacing of 8, alto is 56, and a 100 px tile starts drawing at y 22.
        const int alto = kIcono + AppSpacing::small + fontMetrics().height();
        const int arriba = (height() - alto) / 2;
        p.drawPixmap((width() - kIcono) / 2, arriba, _icono);
        p.setPen(AppColors::positiveInk);
        p.setFont(font());
        // The text box is inset by AppSpacing::items on both sides, and names wider than it are
        // elided with an ellipsis on the right.
        const QRect texto(AppSpacing::items, arriba + kIcono + AppSpacing::small,
                          width() - 2 * AppSpacing::items, fontMetrics().height());
        p.drawText(texto, Qt::AlignCenter, fontMetrics().elidedText(text(), Qt::ElideRight, texto.width()));
    }

private:
    QPixmap _icono;
};
} // namespace

QString iconoMetodoPago(const QString &metodo)
{
    // Matching ignores case and looks for substrings, except "cash", which must be the whole name.
    // The checks run in order and the first match wins, so "Tarjeta Bizum" gives "tarjeta".
    const QString nombre = metodo.toLower();
    if (nombre.contains(QStringLiteral("efectivo")) || nombre == QStringLiteral("cash"))
        return QStringLiteral("billetes");
    if (nombre.contains(QStringLiteral("tarjeta")) || nombre.contains(QStringLiteral("card")) ||
        nombre.contains(QStringLiteral("datáfono")))
        return QStringLiteral("tarjeta");
    if (nombre.contains(QStringLiteral("bizum")))
        return QStringLiteral("movil");
    if (nombre.contains(QStringLiteral("transfer")))
        return QStringLiteral("banco");
    if (nombre.contains(QStringLiteral("paypal")))
        return QStringLiteral("cartera");
    // Fallback icon for any name no rule matches, an empty name included.
    return QStringLiteral("recibo");
}

QCoro::Task<std::optional<QString>> elegirMetodoPago(QWidget *contexto, QString importe)
{
    // Tracks contexto across the await. If it is destroyed while the list loads, no sheet is built
    // and the task returns nullopt.
    QPointer<QWidget> self(contexto);
    const QList<QString> metodos = MetodoPagoService::efectivoPrimero(co_await MetodoPagoService().list());
    if (!self)
        co_return std::nullopt;

    // Created without a parent and handed to mostrarHoja below.
    auto *contenido = new QWidget;
    contenido->setObjectName(QStringLiteral("elegirMetodoPago"));
    auto *layout = new QVBoxLayout(contenido);
    layout->setContentsMargins(AppSpacing::sheetPadding, 0, AppSpacing::sheetPadding,
                               AppSpacing::sheetPadding);
    layout->setSpacing(AppSpacing::items);
    auto *titulo = new QLabel(QStringLiteral("¿Cómo paga?"), contenido);
    titulo->setFont(AppFonts::font(AppType::headlineSmall, 800));
    titulo->setAlignment(Qt::AlignCenter);
    layout->addWidget(titulo);
    auto *cantidad = new QLabel(importe, contenido);
    cantidad->setObjectName(QStringLiteral("importeACobrar"));
    cantidad->setFont(AppFonts::font(AppType::displayLarge, 800));
    cantidad->setAlignment(Qt::AlignCenter);
    colorEtiqueta(cantidad, AppColors::positive);
    layout->addWidget(cantidad);
    layout->addSpacing(AppSpacing::items);
    auto *rejilla = new QWidget(contenido);
    rejilla->setObjectName(QStringLiteral("metodosPago"));
    auto *grid = new QGridLayout(rejilla);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(AppSpacing::sections);
    // Tiles fill rows of two: index i goes to row i / 2, column i % 2, so five methods give rows 0
    // to 2, with one tile in the last row.
    for (int i = 0; i < metodos.size(); ++i) {
        auto *tile = new TileMetodo(metodos.at(i), rejilla);
        // Captured by value so each lambda keeps its own name.
        const QString metodo = metodos.at(i);
        // The connection's context is contenido, so the connection ends when contenido is
        // destroyed.
        QObject::connect(tile, &QAbstractButton::clicked, contenido,
                         [contenido, metodo] { Superposicion::cerrarCon(contenido, metodo); });
        grid->addWidget(tile, i / 2, i % 2);
    }
    // Equal stretch gives both columns the same width, so all tiles get the same height.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    layout->addWidget(rejilla);

    OpcionesHoja opciones;
    opciones.alturaMaxima = 0.75;
    // valorDe<QString> turns the value the sheet closed with into the returned optional.
    const QVariant respuesta = co_await mostrarHoja(self, contenido, opciones);
    co_return valorDe<QString>(respuesta);
}
