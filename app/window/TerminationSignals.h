// SIGTERM, SIGHUP and SIGINT (a session that ends, a terminal that closes, Ctrl+C) turned into
// a Qt signal. The handler only writes a byte to a pipe, one of the few things a handler may
// safely do; a socket notifier on the other end brings it into the event loop, so whatever the
// program does about it runs between two events, never in the middle of one.
#pragma once

#include <QObject>
#include <csignal>
#include <iterator>

class QSocketNotifier;

class TerminationSignals final : public QObject {
    Q_OBJECT

public:
    // At most one at a time. A signal the process was started with ignored (nohup, for one)
    // stays ignored. A second delivery of the same signal takes its default action, so a
    // program that cannot get to its event loop can still be ended. When no pipe can be made,
    // every signal keeps its default action.
    explicit TerminationSignals(QObject* parent = nullptr);
    // Puts the previous handlers back before the pipe goes away.
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

signals:
    void Received();

private:
    void Drain();

    static constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

    int readFd_ = -1;
    int writeFd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    struct sigaction previous_[std::size(kSignals)] = {};
    bool installed_[std::size(kSignals)] = {};
};
