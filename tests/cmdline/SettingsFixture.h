// A fresh set of the process-wide objects for one test case, with the
// console captured, so settings code runs in-process exactly as in a run.
#pragma once
#include <string>
#include <vector>

#include "cmdline/OptionTable.h"
#include "image/TFirmwareImage.h"
#include "output/TMessenger.h"
#include "settings/TConfiguration.h"
#include "support/CapturedConsole.h"
#include "support/ProcessObjects.h"
#include "update/TFirmwareUpdater.h"
#include "update/TTargetDevices.h"

// The process-wide objects with the console captured around them.
class TSettingsObjects {
public:
    TSettingsObjects() : ok(process.ok) {}

    TCapturedConsole console;

private:
    TProcessObjects process;

public:
    const bool ok;
};

// argv as a run gets it: the program name first.
class TArgumentList {
public:
    explicit TArgumentList(const std::vector<std::string>& options) : texts(options)
    {
        texts.insert(texts.begin(), "tarvikw32");
        for (const std::string& text : texts) pointers.push_back(text.c_str());
    }
    int Count() const { return static_cast<int>(pointers.size()); }
    const char* const* Values() const { return pointers.data(); }

private:
    std::vector<std::string> texts;
    std::vector<const char*> pointers;
};

inline std::string ImageFileName()
{
    const TImageFileList* files = gFirmwareImage->GetFileList();
    return files && files->count > 0 ? files->names[0] : std::string();
}
