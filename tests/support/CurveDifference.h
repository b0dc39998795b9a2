#pragma once

#include "analysis/BandLayout.h"
#include "library/ReferenceCurve.h"

#include <cmath>

namespace zizivedi::test
{

struct CurveDifference
{
    double worstDb = 0.0; ///< the largest difference of one band
    double atHz = 0.0;    ///< that band's centre
};

/** The largest difference between two curves' median (group 0) bands with centres from loHz to hiHz. */
inline CurveDifference medianCurveDifference (const ReferenceCurve& a, const ReferenceCurve& b, double loHz = 30.0, double hiHz = 15000.0)
{
    CurveDifference worst;

    for (int band = 0; band < ReferenceCurve::numBands; ++band)
    {
        const auto hz = BandLayout::centreHz (band);

        if (hz < loHz || hz > hiHz)
            continue;

        const auto index = (size_t) ReferenceCurve::curveIndex (0, 1, band);
        const auto difference = std::abs ((double) a.curves[index] - (double) b.curves[index]);

        if (difference > worst.worstDb)
            worst = { difference, hz };
    }

    return worst;
}

} // namespace zizivedi::test
