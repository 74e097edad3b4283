#pragma once

#include "escpos/document.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;

namespace escpos {

// How the printer misbehaves. Connection faults (hang, close-after, slow) apply to the
// connections accepted while they are set; `connections` limits them to the next N accepted
// connections, after which the printer is back to normal (-1: until changed).
struct FaultMode
{
    enum Kind { Normal, Refuse, AcceptAndHang, CloseAfter, ReadSlowly };

    Kind kind = Normal;
    qint64 amount = 0; // bytes for CloseAfter, bytes per second for ReadSlowly
    int connections = -1;

    static FaultMode normal() { return {}; }
    // Stops listening: connections are refused until the mode changes.
    static FaultMode refuse() { return {Refuse, 0, -1}; }
    // Accepts and keeps the connection open without ever reading from it.
    static FaultMode acceptAndHang(int connections = -1) { return {AcceptAndHang, 0, connections}; }
    // Cuts the connection once `bytes` bytes of a document have arrived.
    static FaultMode closeAfter(qint64 bytes, int connections = -1)
    {
        return {CloseAfter, bytes, connections};
    }
    static FaultMode readSlowly(qint64 bytesPerSecond, int connections = -1)
    {
        return {ReadSlowly, bytesPerSecond, connections};
    }
};

// A network thermal printer on a loopback port. Each connection carries one document: its
// bytes are collected until the peer closes, then kept and announced.
class VirtualPrinter : public QObject
{
    Q_OBJECT

public:
    explicit VirtualPrinter(QObject *parent = nullptr);
    ~VirtualPrinter() override;

    // Port 0 picks a free port. Non-loopback addresses are the caller's decision.
    bool listen(const QHostAddress &address = QHostAddress(QHostAddress::LocalHost), quint16 port = 0);
    bool isListening() const;
    QHostAddress address() const { return _address; }
    quint16 port() const { return _port; }
    QString errorString() const { return _error; }

    void setName(const QString &name) { _name = name; }
    QString name() const { return _name; }
    // Paper given to the decoder: 58, 80, or 0 to guess per document.
    void setPaperMm(int paperMm) { _paperMm = paperMm; }
    int paperMm() const { return _paperMm; }
    // When set, each document is also written there as NNNN.bin, NNNN.txt and NNNN.png,
    // numbered after the highest NNNN.bin already in the folder. Created when missing.
    bool setOutputDir(const QString &dir);
    QString outputDir() const { return _outputDir; }
    // Paths of the files of the last document written to the output folder (without extension).
    QString lastOutputBase() const { return _lastOutputBase; }

    // Switching away from Refuse listens again on the same port; false when that fails.
    bool setFault(const FaultMode &fault);
    FaultMode fault() const { return _fault; }

    // Complete documents, in order of completion.
    QList<QByteArray> documents() const { return _documents; }
    int documentCount() const { return int(_documents.size()); }
    Document decoded(int index) const;
    // Documents cut short by CloseAfter (or by the size limit): the bytes received.
    QList<QByteArray> failedAttempts() const { return _failed; }
    // Accepted connections, including those that sent nothing.
    int connectionCount() const { return _connectionCount; }
    // Forgets documents, failed attempts and the connection count.
    void clear();

    // Larger documents are cut and counted as failed attempts.
    static constexpr qint64 kMaxDocumentBytes = 16 * 1024 * 1024;

signals:
    void documentReceived(int index);
    void attemptFailed(int index);
    void connectionAccepted(int count);

private:
    struct Connection;

    void acceptConnections();
    void readFrom(Connection *connection);
    void finish(Connection *connection);
    void fail(Connection *connection);
    void drop(Connection *connection);
    void store(const QByteArray &bytes);
    int nextOutputNumber() const;

    QTcpServer *_server = nullptr;
    QHostAddress _address;
    quint16 _port = 0;
    QString _error;
    QString _name;
    int _paperMm = 0;
    QString _outputDir;
    QString _lastOutputBase;
    int _nextFileNumber = 1;
    FaultMode _fault;
    QList<QByteArray> _documents;
    QList<QByteArray> _failed;
    QList<Connection *> _connections;
    int _connectionCount = 0;
};

} // namespace escpos
