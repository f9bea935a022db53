#pragma once
// The operating system's short word, as the diagnostics page names the device.
#include <QLatin1StringView>

namespace quelso {

constexpr QLatin1StringView motDuSysteme()
{
#if defined(Q_OS_ANDROID)
    return QLatin1StringView("android");
#elif defined(Q_OS_WIN)
    return QLatin1StringView("windows");
#elif defined(Q_OS_MACOS)
    return QLatin1StringView("macos");
#elif defined(Q_OS_LINUX)
    return QLatin1StringView("linux");
#else
    return QLatin1StringView("autre");
#endif
}

} // namespace quelso
