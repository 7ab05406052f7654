#pragma once
// Files on the local disk addressed by their raw path bytes: servers' names need not be UTF-8,
// and QFile would take a path as UTF-8.

#include <QByteArray>

QByteArray diskBytes(const QByteArray &path); // "<missing>" when it cannot be read
int diskMode(const QByteArray &path);         // permission bits of the entry itself, -1: none
bool diskExists(const QByteArray &path);      // without following a link
