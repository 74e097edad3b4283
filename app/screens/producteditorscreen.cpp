/*
 * Edits one product, or creates one when none is given, as a scrolling form with a picture button.
 * The constructor builds the form and fills it from the product. The picture button runs
 * _elegirImagen through a selector held once for every editor, and the save button runs _guardar.
 * _guardar validates the name and price, may ask which reading of an ambiguous price was meant,
 * builds a ProductWrite and sends a create or update, then the picture upload, through
 * ProductManagementService. On success it emits guardado and closes; on failure it shows the error
 * and keeps any product already created.
 */
#include "screens/producteditorscreen.h"

#include "core/errors.h"
#include "core/formats.h"
#include "services/productmanagementservice.h"
#include "theme/anchopc.h"
#include "theme/apptheme.h"
#include "widgets/accesible.h"
#include "widgets/barratitulo.h"
#include "widgets/boton.h"
#include "widgets/campotexto.h"
#include "widgets/etiqueta.h"
#include "widgets/iconos.h"
#include "widgets/interruptor.h"
#include "widgets/mensajero.h"
#include "widgets/navigator.h"
#include "widgets/scrolltactil.h"
#include "widgets/selectorarchivo.h"
#include "widgets/superposicion.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>

namespace {

// Side of the square picture button, in pixels.
constexpr int kFoto = 160;

// A function-local static, created on first use and shared by every editor; it stays empty until
// setSelectorImagen fills it, and while empty _elegirImagen uses SelectorArchivo::elegirImagen.
ProductEditorScreen::SelectorImagen &selectorCompartido()
{
    static ProductEditorScreen::SelectorImagen selector;
    return selector;
}

// "1.500" in a price: the amount reader takes the point as a thousands point (1.500,00 €),
// yet a keypad's decimal point reads 1,50 €. Both are prices; the other reading, when
// the text has one (one point, three digits after it, the last a zero).
std::optional<double> lecturaDecimal(const QString &texto)
{
    // Matches one to three digits, a point, then exactly three digits ending in 0. "1.500"
    // captures "1" and "50" and is re-read as "1,50", while "1.505" and "12.50" do not match and
    // give none.
    static const QRegularExpression ambiguo(QStringLiteral("^\\s*(\\d{1,3})\\.(\\d\\d)0\\s*$"));
    const QRegularExpressionMatch partes = ambiguo.match(texto);
    if (!partes.hasMatch())
        return std::nullopt;
    // Joining the captures with a comma forces the decimal reading of the amount reader.
    return Formats::parseAmount(partes.captured(1) + QLatin1Char(',') + partes.captured(2));
}

QIcon iconoFoto(const QColor &color)
{
    return Iconos::deSvg(
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="currentColor" )"
        R"(stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"><path d="M4 8h3l2-3h6l2 3h3v11H4z"/>)"
        R"(<circle cx="12" cy="13" r="3.5"/><path d="M19 3v4M17 5h4"/></svg>)",
        color);
}

// "€ " before the price, drawn as an icon so the field keeps the kit's look.
QIcon iconoEuro(const QColor &color)
{
    QPixmap pixmap(48, 48);
    // The background is transparent, so only the glyph shows inside the field.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(color);
    p.setFont(AppFonts::font(AppType::glyph, 600));
    p.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("€"));
    return QIcon(pixmap);
}

QLabel *rotulo(const QString &texto, QWidget *parent)
{
    return etiqueta(texto, AppFonts::font(AppType::label, 700), appTheme().listRow.subtitle, parent);
}

} // namespace

// The selector set here applies to every editor from then on, including ones already open.
void ProductEditorScreen::setSelectorImagen(SelectorImagen selector)
{
    selectorCompartido() = std::move(selector);
}

