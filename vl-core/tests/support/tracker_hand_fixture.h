// For tracker scenarios that hand a fix to the tracker themselves (a LastFix, a
// postponed fix) instead of letting the word plan decide it.
#pragma once

#include "vl-core/tests/support/tracker_fixture.h"

namespace vl::test {

// The tracker fixture's dictionary with every correction switched off: the word plan
// keeps every word, so such scenarios stay valid whatever the plan decides.
inline const Engine& hand_engine() {
    static const Engine engine = [] {
        Engine e = tracker_engine();
        CorrectionOptions off;
        off.layout = off.typos = off.capital = false;
        set_options(e, pack_options(off));
        return e;
    }();
    return engine;
}

}  // namespace vl::test
