#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace tindrel::testing {

// Sets TZ for the life of the object and puts the old value back afterwards.
class ScopedTimeZone final {
public:
    explicit ScopedTimeZone(char const* zone)
    {
        if (char const* old = std::getenv("TZ"))
            m_old = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_old)
            ::setenv("TZ", m_old->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    ScopedTimeZone(ScopedTimeZone const&) = delete;
    ScopedTimeZone& operator=(ScopedTimeZone const&) = delete;

private:
    std::optional<std::string> m_old;
};

} // namespace tindrel::testing
