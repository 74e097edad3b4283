#pragma once

#include "core/errors.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

// Runs a coroutine to completion between test steps (tests only: it spins a local loop).
template <typename T> T await(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// Runs a coroutine expected to fail; gives the text a screen would show, or none when it succeeded.
template <typename T> std::optional<QString> awaitFailure(QCoro::Task<T> task)
{
    try {
        QCoro::waitFor(std::move(task));
    } catch (const std::exception &error) {
        return displayMessage(error);
    }
    return std::nullopt;
}
