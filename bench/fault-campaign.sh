#!/bin/sh
# A long random fault campaign against the simulated BMC in virtual time:
# the suite's FaultCampaign test with RUNS drawn runs (seeds from 100000)
# on top of its fixed seeds. Every run that breaks an invariant is listed
# with its seed, its faults and its result. Not part of the suite.
# Usage: bench/fault-campaign.sh [build folder] [runs]
set -eu

source_root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$source_root/build"}
runs=${2:-20000}
. "$source_root/bench/bench-common.sh"
tests=$(find "$build" -name tarvik_update_tests -type f | head -n 1)
bench_require "$tests"

TARVIK_CAMPAIGN_RUNS=$runs "$tests" --gtest_filter='FaultCampaign.*' --gtest_brief=1
