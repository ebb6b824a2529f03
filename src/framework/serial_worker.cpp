#include "framework/serial_worker.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <system_error>
#include <thread>

namespace tindrel::framework {

struct SerialWorker::Queue {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    bool closed { false };
};

namespace {

// The thread's loop; its lambda keeps the queue alive as long as it runs.
void serve(auto& queue)
{
    for (;;) {
        SerialWorker::Job job;
        {
            std::unique_lock lock(queue.mutex);
            queue.wake.wait(lock, [&] { return queue.closed || !queue.jobs.empty(); });
            if (queue.jobs.empty())
                return;
            job = std::move(queue.jobs.front());
            queue.jobs.pop_front();
        }
        job();
    }
}

} // namespace

Result<std::unique_ptr<SerialWorker>> SerialWorker::start(std::string const& thread_name)
{
    auto queue = std::make_shared<Queue>();
    try {
        std::thread thread([queue] { serve(*queue); });
        // Linux names threads with at most 15 bytes.
        pthread_setname_np(thread.native_handle(), thread_name.substr(0, 15).c_str());
        thread.detach();
    } catch (std::system_error const& error) {
        return Err(std::string("Failed to start the ") + thread_name + " thread: " + error.what());
    }
    return std::unique_ptr<SerialWorker>(new SerialWorker(std::move(queue)));
}

SerialWorker::SerialWorker(std::shared_ptr<Queue> queue)
    : m_queue(std::move(queue))
{
}

SerialWorker::~SerialWorker()
{
    {
        std::lock_guard lock(m_queue->mutex);
        m_queue->closed = true;
    }
    m_queue->wake.notify_all();
}

void SerialWorker::run(Job job)
{
    {
        std::lock_guard lock(m_queue->mutex);
        m_queue->jobs.push_back(std::move(job));
    }
    m_queue->wake.notify_one();
}

} // namespace tindrel::framework
