#pragma once

class AuthService;
class Database;
class EventHub;
class TestControl;
struct ServerConfig;

// What route files get to do their work. New areas add their shared pieces here.
struct Services
{
    const ServerConfig &config;
    Database &database;
    AuthService &auth;
    // Live event streams ("ticket-creado").
    EventHub &events;
    // Only with --test-mode.
    TestControl *testControl = nullptr;
};
