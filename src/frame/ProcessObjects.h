// The process-wide objects of a run, created once each in their fixed order
// and destroyed in theirs, the messenger last so the final report still
// reaches the log. The main flow owns them; the tests set them up the same way.
#pragma once

// False as soon as one object cannot be created; the ones before it exist.
bool CreateProcessObjects();
// Destroys whichever of the objects exist.
void DestroyProcessObjects();
