// The settings dump: every setting listed at detail level, password masked.
#pragma once
#include "settings/TConfiguration.h"

void PrintSettings(const TKeyEntry* keyTable);
