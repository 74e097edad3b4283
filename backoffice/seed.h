#pragma once

class Database;

// Loads the demo bar "Taberna La Esquina" (and a second business, "Bar Otro") when
// the database has no business yet; returns whether it loaded anything.
bool seedDemo(Database &db);
