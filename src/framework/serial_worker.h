#pragma once

#include "framework/result.h"

#include <functional>
#include <memory>
#include <string>

namespace tindrel::framework {

// Runs jobs one after another, in the order they were given, on one detached thread of its own that
// sleeps while there is nothing to do. Once the worker is gone, the thread ends after the jobs queued
// before.
class SerialWorker final {
public:
    using Job = std::function<void()>;

    // Fails with the system's text when no thread can be made.
    static Result<std::unique_ptr<SerialWorker>> start(std::string const& thread_name);
    ~SerialWorker();
    SerialWorker(SerialWorker const&) = delete;
    SerialWorker& operator=(SerialWorker const&) = delete;

    void run(Job job);

private:
    struct Queue;
    explicit SerialWorker(std::shared_ptr<Queue> queue);

    std::shared_ptr<Queue> m_queue;
};

} // namespace tindrel::framework
