#pragma once

#include "core/errors.h"

// A print or a connection test could not reach the printer. Its text is the message alone.
class PrinterConnectionException : public AppError
{
public:
    using AppError::AppError;
};

// A text to print holds a character the printer's code page cannot show. Raised while the
// document is built, so nothing reaches the printer.
class PrintEncodingError : public AppError
{
public:
    PrintEncodingError(const QString &text, char32_t offending);

    const QString &text() const { return _text; }

private:
    QString _text;
};

// A document to print could not be prepared (a PDF that cannot be rasterised, for example).
class PrintDocumentError : public AppError
{
public:
    using AppError::AppError;
};
