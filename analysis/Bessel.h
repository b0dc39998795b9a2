#pragma once

namespace zizivedi
{

/** The modified Bessel function of the first kind, order 0, summed as its power series until a
    term falls below 1e-17 of the sum (at most 63 terms): exact to double precision for the
    arguments of the Kaiser windows used here (below 20). */
double besselI0 (double x) noexcept;

} // namespace zizivedi
