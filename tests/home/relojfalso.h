#pragma once

#include "services/avisosenvivo.h"

#include <QList>

#include <chrono>
#include <functional>
#include <memory>

// A retry timer the test fires by hand: it notes every delay asked for and runs the scheduled
// reconnection only when told, so half a minute of back-off takes no time.
struct RelojFalso
{
    QList<qint64> esperas;
    std::function<void()> accion;
    int cancelaciones = 0;

    bool programado() const { return static_cast<bool>(accion); }
    void disparar()
    {
        auto run = std::move(accion);
        accion = nullptr;
        if (run)
            run();
    }

    AvisosEnVivo::FabricaTemporizador fabrica()
    {
        return [this] { return std::make_unique<Temporizador>(this); };
    }

private:
    class Temporizador : public TemporizadorReintento
    {
    public:
        explicit Temporizador(RelojFalso *reloj) : _reloj(reloj) {}
        void programar(std::chrono::milliseconds espera, std::function<void()> accion) override
        {
            _reloj->esperas.append(espera.count());
            _reloj->accion = std::move(accion);
        }
        void cancelar() override
        {
            ++_reloj->cancelaciones;
            _reloj->accion = nullptr;
        }

    private:
        RelojFalso *_reloj;
    };
};
