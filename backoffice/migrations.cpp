/*
 * Holds the database schema as a list of numbered migrations. Version 1 creates the businesses,
 * users, access token, refresh token and login failure tables, together with their indexes. The
 * list is a function-local static, built on the first call and returned by reference, so every
 * caller reads the same list.
 */
#include "migrations.h"

const QList<Migration> &schemaMigrations()
{
    // Each entry is a version number followed by its statements, in the order they must run. Every
    // table is created before the indexes and tables that refer to it. Deleting a business
    // cascades to its users, and through each user to that user's access and refresh tokens.
    // Usernames compare without case, both for uniqueness and in login_failures, so two spellings
    // of one address that differ only in case are the same user and count against the same
    // failures. The role column accepts only 'owner' or 'employee'.
    static const QList<Migration> migrations{
        {1,
         {
             QStringLiteral("CREATE TABLE businesses ("
                            " id INTEGER PRIMARY KEY,"
                            " name TEXT NOT NULL,"
                            " nif_cif TEXT,"
                            " phone TEXT,"
                            " address TEXT,"
                            " postal_code TEXT,"
                            " city TEXT,"
                            " contact_email TEXT,"
                            " created_at INTEGER NOT NULL)"),
             // username is the e-mail address; tpv_permissions is a JSON object kept
             // as text so keys this server does not know survive a round trip.
             QStringLiteral("CREATE TABLE users ("
                            " id INTEGER PRIMARY KEY,"
                            " business_id INTEGER NOT NULL REFERENCES businesses(id) ON DELETE CASCADE,"
                            " username TEXT NOT NULL UNIQUE COLLATE NOCASE,"
                            " first_name TEXT NOT NULL DEFAULT '',"
                            " last_name TEXT NOT NULL DEFAULT '',"
                            " role TEXT NOT NULL CHECK (role IN ('owner', 'employee')),"
                            " enabled INTEGER NOT NULL DEFAULT 1,"
                            " password_hash TEXT NOT NULL,"
                            " tpv_permissions TEXT NOT NULL DEFAULT '{}',"
                            " created_at INTEGER NOT NULL)"),
             QStringLiteral("CREATE INDEX users_business ON users(business_id)"),
             // Tokens are stored as SHA-256 digests only; times are UTC milliseconds.
             QStringLiteral("CREATE TABLE access_tokens ("
                            " token_hash TEXT PRIMARY KEY,"
                            " user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
                            " expires_at INTEGER NOT NULL,"
                            " created_at INTEGER NOT NULL)"),
             QStringLiteral("CREATE INDEX access_tokens_user ON access_tokens(user_id)"),
             QStringLiteral("CREATE TABLE refresh_tokens ("
                            " token_hash TEXT PRIMARY KEY,"
                            " user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
                            " expires_at INTEGER NOT NULL,"
                            " created_at INTEGER NOT NULL)"),
             QStringLiteral("CREATE INDEX refresh_tokens_user ON refresh_tokens(user_id)"),
             QStringLiteral("CREATE TABLE login_failures ("
                            " id INTEGER PRIMARY KEY,"
                            " username TEXT NOT NULL COLLATE NOCASE,"
                            " failed_at INTEGER NOT NULL)"),
             QStringLiteral("CREATE INDEX login_failures_username ON login_failures(username, failed_at)"),
         }},
    };
    return migrations;
}
