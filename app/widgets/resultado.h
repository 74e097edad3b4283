#pragma once

#include <QCoro/QCoroTask>

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// A value that arrives once and that coroutines can await. Completing it
// resumes every waiter at once, on the caller's stack, so the owner completes
// it only after its own state is consistent. Owners complete it also when they
// go away, so no waiting coroutine is left suspended for ever.
template <typename T> class Resultado : public std::enable_shared_from_this<Resultado<T>>
{
public:
    static std::shared_ptr<Resultado> crear() { return std::shared_ptr<Resultado>(new Resultado); }

    bool completado() const { return _valor.has_value(); }
    const T &valor() const { return *_valor; }

    // The first value wins; later calls do nothing.
    void completar(T valor)
    {
        if (_valor)
            return;
        _valor = std::move(valor);
        const auto mantener = this->shared_from_this();
        for (auto esperando : std::exchange(_esperando, {}))
            esperando.resume();
    }

    // Completes with `valor` once it is known.
    static QCoro::Task<T> esperar(std::shared_ptr<Resultado> resultado)
    {
        struct Espera
        {
            std::shared_ptr<Resultado> r;
            bool await_ready() const noexcept { return r->completado(); }
            void await_suspend(std::coroutine_handle<> h) { r->_esperando.push_back(h); }
            T await_resume() const { return r->valor(); }
        };
        // A named awaiter: GCC 12 may destroy a temporary one twice.
        Espera espera{std::move(resultado)};
        T valor = co_await espera;
        co_return valor;
    }

private:
    Resultado() = default;

    std::optional<T> _valor;
    std::vector<std::coroutine_handle<>> _esperando;
};
