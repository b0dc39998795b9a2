/*
 * Sums a power series, deriving each term from the one before instead of from powers and
 * factorials.
 */
#include "analysis/Bessel.h"

namespace zizivedi
{

double besselI0 (double x) noexcept
{
    double sum = 1.0, term = 1.0;

    for (int i = 2; i <= 126; i += 2)
    {
        const auto q = x / i;
        term *= q * q;
        sum += term;

        if (term < 1.0e-17 * sum)
            break;
    }

    return sum;
}

} // namespace zizivedi