ProductEditorScreen::ProductEditorScreen(std::optional<Product> producto, QList<TaxType> tiposIva,
                                         QList<ProductCategory> familias, QWidget *parent)
    : QWidget(parent), _producto(std::move(producto)), _tiposIva(std::move(tiposIva)),
      _familias(std::move(familias))
{
    setObjectName(QStringLiteral("productEditorScreen"));
    const AppTheme &theme = appTheme();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new BarraTitulo(
        _producto ? QStringLiteral("Editar artículo") : QStringLiteral("Nuevo artículo"), this));

    auto *formulario = new QWidget;
    auto *campos = new QVBoxLayout(formulario);
    campos->setContentsMargins(0, 0, 0, 0);
    campos->setSpacing(AppSpacing::groups);

    _foto = new QToolButton(formulario);
    _foto->setObjectName(QStringLiteral("foto"));
    _foto->setFixedSize(kFoto, kFoto);
    _foto->setCursor(Qt::PointingHandCursor);
    Accesible::nombrarIcono(_foto, QStringLiteral("Elegir imagen"));
    _foto->setIconSize(QSize(kFoto, kFoto));
    _foto->setStyleSheet(
        QStringLiteral("QToolButton { background: %1; border: 1px solid %2; border-radius: %3px; }")
            .arg(theme.textField.fill.name(QColor::HexArgb), theme.card.border.name())
            .arg(AppRadius::card));
    campos->addWidget(_foto, 0, Qt::AlignHCenter);

    _nombre = new CampoTexto(QStringLiteral("Nombre"), QString(), formulario);
    _nombre->setObjectName(QStringLiteral("nombre"));
    campos->addWidget(_nombre);

    campos->addWidget(rotulo(QStringLiteral("Descripción (opcional)"), formulario));
    _descripcion = new QPlainTextEdit(formulario);
    _descripcion->setObjectName(QStringLiteral("descripcion"));
    _descripcion->setPlaceholderText(QStringLiteral("Descripción (opcional)"));
    _descripcion->setTabChangesFocus(true);
    // Tall enough for two lines of text plus padding.
    _descripcion->setFixedHeight(2 * QFontMetrics(_descripcion->font()).lineSpacing() +
                                 2 * AppSpacing::sections);
    campos->addWidget(_descripcion);

    auto *precioIva = new QHBoxLayout;
    precioIva->setSpacing(AppSpacing::sections);
    _precio = new CampoTexto(QStringLiteral("Precio (sin IVA)"), QString(), formulario);
    _precio->setObjectName(QStringLiteral("precio"));
    _precio->edit()->addAction(iconoEuro(theme.text), QLineEdit::LeadingPosition);
    _precio->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    precioIva->addWidget(_precio, 1);
    auto *columnaIva = new QVBoxLayout;
    columnaIva->setSpacing(AppSpacing::tight);
    columnaIva->addWidget(rotulo(QStringLiteral("IVA"), formulario));
    _iva = new QComboBox(formulario);
    _iva->setObjectName(QStringLiteral("iva"));
    for (const TaxType &tipo : std::as_const(_tiposIva))
        _iva->addItem(tipo.name + QStringLiteral(" (") +
                          QString::number(Formats::roundHalfAwayFromZero(tipo.rate)) + QStringLiteral("%)"),
                      tipo.id);
    columnaIva->addWidget(_iva);
    precioIva->addLayout(columnaIva, 1);
    campos->addLayout(precioIva);

    // With no categories the combo is never created, and every later use checks _categoria first.
    if (!_familias.isEmpty()) {
        campos->addWidget(rotulo(QStringLiteral("Categoría (opcional)"), formulario));
        _categoria = new QComboBox(formulario);
        _categoria->setObjectName(QStringLiteral("categoria"));
        // Index 0 carries no data, and _guardar sends a category only for indexes above 0.
        _categoria->addItem(QStringLiteral("Sin categoría"));
        for (const ProductCategory &familia : std::as_const(_familias))
            _categoria->addItem(familia.name, familia.id);
        campos->addWidget(_categoria);
    }

    _codigo = new CampoTexto(QStringLiteral("Código de barras (opcional)"), QString(), formulario);
    _codigo->setObjectName(QStringLiteral("codigoBarras"));
    campos->addWidget(_codigo);
    _stock = new CampoTexto(QStringLiteral("Stock (opcional)"), QString(), formulario);
    _stock->setObjectName(QStringLiteral("stock"));
    _stock->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    campos->addWidget(_stock);

    auto *filaServicio = new QHBoxLayout;
    filaServicio->addWidget(etiqueta(QStringLiteral("Es un servicio (no un producto físico)"),
                                     AppFonts::font(AppType::bodyLarge, 500), theme.text, formulario,
                                     Ajuste::partir),
                            1);
    auto *servicio = new Interruptor(formulario);
    servicio->setObjectName(QStringLiteral("servicio"));
    _servicio = servicio;
    filaServicio->addWidget(servicio);
    campos->addLayout(filaServicio);

    _botonGuardar =
        new Boton(_producto ? QStringLiteral("Guardar cambios") : QStringLiteral("Crear artículo"),
                  Boton::Variante::accion, formulario);
    _botonGuardar->setObjectName(QStringLiteral("guardar"));
    _botonGuardar->setMinimumHeight(theme.touchTarget + AppSpacing::items);
    campos->addWidget(_botonGuardar);

    auto *contenido = new QWidget;
    auto *margenes = new QVBoxLayout(contenido);
    margenes->setContentsMargins(AppSpacing::groups, AppSpacing::groups, AppSpacing::groups,
                                 AppSpacing::groups);
    margenes->addWidget(new AnchoPc(formulario, AnchoPc::kGeneral, contenido));
    margenes->addStretch(1);
    layout->addWidget(ScrollTactil::crear(contenido, this), 1);

    // Initial values: the product's, or a blank new one with the first tax type.
    if (_producto) {
        _nombre->setTexto(_producto->name);
        _descripcion->setPlainText(_producto->description.value_or(QString()));
        // Shown with two decimals, so a price of 3.5 becomes "3.50".
        _precio->setTexto(QString::number(_producto->price, 'f', 2));
        _codigo->setTexto(_producto->barcode.value_or(QString()));
        _stock->setTexto(QString::number(_producto->stock));
        // A missing tax type, or one not in the list, falls back to the first entry.
        const int iva = _producto->taxTypeId ? _iva->findData(*_producto->taxTypeId) : -1;
        _iva->setCurrentIndex(iva >= 0 ? iva : 0);
        if (_categoria && _producto->category) {
            const int familia = _categoria->findData(_producto->category->id);
            // A category not in the list falls back to "Sin categoría".
            _categoria->setCurrentIndex(familia >= 0 ? familia : 0);
        }
        _servicio->setChecked(_producto->typeService);
    }
    // Sets the picture button's first look, which is the chosen picture if there is one and
    // otherwise the placeholder.
    _mostrarImagen();

    connect(_foto, &QToolButton::clicked, this, [this] { QCoro::connect(_elegirImagen(), this, [] {}); });
    connect(_botonGuardar, &QPushButton::clicked, this, [this] { QCoro::connect(_guardar(), this, [] {}); });
    // A new product starts with the cursor in the name field.
    if (!_producto)
        _nombre->edit()->setFocus();
}

