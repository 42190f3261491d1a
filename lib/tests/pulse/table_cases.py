# SPDX-License-Identifier: MIT
"""The table tests' loop: each case checked, each wrong one said, and a count."""


def run(cases, check):
    """Calls check with each case's items (the first its name), which returns None, or
    what was wrong; prints each wrong case and the count of right ones. Returns the exit
    status: 1 if any case was wrong."""
    wrong = 0
    for case in cases:
        fault = check(*case)
        if fault:
            wrong += 1
            print(f"FAIL {case[0]}: {fault}")
    print(f"{len(cases) - wrong} of {len(cases)} cases as expected")
    return 1 if wrong else 0
