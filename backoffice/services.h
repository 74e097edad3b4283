#pragma once

class AuthService;
class Database;
class TestControl;
struct ServerConfig;

// What route files get to do their work. New areas add their shared pieces here.
struct Services
{
    const ServerConfig &config;
    Database &database;
    AuthService &auth;
    // Only with --test-mode.
    TestControl *testControl = nullptr;
};