void ProductEditorScreen::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), appTheme().background);
}

void ProductEditorScreen::_mostrarImagen()
{
    if (_imagen) {
        // Auto-transform applies the file's orientation tag, so rotated photos show upright.
        QImageReader lector(*_imagen);
        lector.setAutoTransform(true);
        const QImage imagen = lector.read();
        if (!imagen.isNull()) {
            // Scaled to cover the device-pixel square while keeping the aspect ratio. For example,
            // a 4000×3000 photo at a ratio of 2 becomes 427×320.
            const QPixmap recorte =
                QPixmap::fromImage(imagen.scaled(QSize(kFoto, kFoto) * devicePixelRatioF(),
                                                 Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
            _foto->setIcon(QIcon(recorte));
            _foto->setIconSize(QSize(kFoto - 8, kFoto - 8));
            return;
        }
    }
    // Shown when no picture is chosen or the chosen file cannot be read.
    _foto->setIcon(iconoFoto(appTheme().listRow.subtitle));
    _foto->setIconSize(QSize(56, 56));
}

QCoro::Task<void> ProductEditorScreen::_elegirImagen()
{
    QPointer<ProductEditorScreen> self(this);
    // A selector set through setSelectorImagen takes precedence over the system file picker.
    const SelectorImagen selector =
        selectorCompartido() ? selectorCompartido() : SelectorImagen(SelectorArchivo::elegirImagen);
    const std::optional<QString> elegido = co_await selector(this);
    // A cancelled choice or a closed screen leaves the picture as it was.
    if (!self || !elegido)
        co_return;
    // Only the path is kept, and the upload waits until _guardar.
    _imagen = elegido;
    _mostrarImagen();
}

// Disables the button and swaps its text while saving; afterwards the text goes back to the one
// that fits create or edit.
void ProductEditorScreen::_setGuardando(bool guardando)
{
    _guardando = guardando;
    _botonGuardar->setOcupado(guardando);
    _botonGuardar->setEnabled(!guardando);
    _botonGuardar->setText(
        guardando ? QStringLiteral("Guardando...")
                  : (_producto ? QStringLiteral("Guardar cambios") : QStringLiteral("Crear artículo")));
}

QCoro::Task<void> ProductEditorScreen::_guardar()
{
    QPointer<ProductEditorScreen> self(this);
    // A save already in progress makes this press do nothing.
    if (_guardando)
        co_return;
    ProductWrite escrito;
    escrito.name = _nombre->texto().trimmed();
    std::optional<double> precio = Formats::parseAmount(_precio->texto());
    // The name must be non-blank and the price must parse to more than zero, so "0" or "abc" stop
    // here.
    if (escrito.name.isEmpty() || !precio || *precio <= 0) {
        Mensajero::avisar(this, QStringLiteral("Revisa el nombre y el precio."), Mensajero::Tipo::error,
                          std::chrono::seconds(4));
        co_return;
    }
    const std::optional<double> decimal = lecturaDecimal(_precio->texto());
    // The question is asked only when the other reading is positive. The parsed amount is listed
    // first and the decimal reading second, so for "1.500" the choice is between 1500 and 1.5, and
    // answer 1 picks 1.5.
    if (decimal && *decimal > 0) {
        const QString titulo = QStringLiteral("¿Qué precio es \"%1\"?").arg(_precio->texto().trimmed());
        const QStringList lecturas{Formats::money(*precio), Formats::money(*decimal)};
        const std::optional<int> eleccion = co_await elegirOpcion(this, titulo, lecturas);
        // Dismissing the question cancels the save.
        if (!self || !eleccion)
            co_return;
        if (*eleccion == 1)
            precio = decimal;
        // The field says what was chosen, so a second save does not ask again.
        _precio->setTexto(Formats::decimal(*precio));
    }
    escrito.price = *precio;
    const QString descripcion = _descripcion->toPlainText().trimmed();
    if (!descripcion.isEmpty())
        escrito.description = descripcion;
    // The barcode is always sent, empty when blank, while an empty description is left unset.
    escrito.barcode = _codigo->texto().trimmed();
    bool esEntero = false;
    // Stock is sent only when the text parses as a whole number; blank or "2.5" leaves it unset.
    const qint64 stock = _stock->texto().trimmed().toLongLong(&esEntero);
    if (esEntero)
        escrito.stock = stock;
    // With no tax types the combo has no current data, and this converts to 0.
    escrito.taxTypeId = _iva->currentData().toLongLong();
    if (_categoria && _categoria->currentIndex() > 0)
        escrito.categoryId = _categoria->currentData().toLongLong();
    escrito.typeService = _servicio->isChecked();

    _setGuardando(true);
    QString error;
    std::optional<Product> resultado;
    try {
        ProductManagementService servicio;
        // The update passes the product's current active flag along with the edited fields.
        if (_producto)
            resultado = co_await servicio.updateProduct(_producto->id, escrito, _producto->active);
        else
            resultado = co_await servicio.createProduct(escrito);
        // The picture goes to the product the back office gave back.
        if (_imagen)
            resultado = co_await servicio.uploadImage(resultado->id, *_imagen);
    } catch (const std::exception &fallo) {
        error = displayMessage(fallo);
    }
    if (!self)
        co_return;
    // The button is restored before either outcome is reported.
    _setGuardando(false);
    if (!error.isEmpty()) {
        // A product created before its picture failed is kept: saving again changes it, and
        // the list shows it even when the user leaves without saving again.
        if (resultado && !_producto) {
            _producto = resultado;
            emit cambiado();
        }
        Mensajero::avisar(this, error, Mensajero::Tipo::error);
        co_return;
    }
    // This is reached only without an error, so resultado holds the product from the last call
    // that succeeded.
    emit guardado(*resultado);
    // Without a navigator the screen stays open after saving.
    if (Navigator *navegador = Navigator::of(this))
        navegador->close(this, true);
}
