// The process-wide objects of a run for one test: created in the run's order
// (with an empty image file list) and destroyed again in the run's order,
// together with any transport the test put in place. Every fixture that
// needs the objects holds one of these.
#pragma once

class TProcessObjects {
public:
    TProcessObjects();
    ~TProcessObjects();
    TProcessObjects(const TProcessObjects&) = delete;
    TProcessObjects& operator=(const TProcessObjects&) = delete;

    // True when every object was created and none was left over from another
    // test (sharing one would couple the tests).
    bool ok = false;
};
