#pragma once

#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

// An SSH agent on its own Unix socket and its own threads that holds no key
// and keeps back its answer to the first request for identities until the
// test releases it: a slow agent (a key waiting for a touch) whose pace the
// test sets. Every later request is answered at once: no identities, or
// failure for anything else. Held for holdLimitMs at most, so that a client
// blocked on it cannot hang the test for good.
class HeldSshAgent {
public:
    explicit HeldSshAgent(const QString& socketPath, int holdLimitMs = 60000);
    ~HeldSshAgent();
    HeldSshAgent(const HeldSshAgent&) = delete;
    HeldSshAgent& operator=(const HeldSshAgent&) = delete;

    bool isListening() const { return listener_ >= 0; }
    // The held request has come and waits for release().
    bool isHolding() const { return holding_.load(); }
    // The held request was answered (released, or the hold limit passed).
    bool hasAnswered() const { return answered_.load(); }
    void release();

private:
    void acceptLoop();
    void serve(int client);
    void holdFirstRequest();

    int listener_ = -1;
    int holdLimitMs_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> holding_{false};
    std::atomic<bool> answered_{false};
    bool held_ = false; // under mutex_
    bool released_ = false; // under mutex_
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<int> clients_; // under mutex_
    std::vector<std::thread> threads_; // acceptor's own
    std::thread acceptor_;
};
