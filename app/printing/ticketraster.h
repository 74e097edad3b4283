#pragma once

#include "models/printerconfig.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>

// The sale ticket arrives as a PDF and is printed as a raster image.
namespace TicketRaster {

inline constexpr int kDpi = 200;
inline constexpr int kStripRows = 240;

// Every page at `dpi`, in order (pages that render empty are left out). Throws
// PrintDocumentError when the PDF cannot be read.
QList<QImage> renderPdf(const QByteArray &pdf, int dpi = kDpi);

// The page on white, reduced (or enlarged) to `widthDots` by averaging the source pixels each
// dot covers, as rows of packed dots, leftmost dot in the top bit: a dot where 0.299 R +
// 0.587 G + 0.114 B of the average, rounded to whole levels, is below 128. The height keeps
// the proportion, rounded to the nearest pixel.
QByteArray paperDots(const QImage &page, int widthDots);

// ESC @ without a code table, every page in strips of 240 rows, then a feed and one cut.
QByteArray document(PaperWidth paper, const QList<QImage> &pages);

// document(paper, renderPdf(pdf)) on a worker thread, so that the window keeps painting
// while a long ticket is rasterised. Throws PrintDocumentError as renderPdf does.
QCoro::Task<QByteArray> documentFromPdf(PaperWidth paper, QByteArray pdf);

} // namespace TicketRaster
