#pragma once

#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace tindrel {

// A value behind a mutex that remembers when a holder failed (threw) while holding it.
// A poisoned lock can still be taken; callers decide whether to refuse or go on.
template <typename T>
class Guarded final {
public:
    class Guard final {
    public:
        Guard(Guard&& other) noexcept
            : m_owner(std::exchange(other.m_owner, nullptr))
            , m_lock(std::move(other.m_lock))
            , m_exceptions_at_entry(other.m_exceptions_at_entry)
            , m_poisoned(other.m_poisoned)
        {
        }
        Guard(Guard const&) = delete;
        Guard& operator=(Guard const&) = delete;
        Guard& operator=(Guard&&) = delete;

        ~Guard()
        {
            if (m_owner && std::uncaught_exceptions() > m_exceptions_at_entry)
                m_owner->m_poisoned = true;
        }

        bool poisoned() const { return m_poisoned; }
        T& operator*() { return m_owner->m_value; }
        T* operator->() { return &m_owner->m_value; }

    private:
        friend class Guarded;
        explicit Guard(Guarded& owner)
            : m_owner(&owner)
            , m_lock(owner.m_mutex)
            , m_exceptions_at_entry(std::uncaught_exceptions())
            , m_poisoned(owner.m_poisoned)
        {
        }
        Guard(Guarded& owner, std::unique_lock<std::mutex> held)
            : m_owner(&owner)
            , m_lock(std::move(held))
            , m_exceptions_at_entry(std::uncaught_exceptions())
            , m_poisoned(owner.m_poisoned)
        {
        }

        Guarded* m_owner;
        std::unique_lock<std::mutex> m_lock;
        int m_exceptions_at_entry;
        bool m_poisoned;
    };

    template <typename... Args>
    explicit Guarded(Args&&... args)
        : m_value(std::forward<Args>(args)...)
    {
    }

    Guard lock() { return Guard(*this); }

    // Nothing when another holder has the lock right now.
    std::optional<Guard> try_lock()
    {
        std::unique_lock<std::mutex> attempt(m_mutex, std::try_to_lock);
        if (!attempt.owns_lock())
            return std::nullopt;
        return std::optional<Guard>(Guard(*this, std::move(attempt)));
    }

    bool is_poisoned()
    {
        std::lock_guard lock(m_mutex);
        return m_poisoned;
    }

    // Marks the lock as if a holder had failed; used to exercise the poisoned paths.
    void poison()
    {
        std::lock_guard lock(m_mutex);
        m_poisoned = true;
    }

private:
    std::mutex m_mutex;
    T m_value;
    bool m_poisoned { false };
};

} // namespace tindrel
