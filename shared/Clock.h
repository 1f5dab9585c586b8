#pragma once

/// Seconds since the first call, which is at load. Every time-out is measured on this clock.
double GetTime();
