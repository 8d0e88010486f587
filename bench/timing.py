"""Figures of a benchmark's timed rounds."""

import statistics


def median_p95(times):
    """The median and the 95th percentile (the nearest rank) of `times`."""
    ordered = sorted(times)
    return statistics.median(ordered), ordered[min(len(ordered) - 1, int(round(0.95 * len(ordered))) - 1)]
