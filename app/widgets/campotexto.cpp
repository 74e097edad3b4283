/*
 * Builds the field as a column of three: a small label above, the line edit, and a wrapping error
 * label below. The label above follows the text: textChanged runs _ponerEtiqueta, which shows the
 * label only while the field holds text and the label is enabled. Its room is kept while it is
 * hidden, so the edit does not move. Only user edits are forwarded, as editado.
 */
#include "widgets/campotexto.h"

#include "theme/apptheme.h"
#include "widgets/etiqueta.h"
#include "widgets/iconos.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CampoTexto::CampoTexto(const QString &etiqueta, const QString &icono, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(AppSpacing::tight);
    _etiqueta = new QLabel(etiqueta, this);
    _etiqueta->setObjectName(QStringLiteral("etiquetaCampo"));
    _etiqueta->setTextFormat(Qt::PlainText);
    _etiqueta->setFont(AppFonts::font(AppType::caption, 600));
    colorEtiqueta(_etiqueta, AppColors::secondaryText);
    _etiqueta->setContentsMargins(appTheme().textField.paddingH, 0, 0, 0);
    QSizePolicy politica = _etiqueta->sizePolicy();
    // Retaining the size while hidden is what keeps the room above the edit reserved.
    politica.setRetainSizeWhenHidden(true);
    _etiqueta->setSizePolicy(politica);
    layout->addWidget(_etiqueta);
    _edit = new QLineEdit(this);
    _edit->setPlaceholderText(etiqueta);
    _edit->setAccessibleName(etiqueta);
    _edit->setMinimumHeight(appTheme().touchTarget + 4);
    if (!icono.isEmpty())
        _edit->addAction(Iconos::icono(icono, AppColors::secondaryText), QLineEdit::LeadingPosition);
    layout->addWidget(_edit);

    _error = new QLabel(this);
    _error->setTextFormat(Qt::PlainText);
    _error->setProperty("rol", QStringLiteral("error"));
    _error->setWordWrap(true);
    _error->setContentsMargins(appTheme().textField.paddingH, 0, 0, 0);
    _error->hide();
    layout->addWidget(_error);
    connect(_edit, &QLineEdit::textEdited, this, &CampoTexto::editado);
    // textChanged also fires on setTexto, so a field filled from code gets its label too; editado
    // follows textEdited, which fires only on typing.
    connect(_edit, &QLineEdit::textChanged, this, &CampoTexto::_ponerEtiqueta);
    _ponerEtiqueta();
}

void CampoTexto::setEtiquetaArriba(bool mostrar)
{
    _conEtiqueta = mostrar;
    QSizePolicy politica = _etiqueta->sizePolicy();
    // Turned off, the label also gives up its room, so a field without one sits flush at the top.
    politica.setRetainSizeWhenHidden(mostrar);
    _etiqueta->setSizePolicy(politica);
    _ponerEtiqueta();
}

void CampoTexto::_ponerEtiqueta()
{
    _etiqueta->setVisible(_conEtiqueta && !_edit->text().isEmpty());
}

QString CampoTexto::texto() const
{
    return _edit->text();
}

void CampoTexto::setTexto(const QString &texto)
{
    _edit->setText(texto);
}

void CampoTexto::setError(const QString &error)
{
    _error->setText(error);
    // An empty message hides the label, so no blank line is left under the field.
    _error->setVisible(!error.isEmpty());
}

QString CampoTexto::error() const
{
    // isVisible() is false while the field or any ancestor is hidden, so before the field is on
    // screen this returns an empty string even after setError.
    return _error->isVisible() ? _error->text() : QString();
}

QAction *CampoTexto::hacerContrasena()
{
    const QColor color = AppColors::secondaryText;
    _edit->setEchoMode(QLineEdit::Password);
    QAction *eye = _edit->addAction(Iconos::icono(QStringLiteral("ojo"), color), QLineEdit::TrailingPosition);
    eye->setToolTip(QStringLiteral("Mostrar contraseña"));
    connect(eye, &QAction::triggered, this, [this, eye, color] {
        // Read before toggling: a hidden text turns visible and the eye becomes crossed, and the
        // next click swaps them back.
        const bool hidden = _edit->echoMode() == QLineEdit::Password;
        _edit->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
        eye->setIcon(Iconos::icono(hidden ? QStringLiteral("ojo-tachado") : QStringLiteral("ojo"), color));
        eye->setToolTip(hidden ? QStringLiteral("Ocultar contraseña") : QStringLiteral("Mostrar contraseña"));
    });
    return eye;
}
