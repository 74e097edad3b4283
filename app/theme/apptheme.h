#pragma once

#include "theme/colorscheme.h"
#include "theme/roles.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <chrono>

class QApplication;

struct AppFonts
{
    static inline const QString archivo = QStringLiteral("Archivo");
    static inline const QString condensed = QStringLiteral("ArchivoCondensed");
    static inline const QString extraCondensed = QStringLiteral("ArchivoExtraCondensed");

    // `family` at `pixelSize` and `weight` (100 … 900).
    static QFont font(int pixelSize, int weight = 400, const QString &family = archivo);
};

// Every number of the look in one place: components take their settings from
// here and never carry their own literals.
struct AppTheme
{
    ColorScheme scheme;
    QColor text;
    QColor background;
    int bodyFontSize = AppType::body;
    // Tap targets keep their padded minimum on the desktop too.
    int touchTarget = 48;
    std::chrono::milliseconds themeAnimation{200};

    struct TextField
    {
        QColor fill;
        int radius = 12;
        int paddingH = 16;
        int paddingV = 14;
        int fontSize = AppType::titleSmall;
        QColor errorText;
        int errorFontSize = AppType::caption;
    } textField;

    struct FilledButton
    {
        int paddingH = 24;
        int paddingV = 14;
        int radius = 14;
        int fontSize = AppType::bodyLarge;
        int weight = 700;
    } filledButton;

    struct OutlinedButton
    {
        int paddingH = 12;
        int paddingV = 14;
        QColor text;
        QColor border;
        int borderWidth = 1;
        int radius = 14;
    } outlinedButton;

    struct TextButton
    {
        int paddingH = 12;
        int paddingV = 14;
        int radius = 14;
    } textButton;

    struct Card
    {
        QColor fill = AppColors::surface;
        QColor border;
        int borderWidth = 1;
        int radius = AppRadius::largeCard;
        int padding = AppSpacing::cardPadding;
    } card;

    // The floating round "add" button of list screens (BotonFlotante).
    struct Fab
    {
        int elevation = 2;
        int radius = 14;
        int paddingH = 20;
        int paddingV = 14;
        int iconSize = 20;
        int shadowBlur = 12;
        QColor shadow = AppColors::floatingShadow;
        // Its distance from the parent's bottom-right corner.
        int margin = AppSpacing::groups;
    } fab;

    struct Toast
    {
        QColor background;
        QColor errorBackground;
        QColor text = AppColors::onColor;
        int radius = 14;
        int fontSize = AppType::body;
        int paddingH = 16;
        int paddingV = 14;
        int margin = 16;
        int maxWidth = 640;
        std::chrono::milliseconds duration{4000};
    } toast;

    struct Dialog
    {
        QColor background = AppColors::surface;
        int radius = AppRadius::dialog;
        int padding = AppSpacing::dialogPadding;
        int maxWidth = 560;
        int minWidth = 280;
        int titleFontSize = AppType::headline;
        int titleWeight = 800;
    } dialog;

    struct Sheet
    {
        QColor background;
        QColor handle;
        int handleWidth = 32;
        int handleHeight = 4;
        int handleMargin = 16;
        int topRadius = AppRadius::sheet;
        int maxWidth = 640;
        double defaultMaxHeight = 0.9;
    } sheet;

    // Shade behind dialogs and sheets.
    QColor scrim{0, 0, 0, 138};

    struct Divider
    {
        QColor color;
        int width = 1;
    } divider;

    struct TitleBar
    {
        QColor background;
        QColor foreground = AppColors::onColor;
        int height = 56;
        int fontSize = AppType::barTitle;
        int weight = 800;
    } titleBar;

    // Tabs under the title bar: a QTabBar with the property barra = "titulo".
    struct Tabs
    {
        QColor indicator = AppColors::onColor;
        QColor label = AppColors::onColor;
        QColor unselectedLabel{QColor::fromRgba(0xA6FFFFFF)};
        int weight = 800;
        int fontSize = AppType::bodyLarge;
        int padding = 12;
        int paddingH = AppSpacing::groups;
        int indicatorHeight = 3;
    } tabs;

    struct ListRow
    {
        QColor text;
        QColor subtitle;
        int subtitleFontSize = AppType::label;
    } listRow;

    struct Chip
    {
        int height = 32;
        int radius = 8;
        int paddingH = 12;
        int fontSize = AppType::label;
        int weight = 700;
        // Opacity of the border of an unselected chip, in its own colour.
        double unselectedBorderOpacity = 0.45;
    } chip;

    struct BottomBar
    {
        QColor background;
        QColor indicator;
        QColor selected;
        QColor unselected;
        QColor badge;
        int height = 80;
        int indicatorWidth = 64;
        int indicatorHeight = 32;
        int labelFontSize = AppType::caption;
    } bottomBar;

    struct Progress
    {
        QColor color;
        int size = 36;
        int stroke = 4;
    } progress;
};

// The theme from a colour scheme (the application uses AppColors::light()).
AppTheme buildAppTheme(const ColorScheme &scheme);
// The one theme of the application.
const AppTheme &appTheme();
// The application style sheet that draws the standard widgets with `theme`.
QString appStyleSheet(const AppTheme &theme);
// Loads the fonts and installs palette, font and style sheet; later calls do nothing.
void applyAppTheme(QApplication &app);
