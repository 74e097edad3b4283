/*
 * Builds the application's single theme and installs it. AppColors::light derives a colour scheme
 * from the seed, and buildAppTheme fills the theme's colours from that scheme and the fixed
 * AppColors values. appTheme keeps the result in a function-local static. appStyleSheet turns the
 * theme into a Qt style sheet in which buttons, labels, tab bars and frames pick their look
 * through the dynamic properties variante, rol, barra and divisor. applyAppTheme loads the bundled
 * fonts, then sets the palette, the default font and the style sheet.
 */
#include "theme/apptheme.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFontDatabase>
#include <QPalette>

#include <algorithm>

const ColorScheme &AppColors::light()
{
    // Built on the first call and shared afterwards, so the seed is converted only once.
    static const ColorScheme scheme = ColorScheme::lightFromSeed(seed);
    return scheme;
}

QColor AppColors::parse(QStringView text)
{
    // A leading # is optional.
    const QStringView digits = text.startsWith(u'#') ? text.sliced(1) : text;
    // Only the digits themselves: toUInt alone would also take a sign, a "0x" or spaces.
    const auto hex = [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    };
    // Exactly 6 or 8 hex digits are accepted. Any other length or character gives familyFallback.
    if ((digits.size() != 6 && digits.size() != 8) || !std::all_of(digits.begin(), digits.end(), hex))
        return familyFallback;
    const uint value = digits.toUInt(nullptr, 16);
    // Six digits are RRGGBB and get full opacity; eight are AARRGGBB taken as given. Example:
    // "#336699" gives 0xFF336699, and "80FF0000" gives red with alpha 128.
    return QColor::fromRgba(digits.size() == 6 ? 0xFF000000u | value : value);
}

