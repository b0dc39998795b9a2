/*
 * Lowers the process's file size limit and ignores its signal, keeping both earlier settings for
 * the destructor.
 */
#include "support/ScopedFileSizeLimit.h"

#include <signal.h>
#include <sys/resource.h>

namespace zizivedi::test
{

struct ScopedFileSizeLimit::Saved
{
    struct rlimit limit;
    struct sigaction action;
};

ScopedFileSizeLimit::ScopedFileSizeLimit (int64_t maxBytes)
    : saved (std::make_unique<Saved>())
{
    struct sigaction ignore
    {
    };
    ignore.sa_handler = SIG_IGN;

    // The signal is ignored before the limit drops, so no write can meet the new limit with the
    // old action.
    if (::getrlimit (RLIMIT_FSIZE, &saved->limit) != 0 || ::sigaction (SIGXFSZ, &ignore, &saved->action) != 0)
        return;

    auto limited = saved->limit;
    // The hard limit stays as it was, which lets the soft one be raised again later.
    limited.rlim_cur = (rlim_t) maxBytes;
    active = ::setrlimit (RLIMIT_FSIZE, &limited) == 0;

    if (! active)
        ::sigaction (SIGXFSZ, &saved->action, nullptr);
}

ScopedFileSizeLimit::~ScopedFileSizeLimit()
{
    if (! active)
        return;

    ::setrlimit (RLIMIT_FSIZE, &saved->limit);
    ::sigaction (SIGXFSZ, &saved->action, nullptr);
}

} // namespace zizivedi::test
