#pragma once

#include "core/errors.h"

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QString>

#include <exception>
#include <optional>
#include <type_traits>

// Runs a coroutine to completion between test steps (tests only: it spins a local
// loop). Unlike QCoro::waitFor, a failure of the coroutine is rethrown here
// instead of leaving the loop running forever.
template <typename T> T await(QCoro::Task<T> task)
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr failure;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> result{};
    auto runner = [&]() -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>)
                co_await std::move(task);
            else
                result = co_await std::move(task);
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = runner();
    if (!done)
        loop.exec();
    if (failure)
        std::rethrow_exception(failure);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

// Runs a coroutine expected to fail; gives the text a screen would show, or none when it succeeded.
template <typename T> std::optional<QString> awaitFailure(QCoro::Task<T> task)
{
    try {
        await(std::move(task));
    } catch (const std::exception &error) {
        return displayMessage(error);
    }
    return std::nullopt;
}