QFont AppFonts::font(int pixelSize, int weight, const QString &family)
{
    QFont font(family);
    font.setPixelSize(pixelSize);
    // The weight is cast directly to QFont::Weight, whose values use the same 100 to 900 scale.
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

AppTheme buildAppTheme(const ColorScheme &scheme)
{
    AppTheme t;
    t.scheme = scheme;
    t.text = QColor::fromRgba(AppColors::ink);
    t.background = QColor::fromRgba(AppColors::background);

    // Falls back to surface when the scheme leaves surfaceContainerHighest invalid. The fill is
    // drawn at 40 % opacity.
    QColor fill = scheme.surfaceContainerHighest.isValid() ? scheme.surfaceContainerHighest : scheme.surface;
    fill.setAlphaF(0.4f);
    t.textField.fill = fill;
    t.textField.errorText = scheme.error;

    t.outlinedButton.text = QColor::fromRgba(AppColors::ink);
    t.outlinedButton.border = QColor::fromRgba(AppColors::border);
    t.card.border = QColor::fromRgba(AppColors::border);
    t.toast.background = QColor::fromRgba(AppColors::ink);
    t.toast.errorBackground = scheme.error;
    t.sheet.background = QColor::fromRgba(AppColors::background);
    // The sheet's handle is the on-surface variant colour at 40 % opacity.
    QColor handle = scheme.onSurfaceVariant;
    handle.setAlphaF(0.4f);
    t.sheet.handle = handle;
    t.divider.color = QColor::fromRgba(AppColors::border);
    t.titleBar.background = QColor::fromRgba(AppColors::ink);
    t.listRow.text = QColor::fromRgba(AppColors::ink);
    t.listRow.subtitle = QColor::fromRgba(AppColors::secondaryText);
    t.bottomBar.background = AppColors::surface;
    t.bottomBar.indicator = scheme.secondaryContainer;
    t.bottomBar.selected = QColor::fromRgba(AppColors::ink);
    t.bottomBar.unselected = QColor::fromRgba(AppColors::secondaryText);
    t.bottomBar.badge = QColor::fromRgba(AppColors::negative);
    t.progress.color = scheme.primary;
    return t;
}

const AppTheme &appTheme()
{
    // Computed once from the light scheme; every caller gets the same object.
    static const AppTheme theme = buildAppTheme(AppColors::light());
    return theme;
}

namespace {
QString css(const QColor &c)
{
    // Alpha is written as a fraction with three decimals, so 40 % opacity becomes 0.400.
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(QString::number(c.alphaF(), 'f', 3));
}

QString px(int value)
{
    return QString::number(value) + QStringLiteral("px");
}

void loadFonts()
{
    // Registers every .ttf file in the resource folder. A font that fails to load is only logged,
    // and the rest still load.
    const QDir folder(QStringLiteral(":/assets/fonts"));
    for (const QString &file : folder.entryList({QStringLiteral("*.ttf")}, QDir::Files)) {
        if (QFontDatabase::addApplicationFont(folder.filePath(file)) < 0)
            qDebug().noquote() << "[TEMA] No se pudo cargar la fuente" << file;
    }
}
} // namespace

QString appStyleSheet(const AppTheme &t)
{
    const ColorScheme &s = t.scheme;
    // Disabled controls use the on-surface colour at 12 % for fills and at 38 % for text.
    QColor disabledFill = s.onSurface;
    disabledFill.setAlphaF(0.12f);
    QColor disabledText = s.onSurface;
    disabledText.setAlphaF(0.38f);
    QColor pressedAccent = QColor::fromRgba(AppColors::accent).darker(112);
    QColor hoverOverlay = s.primary;
    hoverOverlay.setAlphaF(0.08f);

    QString sheet;
    // Each call appends one rule in the form "selector { a; b; }" plus a line break. Rules appear
    // in the order of the calls.
    const auto rule = [&sheet](const QString &selector, const QStringList &declarations) {
        sheet += selector + QStringLiteral(" { ") + declarations.join(QStringLiteral("; ")) +
                 QStringLiteral("; }\n");
    };

    // The base text colour applies to every widget; the more specific rules below override it.
    rule(QStringLiteral("QWidget"), {QStringLiteral("color: ") + css(t.text)});
    rule(QStringLiteral("QToolTip"),
         {QStringLiteral("color: white"), QStringLiteral("background: ") + css(t.toast.background),
          QStringLiteral("border: none"), QStringLiteral("padding: 6px 8px"),
          QStringLiteral("border-radius: 4px")});

    // Text inputs have no border: the translucent fill and the rounded corners mark the field.
    rule(QStringLiteral("QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QDoubleSpinBox"),
         {QStringLiteral("background: ") + css(t.textField.fill), QStringLiteral("border: none"),
          QStringLiteral("border-radius: ") + px(t.textField.radius),
          QStringLiteral("padding: %1 %2").arg(px(t.textField.paddingV), px(t.textField.paddingH)),
          QStringLiteral("font-size: ") + px(t.textField.fontSize),
          QStringLiteral("selection-background-color: ") + css(s.primary),
          QStringLiteral("selection-color: white")});
    rule(QStringLiteral("QLineEdit:disabled"), {QStringLiteral("color: ") + css(disabledText)});
    // A drop-down's highlighted entry: white on the primary colour, never grey on blue.
    rule(QStringLiteral("QComboBox QAbstractItemView"),
         {QStringLiteral("selection-background-color: ") + css(s.primary),
          QStringLiteral("selection-color: white"), QStringLiteral("outline: none")});

    // Buttons pick their look with the "variante" property (see Boton).
    const QString filledBase =
        QStringLiteral("border: none; border-radius: %1; padding: %2 %3; font-size: %4; font-weight: %5; "
                       "min-height: %6")
            .arg(px(t.filledButton.radius), px(t.filledButton.paddingV), px(t.filledButton.paddingH),
                 px(t.filledButton.fontSize), QString::number(t.filledButton.weight),
                 px(t.touchTarget - 2 * t.filledButton.paddingV));
    // Each filled variant gets four rules: base, pressed, disabled, and disabled while loading.
    // The shared min-height is the touch target minus both paddings, 48 − 2 × 14 = 20 px, so the
    // padded button reaches 48 px.
    const auto filled = [&](const QString &variant, const QColor &bg, const QColor &fg,
                            const QColor &pressed) {
        const QString sel = QStringLiteral("QPushButton[variante=\"%1\"]").arg(variant);
        rule(sel,
             {filledBase, QStringLiteral("background: ") + css(bg), QStringLiteral("color: ") + css(fg)});
        // Pressed only swaps the background; the base rule's other declarations still apply.
        rule(sel + QStringLiteral(":pressed"), {QStringLiteral("background: ") + css(pressed)});
        // Disabled greys both fill and text. The loading rule after it adds cargando to the
        // selector, which makes it more specific, so it wins over this rule.
        rule(sel + QStringLiteral(":disabled"), {QStringLiteral("background: ") + css(disabledFill),
                                                 QStringLiteral("color: ") + css(disabledText)});
        // A button waiting on its action keeps its colour under the spinner.
        rule(sel + QStringLiteral("[cargando=\"true\"]:disabled"),
             {QStringLiteral("background: ") + css(bg), QStringLiteral("color: ") + css(fg)});
    };
    // Pressed shades are the fill darkened: by factor 115 for the primary and 112 for the fixed
    // colours. QColor::darker divides the value by factor / 100.
    filled(QStringLiteral("relleno"), s.primary, s.onPrimary, s.primary.darker(115));
    filled(QStringLiteral("accion"), AppColors::accent, AppColors::onColor, pressedAccent);
    filled(QStringLiteral("peligro"), AppColors::negative, AppColors::onColor,
           QColor::fromRgba(AppColors::negative).darker(112));
    filled(QStringLiteral("exito"), AppColors::positive, AppColors::onColor,
           QColor::fromRgba(AppColors::positive).darker(112));

    const QString outlined = QStringLiteral("QPushButton[variante=\"contorno\"]");
    // The outlined button's min-height also subtracts 2 for its top and bottom borders: 48 − 28 −
    // 2 = 18 px.
    rule(outlined,
         {QStringLiteral("background: transparent"), QStringLiteral("color: ") + css(t.outlinedButton.text),
          QStringLiteral("border: %1 solid %2")
              .arg(px(t.outlinedButton.borderWidth), css(t.outlinedButton.border)),
          QStringLiteral("border-radius: ") + px(t.outlinedButton.radius),
          QStringLiteral("padding: %1 %2").arg(px(t.outlinedButton.paddingV), px(t.outlinedButton.paddingH)),
          QStringLiteral("font-size: ") + px(AppType::body), QStringLiteral("font-weight: 700"),
          QStringLiteral("min-height: ") + px(t.touchTarget - 2 * t.outlinedButton.paddingV - 2)});
    // On hover, transparent buttons get the primary colour at 8 %.
    rule(outlined + QStringLiteral(":hover"), {QStringLiteral("background: ") + css(hoverOverlay)});
    rule(outlined + QStringLiteral(":disabled"), {QStringLiteral("color: ") + css(disabledText)});

    // Text buttons come in two colours, the primary and the negative one, with the same shape
    // rules.
    for (const auto &[variant, color] :
         {std::pair{QStringLiteral("texto"), s.primary},
          std::pair{QStringLiteral("textoPeligro"), QColor::fromRgba(AppColors::negative)}}) {
        const QString sel = QStringLiteral("QPushButton[variante=\"%1\"]").arg(variant);
        rule(sel,
             {QStringLiteral("background: transparent"), QStringLiteral("color: ") + css(color),
              QStringLiteral("border: none"), QStringLiteral("border-radius: ") + px(t.textButton.radius),
              QStringLiteral("padding: %1 %2").arg(px(t.textButton.paddingV), px(t.textButton.paddingH)),
              QStringLiteral("font-size: ") + px(AppType::body), QStringLiteral("font-weight: 700"),
              QStringLiteral("min-height: ") + px(t.touchTarget - 2 * t.textButton.paddingV)});
        rule(sel + QStringLiteral(":hover"), {QStringLiteral("background: ") + css(hoverOverlay)});
        rule(sel + QStringLiteral(":disabled"), {QStringLiteral("color: ") + css(disabledText)});
    }

    rule(QStringLiteral("QCheckBox"),
         {QStringLiteral("spacing: 10px"), QStringLiteral("font-size: ") + px(AppType::body),
          QStringLiteral("min-height: ") + px(t.touchTarget)});
    rule(QStringLiteral("QCheckBox::indicator"),
         {QStringLiteral("width: 18px"), QStringLiteral("height: 18px"), QStringLiteral("border-radius: 3px"),
          QStringLiteral("border: 2px solid ") + css(s.onSurfaceVariant),
          QStringLiteral("background: white")});
    rule(QStringLiteral("QCheckBox::indicator:checked"),
         {QStringLiteral("border: 2px solid ") + css(s.primary),
          QStringLiteral("background: ") + css(s.primary),
          QStringLiteral("image: url(:/assets/icons/casilla.svg)")});

    rule(QStringLiteral("QScrollArea"),
         {QStringLiteral("background: transparent"), QStringLiteral("border: none")});
    // The viewport and the content widget inside a scroll area are transparent too, so the window
    // background shows through.
    rule(QStringLiteral("QScrollArea > QWidget > QWidget"), {QStringLiteral("background: transparent")});
    // Scroll bars are thin translucent handles on a transparent track.
    rule(QStringLiteral("QScrollBar:vertical"),
         {QStringLiteral("background: transparent"), QStringLiteral("width: 8px"),
          QStringLiteral("margin: 2px")});
    rule(QStringLiteral("QScrollBar::handle:vertical"),
         {QStringLiteral("background: ") + css(QColor(0, 0, 0, 60)), QStringLiteral("border-radius: 2px"),
          QStringLiteral("min-height: 32px")});
    rule(QStringLiteral("QScrollBar:horizontal"),
         {QStringLiteral("background: transparent"), QStringLiteral("height: 8px"),
          QStringLiteral("margin: 2px")});
    rule(QStringLiteral("QScrollBar::handle:horizontal"),
         {QStringLiteral("background: ") + css(QColor(0, 0, 0, 60)), QStringLiteral("border-radius: 2px"),
          QStringLiteral("min-width: 32px")});
    // The arrow buttons and page areas shrink to zero size, so only the handle shows.
    rule(QStringLiteral(
             "QScrollBar::add-line, QScrollBar::sub-line, QScrollBar::add-page, QScrollBar::sub-page"),
         {QStringLiteral("background: none"), QStringLiteral("border: none"), QStringLiteral("width: 0px"),
          QStringLiteral("height: 0px")});

    // A QFrame with divisor = true becomes a flat line in the divider colour.
    rule(QStringLiteral("QFrame[divisor=\"true\"]"),
         {QStringLiteral("background: ") + css(t.divider.color), QStringLiteral("border: none")});

    // Tabs on the ink title band: white indicator and labels, the unselected ones at 65 %.
    const QString tabs = QStringLiteral("QTabBar[barra=\"titulo\"]");
    rule(tabs, {QStringLiteral("background: ") + css(t.titleBar.background), QStringLiteral("border: none"),
                QStringLiteral("font-size: ") + px(t.tabs.fontSize),
                QStringLiteral("font-weight: ") + QString::number(t.tabs.weight)});
    // Unselected tabs carry a transparent bottom border as tall as the indicator. Selecting a tab
    // then changes only its colour, not its height.
    rule(tabs + QStringLiteral("::tab"),
         {QStringLiteral("background: ") + css(t.titleBar.background),
          QStringLiteral("color: ") + css(t.tabs.unselectedLabel),
          QStringLiteral("padding: %1 %2").arg(px(t.tabs.padding), px(t.tabs.paddingH)),
          QStringLiteral("border: none"),
          QStringLiteral("border-bottom: %1 solid transparent").arg(px(t.tabs.indicatorHeight))});
    rule(tabs + QStringLiteral("::tab:selected"),
         {QStringLiteral("color: ") + css(t.tabs.label),
          QStringLiteral("border-bottom: %1 solid %2")
              .arg(px(t.tabs.indicatorHeight), css(t.tabs.indicator))});

    // Labels choose a role through the rol property: subtitle, secondary text or error message.
    rule(QStringLiteral("QLabel[rol=\"subtitulo\"]"),
         {QStringLiteral("color: ") + css(t.listRow.subtitle),
          QStringLiteral("font-size: ") + px(t.listRow.subtitleFontSize)});
    rule(QStringLiteral("QLabel[rol=\"secundario\"]"), {QStringLiteral("color: ") + css(t.listRow.subtitle)});
    rule(QStringLiteral("QLabel[rol=\"error\"]"),
         {QStringLiteral("color: ") + css(t.textField.errorText),
          QStringLiteral("font-size: ") + px(t.textField.errorFontSize)});
    return sheet;
}

void applyAppTheme(QApplication &app)
{
    // The flag makes repeated calls return at once, so fonts are registered only once.
    static bool applied = false;
    if (applied)
        return;
    applied = true;
    // Fonts are loaded before the default font is set, since that font names the Archivo family.
    loadFonts();
    const AppTheme &t = appTheme();

    // Palette roles colour what the style sheet's rules leave to the widget style, such as window
    // backgrounds, selection, links and tooltips.
    QPalette palette = app.palette();
    palette.setColor(QPalette::Window, t.background);
    palette.setColor(QPalette::WindowText, t.text);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, t.scheme.surfaceContainerLow);
    palette.setColor(QPalette::Text, t.text);
    palette.setColor(QPalette::PlaceholderText, QColor::fromRgba(AppColors::secondaryText));
    palette.setColor(QPalette::Button, t.scheme.surfaceContainerLow);
    palette.setColor(QPalette::ButtonText, t.text);
    palette.setColor(QPalette::Highlight, t.scheme.primary);
    palette.setColor(QPalette::HighlightedText, t.scheme.onPrimary);
    palette.setColor(QPalette::Link, t.scheme.primary);
    palette.setColor(QPalette::ToolTipBase, t.toast.background);
    palette.setColor(QPalette::ToolTipText, Qt::white);
    app.setPalette(palette);
    app.setFont(AppFonts::font(t.bodyFontSize));
    // The style sheet is set last and takes precedence over palette colours for the widgets it
    // matches.
    app.setStyleSheet(appStyleSheet(t));
}
